#pragma once
// Compact JSON text exactly as JSONValue::encoded() writes it, for writers of a known
// shape that need no value built first. The write functions put their text at `out`,
// which has the room they say, and return the end of what they wrote.

#include <QtCore/QByteArray>
#include <QtCore/QStringView>

#include <string_view>

namespace qelt::JSONText {

// The most bytes writeString needs for a text of `units` UTF-16 code units: quotes and six
// bytes a unit (the escape of a control character; other units take three at most).
constexpr qsizetype maxStringBytes(qsizetype units)
{
    return 6 * units + 2;
}
// A string with its quotes; a lone surrogate is written as "?", as QString::toUtf8 writes it.
char* writeString(char* out, QStringView text);
// The same for a text held as valid UTF-8, byte for byte what writeString writes for it.
constexpr qsizetype maxUTF8StringBytes(qsizetype bytes)
{
    return 6 * bytes + 2;
}
char* writeUTF8String(char* out, std::string_view utf8);
// The room the two need for a given text: the bound above, or for a long text its count,
// so that its bytes do not keep several times their size as spare room.
qsizetype stringRoom(QStringView text);
qsizetype utf8StringRoom(std::string_view utf8);

constexpr qsizetype maxNumberBytes = 32;
// The shortest text that reads back to the same double (and back as a double).
// Throws JSONEncodeError on a NaN or infinity.
char* writeDouble(char* out, double value);
char* writeInteger(char* out, qint64 value);
inline char* writeBool(char* out, bool value)
{
    if (value) {
        out[0] = 't', out[1] = 'r', out[2] = 'u', out[3] = 'e';
        return out + 4;
    }
    out[0] = 'f', out[1] = 'a', out[2] = 'l', out[3] = 's', out[4] = 'e';
    return out + 5;
}

// The same, appended to bytes.
void appendString(QByteArray& out, QStringView text);
void appendUTF8String(QByteArray& out, std::string_view utf8);
void appendDouble(QByteArray& out, double value);
void appendInteger(QByteArray& out, qint64 value);
void appendBool(QByteArray& out, bool value);

} // namespace qelt::JSONText
