#include "ChatCompanions/ChatMentions089.h"

#include "Chats/ChatRecordText.h"
#include "Chats/SystemAccount066.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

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

// A letter of any script or a number.
bool isLetterOrNumber(char32_t c)
{
    return QChar::isLetterOrNumber(c);
}

// What may not stand right before the "@" of a mention or query.
bool blocksMentionBefore(char32_t c)
{
    return isLetterOrNumber(c) || c == u'_' || c == u'@' || c == u'/';
}

// What may not follow a mention's login.
bool blocksMentionAfter(char32_t c)
{
    return isLetterOrNumber(c) || c == u'_' || c == u'@';
}

bool isLoginUnit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// A character of a typed query: letters of any script, numbers, combining marks and "_".
bool isQueryScalar(char32_t c)
{
    return isLetterOrNumber(c) || QChar::isMark(c) || c == u'_';
}

bool blockedBefore(QStringView text, qsizetype at)
{
    qsizetype length = 0;
    return at > 0 && blocksMentionBefore(ChatRecordText::scalarBefore(text, at, &length));
}

// Characters that no link holds: white space (those the pattern's \s surely covers) and
// < > " « ». A few rarer spaces are left out, which only makes a stretch longer.
bool breaksLink(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r') || u == 0x85 || u == 0xA0 || u == 0x1680
        || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F
        || u == 0x3000 || u == u'<' || u == u'>' || u == u'"' || u == u'«' || u == u'»';
}

// Characters that no e-mail address holds.
bool breaksMail(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
        return false;
    return !QStringView(u".!#$%&'*+/=?^_`{|}~-@").contains(c);
}

bool mayHoldLink(QStringView stretch)
{
    return stretch.contains(u"://") || stretch.contains(u"www.", Qt::CaseInsensitive)
        || stretch.contains(u"mailto:", Qt::CaseInsensitive);
}

bool mayHoldMail(QStringView stretch)
{
    const qsizetype at = stretch.indexOf(u'@');
    return at >= 0 && stretch.indexOf(u'.', at) >= 0;
}

// The links or the e-mail addresses around the ranges asked about, in text order. No
// match holds a break character of its pattern, so the matches that share a code unit
// with a range lie in the stretch between the breaks around it, and scanning that
// stretch alone finds the same matches there as scanning the whole text: only the text
// around mentions is scanned, not the whole text on every keystroke.
class PatternMatches {
public:
    PatternMatches(QStringView text, const QRegularExpression& pattern, bool (*breaks)(QChar),
                   bool (*mayHold)(QStringView))
        : m_text(text), m_pattern(pattern), m_breaks(breaks), m_mayHold(mayHold)
    {
    }

    bool touch(const Rules::Range& range)
    {
        if (range.location < m_start || range.end() > m_end)
            scanAround(range);
        return std::any_of(m_matches.begin(), m_matches.end(), [&](const Rules::Range& r) {
            return r.location < range.end() && range.location < r.end();
        });
    }

private:
    void scanAround(const Rules::Range& range)
    {
        m_start = range.location;
        while (m_start > 0 && !m_breaks(m_text[m_start - 1]))
            --m_start;
        m_end = range.end();
        while (m_end < m_text.size() && !m_breaks(m_text[m_end]))
            ++m_end;
        m_matches.clear();
        const QStringView stretch = m_text.sliced(m_start, m_end - m_start);
        if (!m_mayHold(stretch))
            return;
        auto it = m_pattern.globalMatch(stretch);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            m_matches.push_back({m_start + m.capturedStart(), m.capturedLength()});
        }
    }

    QStringView m_text;
    const QRegularExpression& m_pattern;
    bool (*m_breaks)(QChar);
    bool (*m_mayHold)(QStringView);
    qsizetype m_start = 0;
    qsizetype m_end = -1; // the stretch [m_start, m_end) scanned last; none at first
    std::vector<Rules::Range> m_matches;
};

// Ranges of a text that can never hold a mention: links and e-mail addresses.
class ProtectedRanges {
public:
    explicit ProtectedRanges(QStringView text)
        : m_links(text, linkPattern(), breaksLink, mayHoldLink), m_mails(text, mailPattern(), breaksMail, mayHoldMail)
    {
    }

    // Shares at least one code unit with a link or an e-mail address.
    bool touches(const Rules::Range& range)
    {
        return range.length > 0 && (m_links.touch(range) || m_mails.touch(range));
    }

private:
    PatternMatches m_links;
    PatternMatches m_mails;
};

// Character (grapheme cluster) boundaries; ICU backs up only as far as the rules need,
// so a boundary costs the same in a short text and a long one.
class Graphemes {
public:
    explicit Graphemes(QStringView text)
    {
        thread_local const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> shared = [] {
            UErrorCode status = U_ZERO_ERROR;
            UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
            return std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)>(U_SUCCESS(status) ? it : nullptr,
                                                                              [](UBreakIterator* i) { ubrk_close(i); });
        }();
        UErrorCode status = U_ZERO_ERROR;
        if (shared && text.size() <= std::numeric_limits<int32_t>::max()) {
            ubrk_setText(shared.get(), reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
            if (U_SUCCESS(status))
                m_it = shared.get();
        }
    }

