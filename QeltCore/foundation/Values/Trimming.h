#pragma once
// The core's one trimming rule for typed text: messages before sending, form fields,
// search queries, display names and fields read from the server.

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace qelt {

// The text without white space at either end, walked as Unicode scalars. White space is
// U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 and U+FEFF (the byte order mark); U+200B is not white space.
QString trimmed(QStringView text);
// The same; answers the text itself (shared, not copied) when nothing is trimmed.
QString trimmed(const QString& text);

bool isTrimmedWhiteSpace(char32_t scalar);

// The platform's white space and line breaks at either end: the same set without U+FEFF,
// for texts whose rule keeps a byte order mark (phone book names and numbers).
QString trimmedWhiteSpaceAndLineBreaks(QStringView text);

} // namespace qelt
