/*
 * Finds @login mentions in a text, completes a half-typed one at the caret and replaces logins
 * with display names for showing. Both insert() and project() take their candidates from
 * members(), which keeps only people whose login points to exactly one id. tokens() and query()
 * pass over whatever overlaps a link or e-mail address. All ranges count UTF-16 code units and
 * include the @ sign.
 */
#include "ChatCompanions/ChatMentions089.h"

#include "Chats/ChatRecordText.h"
#include "Chats/SystemAccount066.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>

namespace qelt {

using Rules = ChatMentionRules089;

namespace {

// Each thread compiles its own copies once.
const QRegularExpression& linkPattern()
{
    thread_local const QRegularExpression re(
        QStringLiteral(R"((?:[a-z][a-z0-9+.\-]*://|www\.|mailto:)[^\s<>"«»]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& mailPattern()
{
    thread_local const QRegularExpression re(
        QStringLiteral(R"([A-Za-z0-9.!#$%&'*+/=?^_`{|}~\-]+@[A-Za-z0-9](?:[A-Za-z0-9.\-]*[A-Za-z0-9])?\.[A-Za-z]{2,})"));
    return re;
}

const QRegularExpression& tokenPattern()
{
    // The lookahead also stops a match on part of a longer word: 33 letters after the @ give no
    // token at all, not one of the first 32.
    thread_local const QRegularExpression re(
        QStringLiteral(R"((?<![\p{L}\p{N}_@/])@([A-Za-z0-9_]{1,32})(?![\p{L}\p{N}_@]))"));
    return re;
}

// \z rather than $: "$" would also match before a final line break.
const QRegularExpression& openQueryPattern()
{
    // Accepts letters of any script and also nothing, so a lone @ before the caret already opens a
    // query with empty text.
    thread_local const QRegularExpression re(QStringLiteral(R"((?<![\p{L}\p{N}_@/])@([\p{L}\p{N}\p{M}_]*)\z)"));
    return re;
}

const QRegularExpression& wordTailPattern()
{
    thread_local const QRegularExpression re(QStringLiteral(R"(^[\p{L}\p{N}\p{M}_]*)"));
    return re;
}

// The links and e-mail addresses of a text, merged into sorted, disjoint ranges.
class ProtectedRanges {
public:
    explicit ProtectedRanges(QStringView text)
    {
        // The two patterns can hit the same place, as with the address inside a mailto: link,
        // which is why the ranges are merged below.
        for (const QRegularExpression* re : {&linkPattern(), &mailPattern()}) {
            auto it = re->globalMatch(text);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                m_ranges.push_back({m.capturedStart(), m.capturedLength()});
            }
        }
        std::sort(m_ranges.begin(), m_ranges.end(),
                  [](const Rules::Range& a, const Rules::Range& b) { return a.location < b.location; });
        std::vector<Rules::Range> merged;
        for (const Rules::Range& r : m_ranges) {
            // Ranges that only meet are joined too: 0 to 5 and 5 to 8 become 0 to 8. The larger
            // end is kept in case the second range lies inside the first. Afterwards the ends
            // ascend as the starts do, which the binary search in touches() relies on.
            if (!merged.empty() && r.location <= merged.back().end())
                merged.back().length = std::max(merged.back().end(), r.end()) - merged.back().location;
            else
                merged.push_back(r);
        }
        m_ranges = std::move(merged);
    }

    // Shares at least one code unit with a protected range.
    bool touches(const Rules::Range& range) const
    {
        if (range.length <= 0)
            return false;
        // The first protected range that ends after the range's start.
        const auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), range.location,
                                         [](qsizetype at, const Rules::Range& r) { return at < r.end(); });
        // Ends are exclusive: with a protected range from 5 to 20, a range from 2 to 5 or from 20
        // to 23 does not touch it, while one from 19 to 23 does.
        return it != m_ranges.end() && it->location < range.end();
    }

private:
    std::vector<Rules::Range> m_ranges;
};

bool isWhiteSpace(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

// Compares id and login only, so a difference in any other field does not keep insert() from
// finding its candidate.
bool sameMember(const ChatMember& a, const ChatMember& b)
{
    return a.id == b.id && a.login == b.login;
}

} // namespace

bool ChatMentionRules089::validLogin(const std::optional<QString>& login)
{
    if (!login || login->isEmpty() || login->size() > 32)
        return false;
    // Spelled out as ASCII because QChar's own letter test would admit other scripts, which
    // tokenPattern() could never find in a text.
    return std::all_of(login->begin(), login->end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
    });
}

