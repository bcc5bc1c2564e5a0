#include "Values/JSONText.h"

#include "Values/JSONValue.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qelt {

namespace {

// Appends `bound` bytes of room, lets `write` fill part of it, and keeps what it wrote.
template<typename Write>
void appendWritten(QByteArray& out, qsizetype bound, Write write)
{
    const qsizetype start = out.size();
    out.resize(start + bound);
    char* end = write(out.data() + start);
    out.resize(end - out.constData());
}

void checkFinite(double d)
{
    if (!std::isfinite(d))
        throw JSONEncodeError(QStringLiteral("Unable to encode %1 directly in JSON.").arg(d));
}

// The escape of a quote, a backslash or a control character.
inline char* writeEscape(char* p, unsigned c)
{
    static constexpr char hex[] = "0123456789abcdef";
    *p++ = '\\';
    switch (c) {
    case '"': *p++ = '"'; break;
    case '\\': *p++ = '\\'; break;
    case '\b': *p++ = 'b'; break;
    case '\f': *p++ = 'f'; break;
    case '\n': *p++ = 'n'; break;
    case '\r': *p++ = 'r'; break;
    case '\t': *p++ = 't'; break;
    default:
        *p++ = 'u';
        *p++ = '0';
        *p++ = '0';
        *p++ = hex[c >> 4];
        *p++ = hex[c & 0xF];
    }
    return p;
}

} // namespace

// Written straight from UTF-16: texts are most of what is encoded. Runs of ASCII that
// need no escape (ids, addresses, keys) go eight units at a time; a character past ASCII
// is written with those that follow it, up to the next ASCII one.
char* JSONText::writeString(char* p, QStringView text)
{
    const char16_t* s = text.utf16();
    const char16_t* const end = s + text.size();
    *p++ = '"';
    while (s < end) {
#if defined(__SSE2__)
        if (end - s >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i ascii =
                _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
            const __m128i escaped = _mm_or_si128(_mm_cmplt_epi16(units, _mm_set1_epi16(0x20)),
                                                 _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')),
                                                              _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))));
            const auto plain = unsigned(_mm_movemask_epi8(_mm_andnot_si128(escaped, ascii)));
            // Eight bytes fit: the room counts six for each unit left.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(units, units));
            const int run = std::countr_one(plain) / 2;
            p += run;
            s += run;
            if (run == 8)
                continue;
        }
#endif
        do {
            const char16_t c = *s++;
            if (c < 0x80) {
                if (c >= 0x20 && c != '"' && c != '\\')
                    *p++ = char(c);
                else
                    p = writeEscape(p, c);
                break;
            }
            if (c < 0x800) {
                *p++ = char(0xC0 | (c >> 6));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (c < 0xD800 || c > 0xDFFF) {
                *p++ = char(0xE0 | (c >> 12));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (c <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
                const char32_t code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(*s) - 0xDC00);
                ++s;
                *p++ = char(0xF0 | (code >> 18));
                *p++ = char(0x80 | ((code >> 12) & 0x3F));
                *p++ = char(0x80 | ((code >> 6) & 0x3F));
                *p++ = char(0x80 | (code & 0x3F));
            } else {
                *p++ = '?';
            }
        } while (s < end && *s >= 0x80);
    }
    *p++ = '"';
    return p;
}

// The bytes of a character past ASCII are written as they are: valid UTF-8 is what
// writeString makes of the same text. Bytes that need no escape go sixteen at a time.
char* JSONText::writeUTF8String(char* p, std::string_view utf8)
{
    const char* s = utf8.data();
    const char* const end = s + utf8.size();
    *p++ = '"';
    while (s < end) {
#if defined(__SSE2__)
        if (end - s >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
            const __m128i escaped = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))));
            // Sixteen bytes fit: the room counts six for each byte left.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
            const auto marks = unsigned(_mm_movemask_epi8(escaped));
            const int run = marks == 0 ? 16 : std::countr_zero(marks);
            p += run;
            s += run;
            if (run == 16)
                continue;
        }
#endif
        const auto c = static_cast<unsigned char>(*s++);
        if (c >= 0x80 || (c >= 0x20 && c != '"' && c != '\\'))
            *p++ = char(c);
        else
            p = writeEscape(p, c);
    }
    *p++ = '"';
    return p;
}

// A whole double from 9e15 up whose shortest text is bare digits would read back as an
// integer, so it keeps a mark of a double: an exponent or a ".0", whichever is shorter.
char* JSONText::writeDouble(char* out, double d)
{
    checkFinite(d);
    // The shortest form of a double is at most 24 characters; the ".0" makes 26.
    char* end = std::to_chars(out, out + maxNumberBytes, d).ptr;
    const std::string_view text(out, std::size_t(end - out));
    if (std::fabs(d) < 9e15 || text.find_first_of(".e") != std::string_view::npos)
        return end;
    char exponent[maxNumberBytes];
    const char* exponentEnd = std::to_chars(exponent, exponent + maxNumberBytes, d, std::chars_format::scientific).ptr;
    if (std::size_t(exponentEnd - exponent) <= text.size() + 2)
        return std::copy(static_cast<const char*>(exponent), exponentEnd, out);
    *end++ = '.';
    *end++ = '0';
    return end;
}

char* JSONText::writeInteger(char* out, qint64 value)
{
    return std::to_chars(out, out + maxNumberBytes, value).ptr;
}

qsizetype JSONText::stringRoom(QStringView text)
{
    if (text.size() <= 256)
        return maxStringBytes(text.size());
    // Three bytes a unit, six for a control character.
    const char16_t* s = text.utf16();
    const qsizetype controls = std::count_if(s, s + text.size(), [](char16_t c) { return c < 0x20; });
    return 3 * text.size() + 3 * controls + 2;
}

qsizetype JSONText::utf8StringRoom(std::string_view utf8)
{
    if (utf8.size() <= 256)
        return maxUTF8StringBytes(qsizetype(utf8.size()));
    // One byte a byte, two for a quote or a backslash, six for a control character.
    qsizetype extra = 0;
    for (const char byte : utf8) {
        const auto c = static_cast<unsigned char>(byte);
        extra += c < 0x20 ? 5 : (c == '"' || c == '\\' ? 1 : 0);
    }
    return qsizetype(utf8.size()) + extra + 2;
}

void JSONText::appendString(QByteArray& out, QStringView text)
{
    appendWritten(out, stringRoom(text), [text](char* at) { return writeString(at, text); });
}

void JSONText::appendUTF8String(QByteArray& out, std::string_view utf8)
{
    appendWritten(out, utf8StringRoom(utf8), [utf8](char* at) { return writeUTF8String(at, utf8); });
}

void JSONText::appendDouble(QByteArray& out, double value)
{
    checkFinite(value); // before any room is added
    appendWritten(out, maxNumberBytes, [value](char* at) { return writeDouble(at, value); });
}

void JSONText::appendInteger(QByteArray& out, qint64 value)
{
    appendWritten(out, maxNumberBytes, [value](char* at) { return writeInteger(at, value); });
}

void JSONText::appendBool(QByteArray& out, bool value)
{
    appendWritten(out, 5, [value](char* at) { return writeBool(at, value); });
}

} // namespace qelt
