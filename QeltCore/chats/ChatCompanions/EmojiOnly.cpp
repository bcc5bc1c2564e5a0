#include "ChatCompanions/EmojiOnly.h"

#include <QtCore/QStringView>

#include <unicode/uchar.h>

namespace qelt {

namespace {

// Parts of an emoji sequence that do not count as an emoji of their own.
bool isSequencePart(char32_t c)
{
    return c == 0xFE0E || c == 0xFE0F || c == 0x200D || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF)
        || (c >= 0xE0020 && c <= 0xE007F);
}

bool isEmojiScalar(char32_t c)
{
    switch (c) {
    case 0x00A9: case 0x00AE: case 0x203C: case 0x2049: case 0x2122:
    case 0x3030: case 0x303D: case 0x3297: case 0x3299:
        return true;
    default:
        break;
    }
    return (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF)
        || (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF);
}

} // namespace

bool EmojiOnly::test(QStringView text)
{
    // Skipping white space in the walk also covers the trim at both ends: an empty or
    // blank text ends with no emoji counted.
    qint64 emoji = 0;
    for (const char32_t c : text.toUcs4()) {
        if (u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE) || isSequencePart(c))
            continue;
        if (!isEmojiScalar(c))
            return false;
        ++emoji;
    }
    return emoji > 0;
}

} // namespace qelt