// Works in three passes: one login per id, then a count of ids per login, then the filter. The
// viewer and the excluded ids are dropped only in the last pass, so a login shared with one of
// them still counts as ambiguous.
std::vector<ChatMember> ChatMentionRules089::members(const ChatMentionContext089& context, bool excludingSelf)
{
    std::vector<ChatMember> result;
    if (!context.canAccess || context.chatID.isEmpty() || context.viewerID.isEmpty())
        return result;

    std::vector<const ChatMember*> roster;
    for (const ChatMember& member : context.members) {
        if (!member.id.isEmpty() && member.id != SystemAccount066::peerID)
            roster.push_back(&member);
    }

    // Every record of an id must carry the first record's valid login.
    QHash<QString, std::optional<QString>> loginOf; // none: the id does not qualify
    // A mismatch is final: records of one id with the logins ann, bob, ann end as none, because
    // the third finds an emptied entry and does not refill it. The comparison respects case.
    for (const ChatMember* member : roster) {
        const auto it = loginOf.find(member->id);
        if (it == loginOf.end())
            loginOf.insert(member->id, validLogin(member->login) ? member->login : std::nullopt);
        else if (*it && *it != member->login)
            *it = std::nullopt;
    }
    // A login that differs from another only in case makes both unmentionable.
    QHash<QString, int> holders;
    // Counts ids and not records, so a member listed twice holds a login once. Ids 1 and 2 with
    // Ann and ann bring the count for ann to 2, and both drop out below.
    for (auto it = loginOf.cbegin(); it != loginOf.cend(); ++it) {
        if (*it)
            ++holders[(*it)->toLower()];
    }

    QSet<QString> kept;
    for (const ChatMember* member : roster) {
        const std::optional<QString>& login = loginOf.value(member->id);
        if (!login || holders.value(login->toLower()) != 1)
            continue;
        // The kept set reduces several records of one id to the first, in roster order.
        if ((excludingSelf && member->id == context.viewerID) || context.excludedIDs.contains(member->id)
            || kept.contains(member->id))
            continue;
        kept.insert(member->id);
        result.push_back(*member);
    }
    return result;
}

std::vector<ChatMentionRules089::Token> ChatMentionRules089::tokens(QStringView text)
{
    std::vector<Token> result;
    if (!text.contains(u'@'))
        return result;
    const ProtectedRanges protectedRanges(text);
    auto it = tokenPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const Range range{m.capturedStart(), m.capturedLength()};
        if (!protectedRanges.touches(range))
            result.push_back({range, m.captured(1)});
    }
    return result;
}

std::optional<ChatMentionRules089::Query> ChatMentionRules089::query(QStringView text, Range selection)
{
    // A query needs a bare caret within the text; a selection of some length has none.
    if (selection.length != 0 || selection.location == notFound || selection.location < 0
        || selection.location > text.size())
        return std::nullopt;
    const qsizetype caret = selection.location;
    // A caret inside a character, such as between the halves of a surrogate pair or before a
    // combining mark, would make the split below cut that character apart. The two ends of the
    // text need no check.
    if (caret > 0 && caret < text.size()) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data(), text.size());
        graphemes.setPosition(caret);
        if (!graphemes.isAtBoundary())
            return std::nullopt;
    }
    const QStringView before = text.first(caret);
    const QStringView after = text.sliced(caret);
    const QRegularExpressionMatch open = openQueryPattern().match(before);
    // An @ right after the caret would run two mentions together, so no query is offered there.
    if (!open.hasMatch() || after.startsWith(u'@'))
        return std::nullopt;
    // With the caret after "@an" in "@anna", the range covers all of "@anna" but the query text is
    // only "an": the search uses what stands before the caret, and the insertion replaces the
    // whole word.
    const QRegularExpressionMatch tail = wordTailPattern().match(after);
    const qsizetype tailLength = tail.hasMatch() ? tail.capturedLength() : 0;
    const Range range{open.capturedStart(), open.capturedLength() + tailLength};
    // Checked on the whole text, since the part after the caret can complete an address: in
    // "x-@abc.com" with the caret after "ab", the text before it alone is not one yet.
    if (ProtectedRanges(text).touches(range))
        return std::nullopt;
    return Query{range, open.captured(1)};
}

