/*
 * Trims, tests, measures and cuts texts, working in Unicode scalars for white space and in
 * grapheme clusters for what the user sees. Most trims walk inwards from both ends with scalarAt
 * and scalarBefore, which report how many UTF-16 units to step, so a surrogate pair is not split.
 * All positions are in UTF-16 code units, and no state is kept between calls.
 */
#include "Chats/ChatRecordText.h"

#include <QtCore/QChar>
#include <QtCore/QTextBoundaryFinder>

namespace qelt::ChatRecordText {

// index must lie inside the text. The units D83D DE00 at index give U+1F600 and length 2; a D83D
// at the very end gives itself and length 1.
char32_t scalarAt(QStringView text, qsizetype index, qsizetype* length)
{
    const char16_t unit = text[index].unicode();
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && QChar::isLowSurrogate(text[index + 1].unicode())) {
        *length = 2;
        return QChar::surrogateToUcs4(unit, text[index + 1].unicode());
    }
    *length = 1;
    return unit;
}

// index must be from 1 to the text's size, so an empty text has no valid index.
char32_t scalarBefore(QStringView text, qsizetype index, qsizetype* length)
{
    const char16_t unit = text[index - 1].unicode();
    if (QChar::isLowSurrogate(unit) && index >= 2 && QChar::isHighSurrogate(text[index - 2].unicode())) {
        *length = 2;
        return QChar::surrogateToUcs4(text[index - 2].unicode(), unit);
    }
    *length = 1;
    return unit;
}

bool isWhiteSpaceOrLineBreak(char32_t scalar)
{
    // Unicode classes these as control characters, so the category test below would miss tab, line
    // feed and the rest.
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85)
        return true;
    switch (QChar::category(scalar)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

QString trimmedWhiteSpaceAndLineBreaks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    qsizetype length = 0;
    while (begin < end && isWhiteSpaceOrLineBreak(scalarAt(text, begin, &length)))
        begin += length;
    // On an all-blank text the first loop has already brought begin to end, so this one does not
    // run and the slice is empty.
    while (end > begin && isWhiteSpaceOrLineBreak(scalarBefore(text, end, &length)))
        end -= length;
    return text.sliced(begin, end - begin).toString();
}

QString trimmedWhiteSpaceAndLineBreaks(const QString& text)
{
    qsizetype length = 0;
    // The empty test must come first, because both scalar reads need at least one code unit.
    if (text.isEmpty()
        || (!isWhiteSpaceOrLineBreak(scalarAt(text, 0, &length))
            && !isWhiteSpaceOrLineBreak(scalarBefore(text, text.size(), &length))))
        return text;
    return trimmedWhiteSpaceAndLineBreaks(QStringView(text));
}

QString trimmedWhiteSpace(QStringView text)
{
    const auto isWhiteSpace = [](char32_t scalar) {
        // A line break stops the walk: a space, a line feed and "a" lose only the space.
        return scalar == 0x09 || QChar::category(scalar) == QChar::Separator_Space;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    qsizetype length = 0;
    while (begin < end && isWhiteSpace(scalarAt(text, begin, &length)))
        begin += length;
    while (end > begin && isWhiteSpace(scalarBefore(text, end, &length)))
        end -= length;
    return text.sliced(begin, end - begin).toString();
}

bool isBlank(QStringView text)
{
    qsizetype length = 0;
    // scalarAt sets length before the step uses it, so the loop always advances by 1 or 2.
    for (qsizetype i = 0; i < text.size(); i += length) {
        if (!isWhiteSpaceOrLineBreak(scalarAt(text, i, &length)))
            return false;
    }
    return true;
}

QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.sliced(begin, end - begin);
}

QString firstCharacters(const QString& text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    // Each step ends one more cluster: for "abc" and count 2 the boundaries are 1 and 2, and the
    // first two units are returned. Running out of boundaries first means the text is shorter than
    // count, or empty, and it is returned whole.
    while (finder.toNextBoundary() != -1)
        if (++seen == count)
            return finder.position() >= text.size() ? text : text.first(finder.position());
    return text;
}

qsizetype characterCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace qelt::ChatRecordText