    bool isBoundary(qsizetype at) const { return !m_it || ubrk_isBoundary(m_it, int32_t(at)); }
    // The boundary after `at`, or none.
    std::optional<qsizetype> following(qsizetype at) const
    {
        if (!m_it)
            return std::nullopt;
        const int32_t next = ubrk_following(m_it, int32_t(at));
        return next == UBRK_DONE ? std::nullopt : std::optional<qsizetype>(next);
    }

private:
    UBreakIterator* m_it = nullptr;
};

bool isWhiteSpace(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

bool sameMember(const ChatMember& a, const ChatMember& b)
{
    return a.id == b.id && a.login == b.login;
}

} // namespace

bool ChatMentionRules089::validLogin(const std::optional<QString>& login)
{
    if (!login || login->isEmpty() || login->size() > 32)
        return false;
    return std::all_of(login->begin(), login->end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
    });
}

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
    for (const ChatMember* member : roster) {
        const auto it = loginOf.find(member->id);
        if (it == loginOf.end())
            loginOf.insert(member->id, validLogin(member->login) ? member->login : std::nullopt);
        else if (*it && *it != member->login)
            *it = std::nullopt;
    }
    // A login that differs from another only in case makes both unmentionable.
    QHash<QString, int> holders;
    for (auto it = loginOf.cbegin(); it != loginOf.cend(); ++it) {
        if (*it)
            ++holders[(*it)->toLower()];
    }

    QSet<QString> kept;
    for (const ChatMember* member : roster) {
        const std::optional<QString>& login = loginOf.value(member->id);
        if (!login || holders.value(login->toLower()) != 1)
            continue;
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
    ProtectedRanges protectedRanges(text);
    // "@" not after a letter, number, "_", "@" or "/", then 1 to 32 login characters
    // not followed by a letter, number, "_" or "@". A longer run is no mention at all.
    for (qsizetype at = text.indexOf(u'@'); at >= 0; at = text.indexOf(u'@', at + 1)) {
        if (blockedBefore(text, at))
            continue;
        qsizetype end = at + 1;
        while (end < text.size() && end - at <= 33 && isLoginUnit(text[end]))
            ++end;
        const qsizetype loginLength = end - at - 1;
        qsizetype length = 0;
        if (loginLength < 1 || loginLength > 32
            || (end < text.size() && blocksMentionAfter(ChatRecordText::scalarAt(text, end, &length))))
            continue;
        const Range range{at, end - at};
        if (!protectedRanges.touches(range))
            result.push_back({range, text.sliced(at + 1, loginLength).toString()});
        at = end - 1;
    }
    return result;
}

std::optional<ChatMentionRules089::Query> ChatMentionRules089::query(QStringView text, Range selection)
{
    if (selection.length != 0 || selection.location == notFound || selection.location < 0
        || selection.location > text.size())
        return std::nullopt;
    const qsizetype caret = selection.location;
    if (caret > 0 && caret < text.size() && !Graphemes(text).isBoundary(caret))
        return std::nullopt;
    // Before the caret: "@" (not after a letter, number, "_", "@" or "/") and query
    // characters up to the caret; after it, no "@" and the rest of the word.
    qsizetype at = caret;
    qsizetype length = 0;
    while (at > 0 && isQueryScalar(ChatRecordText::scalarBefore(text, at, &length)))
        at -= length;
    if (at == 0 || text[at - 1] != u'@' || blockedBefore(text, at - 1))
        return std::nullopt;
    --at;
    if (caret < text.size() && text[caret] == u'@')
        return std::nullopt;
    qsizetype end = caret;
    while (end < text.size() && isQueryScalar(ChatRecordText::scalarAt(text, end, &length)))
        end += length;
    const Range range{at, end - at};
    if (ProtectedRanges(text).touches(range))
        return std::nullopt;
    return Query{range, text.sliced(at + 1, caret - at - 1).toString()};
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
    const std::optional<Query> current = query(text, selection);
    if (!current || *current != expected)
        return std::nullopt;

    const qsizetype next = current->range.end();
    qsizetype spaceLength = 0;
    if (next < text.size()) {
        qsizetype scalarLength = 0;
        if (isWhiteSpace(ChatRecordText::scalarAt(text, next, &scalarLength))) {
            // The whole character, so that a carriage return and line feed is skipped as one.
            spaceLength = Graphemes(text).following(next).value_or(next + scalarLength) - next;
        }
    }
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
    const std::vector<ChatMember> candidates = members(context, false);
    if (candidates.empty())
        return {text.toString(), {}};
    QHash<QString, const ChatMember*> byLogin;
    for (const ChatMember& c : candidates)
        byLogin.insert(c.login->toLower(), &c);

    Projection projection;
    qsizetype cursor = 0;
    for (const Token& token : tokens(text)) {
        const ChatMember* member = byLogin.value(token.login.toLower());
        if (!member)
            continue;
        projection.text.append(text.sliced(cursor, token.range.location - cursor));
        const QString name = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(displayName(*member));
        const QString label = u'@' + (name.isEmpty() ? *member->login : name);
        projection.spans.push_back({token.range, Range{projection.text.size(), label.size()}, member->id});
        projection.text.append(label);
        cursor = token.range.end();
    }
    projection.text.append(text.sliced(cursor));
    return projection;
}

} // namespace qelt
