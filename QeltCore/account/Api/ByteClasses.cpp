#include "Api/ByteClasses.h"

namespace qelt {

namespace {

// Any non-ASCII character has UTF-8 bytes of 128 and above, outside every class here,
// so walking UTF-16 units gives the same answer as walking the UTF-8 bytes.
template<char16_t low, char16_t high>
bool hasUnitOutside(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() < low || c.unicode() > high)
            return true;
    }
    return false;
}

} // namespace

bool hasNonPrintableASCII(QStringView text) { return hasUnitOutside<32, 126>(text); }
bool hasNonDigitASCII(QStringView text) { return hasUnitOutside<u'0', u'9'>(text); }
bool hasNonVisibleASCII(QStringView text) { return hasUnitOutside<33, 126>(text); }

bool containsNonTokenByte(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool token = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-';
        if (!token)
            return true;
    }
    return false;
}

} // namespace qelt
