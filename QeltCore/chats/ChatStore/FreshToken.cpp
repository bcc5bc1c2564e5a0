#include "ChatStore/FreshToken.h"

#include <QtCore/QRandomGenerator>

#include <array>
#include <cstring>

namespace qelt::FreshToken {

// Tokens only have to differ from each other. QUuid::createUuid reads the system's
// random source for every token, which costs more than the statements a live event
// runs; the global generator, seeded once from it, gives a version 4 UUID as well,
// written out here as QUuid writes it (lower-case, without braces) with no copies on
// the way: a live event takes several.
namespace {

// The token's 36 characters, written to `out`.
template<typename Char>
void writeToken(Char* out)
{
    quint64 bits[2];
    QRandomGenerator::global()->fillRange(bits);
    uchar bytes[sizeof(bits)];
    std::memcpy(bytes, bits, sizeof(bits));
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40);
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789abcdef";
    // Each byte's place is fixed (8-4-4-4-12 digits): the loop unrolls without a test.
    static constexpr std::array<uchar, sizeof(bytes)> at = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
    for (size_t i = 0; i < sizeof(bytes); ++i) {
        out[at[i]] = Char(digits[bytes[i] >> 4]);
        out[at[i] + 1] = Char(digits[bytes[i] & 0x0F]);
    }
    out[8] = out[13] = out[18] = out[23] = Char('-');
}

} // namespace

QString text()
{
    QString text(36, Qt::Uninitialized);
    writeToken(reinterpret_cast<char16_t*>(text.data()));
    return text;
}

QByteArray utf8()
{
    QByteArray text(36, Qt::Uninitialized);
    writeToken(text.data());
    return text;
}

} // namespace qelt::FreshToken
