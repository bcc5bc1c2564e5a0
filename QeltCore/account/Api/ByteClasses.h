#pragma once
// Byte-class tests of outside text (header values, token parts, identifiers): each
// is true when the text's UTF-8 form holds a byte outside the class, so an empty
// text is false.

#include <QtCore/QStringView>

namespace qelt {

// Outside 32 ... 126 (printable ASCII, space included).
bool hasNonPrintableASCII(QStringView text);
// Outside "0" ... "9".
bool hasNonDigitASCII(QStringView text);
// Outside 33 ... 126 (printable ASCII without space).
bool hasNonVisibleASCII(QStringView text);
// Outside ASCII letters, digits, "_" and "-" (the token alphabet of ids in links).
bool containsNonTokenByte(QStringView text);

} // namespace qelt