std::optional<ChatMentionRules089::Edit> ChatMentionRules089::insert(const ChatMember& member, QStringView text,
                                                                     Range selection, const Query& expected,
                                                                     const ChatMentionContext089& context)
{
    const std::vector<ChatMember> candidates = members(context, true);
    const auto candidate = std::find_if(candidates.begin(), candidates.end(),
                                        [&](const ChatMember& c) { return sameMember(c, member); });
    if (candidate == candidates.end())
        return std::nullopt;
    // Reads the query afresh from the text and selection passed in, so a suggestion picked for an
    // earlier state is refused instead of replacing the wrong range.
    const std::optional<Query> current = query(text, selection);
    if (!current || *current != expected)
        return std::nullopt;

    const qsizetype next = current->range.end();
    qsizetype spaceLength = 0;
    if (next < text.size()) {
        qsizetype scalarLength = 0;
        if (isWhiteSpace(ChatRecordText::scalarAt(text, next, &scalarLength))) {
            // The whole character, so that a carriage return and line feed is skipped as one.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data(), text.size());
            graphemes.setPosition(next);
            const qsizetype boundary = graphemes.toNextBoundary();
            spaceLength = boundary > next ? boundary - next : scalarLength;
        }
    }
    // White space that already follows is reused and the caret placed behind it; otherwise a space
    // is added. For "hi @an there" with the caret at 6 and login anna, the replacement has 5
    // units, the skipped space 1, and the new caret is 3 + 5 + 1 = 9.
    const QString replacement = u'@' + *candidate->login + (spaceLength > 0 ? QString() : QStringLiteral(" "));
    QString result;
    result.reserve(text.size() - current->range.length + replacement.size());
    result.append(text.first(current->range.location));
    result.append(replacement);
    result.append(text.sliced(next));
    return Edit{std::move(result), Range{current->range.location + replacement.size() + spaceLength, 0}};
}

ChatMentionRules089::Projection ChatMentionRules089::project(
    QStringView text, const ChatMentionContext089& context,
    const std::function<QString(const ChatMember&)>& displayName)
{
    // The viewer stays in here, unlike in insert(), so mentions of the viewer are shown by name
    // too.
    const std::vector<ChatMember> candidates = members(context, false);
    if (candidates.empty())
        return {text.toString(), {}};
    QHash<QString, const ChatMember*> byLogin;
    // The map points into candidates, which must not change while it is used. members() has made
    // the lowercased logins unique, so no entry overwrites another.
    for (const ChatMember& c : candidates)
        byLogin.insert(c.login->toLower(), &c);

    Projection projection;
    qsizetype cursor = 0;
    for (const Token& token : tokens(text)) {
        const ChatMember* member = byLogin.value(token.login.toLower());
        // The cursor stays where it is, so an unknown login is copied unchanged with the next
        // stretch of text.
        if (!member)
            continue;
        projection.text.append(text.sliced(cursor, token.range.location - cursor));
        const QString name = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(displayName(*member));
        const QString label = u'@' + (name.isEmpty() ? *member->login : name);
        // Must come before the append, while the projected text's size is still the label's start.
        // "hi @ann!" with the name "Ann Lee" maps the source range at 3, length 4, to the one at
        // 3, length 8.
        projection.spans.push_back({token.range, Range{projection.text.size(), label.size()}, member->id});
        projection.text.append(label);
        cursor = token.range.end();
    }
    projection.text.append(text.sliced(cursor));
    return projection;
}

} // namespace qelt
