#pragma once
// The trims that the chat records use on server texts. "White space and line breaks" is
// the Unicode space separators, U+0009-U+000D and U+0085 (unlike qelt::trimmed, U+FEFF
// is not one of them).

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace qelt::ChatRecordText {

bool isWhiteSpaceOrLineBreak(char32_t scalar);
// Empty once white space and line breaks are trimmed from both ends.
bool isBlank(QStringView text);
QString trimmedWhiteSpaceAndLineBreaks(QStringView text);
// The same; a text with nothing to trim is handed back as it is, without a copy.
QString trimmedWhiteSpaceAndLineBreaks(const QString& text);
// White space alone: the Unicode space separators and U+0009, from both ends; line
// breaks stay.
QString trimmedWhiteSpace(QStringView text);
// Only U+0020 and U+0009, from both ends.
QString trimmedSpacesAndTabs(const QString& text);
// The first `count` characters as the user sees them (extended grapheme clusters:
// an emoji with its modifiers counts once); the text itself when it is not longer.
QString firstCharacters(const QString& text, qsizetype count);
// How many characters the user sees in the text, counted as firstCharacters counts them.
qsizetype characterCount(const QString& text);

// The scalar that starts at index, and how many code units it takes; a lone surrogate
// stands for itself.
char32_t scalarAt(QStringView text, qsizetype index, qsizetype* length);
// The scalar that ends just before index.
char32_t scalarBefore(QStringView text, qsizetype index, qsizetype* length);

} // namespace qelt::ChatRecordText
