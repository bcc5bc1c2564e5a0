#include "ChatSearch/MessageSnippet.h"

#include "Values/Trimming.h"

#include <array>

namespace qelt {

namespace {

// The window [start, end) of the text moved off the halves of surrogate pairs: the start
// back onto a pair's first half, the end past a pair's second half.
std::pair<qsizetype, qsizetype> safeWindow(const QString& text, qsizetype start)
{
    const qsizetype size = text.size();
    const qsizetype wanted = start + MessageSnippet::window;
    qsizetype end = std::min(wanted, size);
    if (start > 0 && text.at(start).isLowSurrogate())
        --start;
    if (wanted < size && end > 0 && text.at(end - 1).isHighSurrogate())
        ++end;
    return {start, end};
}

// Lower-casing keeps every other character's length (a test walks all of them).
constexpr char16_t dottedCapitalI = 0x0130;

bool changesLengthWhenLowered(const QString& text)
{
    return text.contains(QChar(dottedCapitalI));
}

// One unit lower-cased; ASCII without the table look-up.
inline char16_t lowered(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 0x20) : unit;
    return char16_t(QChar::toLower(unit));
}

// Whether the lower-cased units at `at` are the needle's, one for one.
bool lowersTo(QStringView text, qsizetype at, const QString& needle)
{
    if (at + needle.size() > text.size())
        return false;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        const QChar unit = text.at(at + i);
        // The needle is lower-cased already: the same unit needs no look-up.
        if (unit == needle.at(i) && !unit.isSurrogate())
            continue;
        if (unit.isSurrogate()) // a pair lowers as one character
            return text.mid(at, needle.size()).toString().toLower() == needle;
        if (lowered(unit.unicode()) != needle.at(i).unicode())
            return false;
    }
    return true;
}

// The units that lower to `lowered` without being it or its capital: the few odd ones
// such as the Kelvin sign for "k", found once for all.
const std::vector<std::pair<char16_t, char16_t>>& oddCapitals()
{
    static const std::vector<std::pair<char16_t, char16_t>> odd = [] {
        std::vector<std::pair<char16_t, char16_t>> found;
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const char32_t lower = QChar::toLower(c);
            if (lower != c && QChar::toUpper(lower) != c)
                found.emplace_back(char16_t(lower), char16_t(c));
        }
        return found;
    }();
    return odd;
}

// The next position at or after `from` whose lower-cased units are the needle's: a
// direct scan for the units that lower to the needle's first one, each candidate then
// checked whole.
qsizetype nextMatch(QStringView text, const QString& needle, qsizetype from)
{
    const char16_t head = needle.at(0).unicode();
    if (QChar::isSurrogate(head)) {
        for (qsizetype at = text.indexOf(needle, from, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(needle, at + 1, Qt::CaseInsensitive))
            if (lowersTo(text, at, needle))
                return at;
        return -1;
    }
    // A character outside the basic plane lowers to one outside it too (a test walks
    // them all), so only basic units can start the match.
    std::array<char16_t, 8> starts{head};
    std::size_t count = 1;
    const char16_t capital = char16_t(QChar::toUpper(char32_t(head)));
    if (capital != head && QChar::toLower(char32_t(capital)) == head)
        starts[count++] = capital;
    for (const auto& [lower, odd] : oddCapitals())
        if (lower == head && count < starts.size())
            starts[count++] = odd;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype last = text.size() - needle.size();
    for (qsizetype at = from; at <= last; ++at) {
        const char16_t unit = units[at];
        bool starting = unit == head;
        for (std::size_t i = 1; i < count && !starting; ++i)
            starting = unit == starts[i];
        if (starting && lowersTo(text, at, needle))
            return at;
    }
    return -1;
}

// Nothing to mark: the whole text, uncut.
MessageSnippet::Excerpt unmarked(const QString& text)
{
    MessageSnippet::Excerpt out;
    out.text = text;
    return out;
}

} // namespace

std::optional<MessageSnippet::Excerpt> MessageSnippet::excerpt(const std::optional<QString>& text,
                                                               const QString& query)
{
    if (!text)
        return std::nullopt;
    const QString& full = *text;
    // Blank by the core's trimming rule (a byte order mark included), without copying
    // the text; no white space is outside the basic plane.
    qsizetype first = 0;
    while (first < full.size() && isTrimmedWhiteSpace(full.at(first).unicode()))
        ++first;
    if (first == full.size())
        return std::nullopt;

    const QString needle = trimmed(query).toLower();
    if (needle.isEmpty() || changesLengthWhenLowered(full))
        return unmarked(full);

    const qsizetype found = nextMatch(full, needle, 0);
    const qsizetype from = found > lead ? found - lead : 0;
    const auto [start, end] = safeWindow(full, from);
    const QStringView shown = QStringView(full).mid(start, end - start);

    Excerpt out;
    out.text.reserve(shown.size() + 2);
    out.cutBefore = start > 0;
    if (out.cutBefore)
        out.text.append(ellipsis);
    const int offset = int(out.text.size());
    out.text.append(shown);
    // The first match of the text is the window's first one; it may run past the end.
    if (found >= 0 && found + needle.size() <= end)
        for (qsizetype at = found - start; at >= 0; at = nextMatch(shown, needle, at + needle.size()))
            out.hits.emplace_back(offset + int(at), int(needle.size()));
    out.cutAfter = end < full.size();
    if (out.cutAfter)
        out.text.append(ellipsis);
    return out;
}

std::optional<std::vector<SnippetPart>> MessageSnippet::parts(const std::optional<QString>& text,
                                                              const QString& query)
{
    const std::optional<Excerpt> cut = excerpt(text, query);
    if (!cut)
        return std::nullopt;
    const QString& shown = cut->text;
    const qsizetype begin = cut->cutBefore ? 1 : 0;
    const qsizetype finish = shown.size() - (cut->cutAfter ? 1 : 0);
    std::vector<SnippetPart> out;
    if (cut->cutBefore)
        out.push_back({ellipsis, false});
    qsizetype cursor = begin;
    for (const auto& [start, length] : cut->hits) {
        if (start > cursor)
            out.push_back({shown.mid(cursor, start - cursor), false});
        out.push_back({shown.mid(start, length), true});
        cursor = start + length;
    }
    if (finish > cursor)
        out.push_back({shown.mid(cursor, finish - cursor), false});
    if (cut->cutAfter)
        out.push_back({ellipsis, false});
    return out;
}

} // namespace qelt
