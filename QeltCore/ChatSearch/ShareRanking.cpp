/*
 * Splits a chat list into the chats the user writes to often and the others by recency. System and
 * read-only chats are dropped first, the ranking then works on pointers into that filtered copy,
 * and the title query comes last, so a query narrows both sections without moving a chat between
 * them. Suggestions take the head of the same ranking with an empty query.
 */
#include "ChatSearch/ShareRanking.h"

#include "ChatSearch/SearchText.h"
#include "Chats/SystemAccount066.h"

#include <algorithm>
#include <limits>

namespace qelt {

std::vector<ChatSummary> ShareSections::all() const
{
    std::vector<ChatSummary> out = frequent;
    out.insert(out.end(), recent.begin(), recent.end());
    return out;
}

std::vector<ChatSummary> ShareRanking::targets(const std::vector<ChatSummary>& chats)
{
    std::vector<ChatSummary> out;
    for (const ChatSummary& chat : chats)
        if (!chat.systemKey && !chat.readOnly && !SystemAccount066::isSystemPeer(chat.peerId))
            out.push_back(chat);
    return out;
}

namespace {

struct Ranked {
    const ChatSummary* chat;
    qsizetype position;
};

// A missing date becomes the smallest time there is, so the newest-first sorts below put undated
// chats after dated ones.
Date timeOf(const std::optional<Date>& date)
{
    return date.value_or(Date::fromMicroseconds(std::numeric_limits<qint64>::min()));
}

} // namespace

ShareSections ShareRanking::sections(const std::vector<ChatSummary>& chats,
                                     const QHash<QString, MyChatActivity>& activity, const QString& query)
{
    // Ranked entries point into this vector, so it must stay unchanged until the results are
    // copied out.
    const std::vector<ChatSummary> kept = targets(chats);
    std::vector<Ranked> candidates;
    std::vector<Ranked> rest;
    for (qsizetype i = 0; i < qsizetype(kept.size()); ++i) {
        const auto found = activity.constFind(kept[i].id);
        if (found != activity.constEnd() && found->mine >= frequentMinMessages)
            candidates.push_back({&kept[i], i});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Ranked& a, const Ranked& b) {
        const MyChatActivity& x = activity[a.chat->id];
        const MyChatActivity& y = activity[b.chat->id];
        if (x.mine != y.mine)
            return x.mine > y.mine;
        if (timeOf(x.lastMineAt) != timeOf(y.lastMineAt))
            return timeOf(x.lastMineAt) > timeOf(y.lastMineAt);
        if (timeOf(a.chat->lastAt) != timeOf(b.chat->lastAt))
            return timeOf(a.chat->lastAt) > timeOf(b.chat->lastAt);
        return a.position < b.position;
    });
    // Chats cut off here are not lost: the next loop no longer finds their position among the
    // candidates and puts them in rest.
    if (candidates.size() > size_t(frequentMax))
        candidates.resize(frequentMax);

    for (qsizetype i = 0; i < qsizetype(kept.size()); ++i)
        if (std::none_of(candidates.begin(), candidates.end(), [&](const Ranked& r) { return r.position == i; }))
            rest.push_back({&kept[i], i});
    std::stable_sort(rest.begin(), rest.end(), [](const Ranked& a, const Ranked& b) {
        if (timeOf(a.chat->lastAt) != timeOf(b.chat->lastAt))
            return timeOf(a.chat->lastAt) > timeOf(b.chat->lastAt);
        const QString x = a.chat->title.value_or(QString()).toLower();
        const QString y = b.chat->title.value_or(QString()).toLower();
        if (x != y)
            return x < y;
        return a.position < b.position;
    });

    const QString needle = SearchText::trimmed(query).toLower();
    // An empty needle keeps every chat; a chat without a title matches only then.
    auto keep = [&](const Ranked& r) {
        return needle.isEmpty() || r.chat->title.value_or(QString()).toLower().contains(needle);
    };
    ShareSections out;
    for (const Ranked& r : candidates)
        if (keep(r))
            out.frequent.push_back(*r.chat);
    for (const Ranked& r : rest)
        if (keep(r))
            out.recent.push_back(*r.chat);
    return out;
}

std::vector<ChatSummary> ShareRanking::suggestionTargets(const std::vector<ChatSummary>& chats,
                                                        const QHash<QString, MyChatActivity>& activity, int max)
{
    std::vector<ChatSummary> all = sections(chats, activity, QString()).all();
    // A negative max counts as 0; cast directly to size_t, -1 would become a huge limit and
    // nothing would be cut.
    if (all.size() > size_t(std::max(0, max)))
        all.resize(size_t(std::max(0, max)));
    return all;
}

} // namespace qelt
