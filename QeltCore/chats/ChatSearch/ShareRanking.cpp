/*
 * Drops the chats one cannot write to, sorts the others into a frequent and a recent section, and
 * applies the query last, so a search narrows the sections without moving a chat between them. The
 * sorting works on Ranked records that point into the caller's vector, which must stay unchanged
 * until the matching chats have been copied out. Suggestions are the same ranking with an empty
 * query, joined and cut to length.
 */
#include "ChatSearch/ShareRanking.h"

#include "ChatSearch/SearchText.h"
#include "Chats/SystemAccount066.h"

#include <QtCore/QSet>

#include <algorithm>
#include <limits>
#include <string>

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

// A chat with what its ordering reads, each worked out once: a sort of a thousand chats
// compares them about ten thousand times.
struct Ranked {
    const ChatSummary* chat;
    // Index among the kept chats; as the last tie-break it leaves equal chats in the caller's
    // order.
    qsizetype position;
    Date lastAt;
    QString title; // lower-cased
    // The lower-cased title composed and as code points, the order titles sort in: a
    // title typed with a combining accent sorts with its composed twin, and characters
    // beyond the first plane after those within it.
    std::u32string order;
    // Filled only in the candidates' copies; elsewhere it keeps its default.
    MyChatActivity activity;
};

std::u32string orderOf(const QString& lowered)
{
    const QList<uint> points = lowered.normalized(QString::NormalizationForm_C).toUcs4();
    return std::u32string(points.begin(), points.end());
}

Date timeOf(const std::optional<Date>& date)
{
    // A missing date counts as the earliest possible one, so newest-first sorting puts it last.
    return date.value_or(Date::fromMicroseconds(std::numeric_limits<qint64>::min()));
}

} // namespace

ShareSections ShareRanking::sections(const std::vector<ChatSummary>& chats,
                                     const QHash<QString, MyChatActivity>& activity, const QString& query)
{
    std::vector<Ranked> candidates;
    std::vector<Ranked> rest;
    std::vector<Ranked> kept;
    kept.reserve(chats.size());
    for (const ChatSummary& chat : chats)
        if (!chat.systemKey && !chat.readOnly && !SystemAccount066::isSystemPeer(chat.peerId))
        {
            QString title = chat.title.value_or(QString()).toLower();
            std::u32string order = orderOf(title);
            kept.push_back({&chat, qsizetype(kept.size()), timeOf(chat.lastAt), std::move(title), std::move(order), {}});
        }
    for (const Ranked& r : kept) {
        const auto found = activity.constFind(r.chat->id);
        // With a minimum of 2, a chat with one own message competes only by recency.
        if (found != activity.constEnd() && found->mine >= frequentMinMessages) {
            candidates.push_back(r);
            candidates.back().activity = *found;
        }
    }
    // Own message count decides first: 7 messages beat 3 however old they are. Equal counts fall
    // to the latest own message, then to the chat's last activity.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Ranked& a, const Ranked& b) {
        const MyChatActivity& x = a.activity;
        const MyChatActivity& y = b.activity;
        if (x.mine != y.mine)
            return x.mine > y.mine;
        if (timeOf(x.lastMineAt) != timeOf(y.lastMineAt))
            return timeOf(x.lastMineAt) > timeOf(y.lastMineAt);
        if (a.lastAt != b.lastAt)
            return a.lastAt > b.lastAt;
        return a.position < b.position;
    });
    // Cut only after sorting. With seven candidates the last two get no entry in frequentIds and
    // so land among the recent chats.
    if (candidates.size() > size_t(frequentMax))
        candidates.resize(frequentMax);

    // By identifier: a chat listed twice is frequent or recent, never both.
    QSet<QString> frequentIds;
    for (const Ranked& c : candidates)
        frequentIds.insert(c.chat->id);
    // Moving out of kept is harmless to the candidates, which are copies, and kept is not read
    // again.
    for (Ranked& r : kept)
        if (!frequentIds.contains(r.chat->id))
            rest.push_back(std::move(r));
    std::stable_sort(rest.begin(), rest.end(), [](const Ranked& a, const Ranked& b) {
        if (a.lastAt != b.lastAt)
            return a.lastAt > b.lastAt;
        if (a.order != b.order)
            return a.order < b.order;
        return a.position < b.position;
    });

    const QString needle = SearchText::trimmed(query).toLower();
    // Titles were lower-cased above, so the needle must be too; a blank query keeps every chat.
    auto keep = [&](const Ranked& r) { return needle.isEmpty() || r.title.contains(needle); };
    ShareSections out;
    for (const Ranked& r : candidates)
        if (keep(r))
            out.frequent.push_back(*r.chat);
    out.recent.reserve(rest.size());
    for (const Ranked& r : rest)
        if (keep(r))
            out.recent.push_back(*r.chat);
    return out;
}

std::vector<ChatSummary> ShareRanking::suggestionTargets(const std::vector<ChatSummary>& chats,
                                                        const QHash<QString, MyChatActivity>& activity, int max)
{
    std::vector<ChatSummary> all = sections(chats, activity, QString()).all();
    // A negative max becomes 0 before the cast; cast directly, it would turn into a huge size and
    // cut nothing.
    if (all.size() > size_t(std::max(0, max)))
        all.resize(size_t(std::max(0, max)));
    return all;
}

} // namespace qelt
