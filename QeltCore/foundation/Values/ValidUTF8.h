#pragma once
// UTF-8 that has already been validated (by the JSON reader, which refuses anything else:
// bad bytes, overlong forms, surrogates, cut sequences) decoded to UTF-16 without checks,
// giving exactly what QString::fromUtf8 gives for the same bytes.

#include <QtCore/QString>

#include <cstddef>
#include <string_view>

namespace qelt::ValidUTF8 {

// The units past the end of the decoded text that a decode may overwrite: the vector
// decode stores eight units at a time and moves on by as many as it made.
inline constexpr std::size_t spareUnits = 8;

using Decoder = char16_t* (*)(std::string_view utf8, char16_t* out);

// Decodes into `out`, which has room for the UTF-16 length (at most the byte count) and
// `spareUnits` more; answers the end of the text written. The machine's vector decode
// where it has one, else the portable one.
char16_t* decode(std::string_view utf8, char16_t* out);
// Words of eight bytes, and the SSE2 runs where the build has them.
char16_t* decodePortable(std::string_view utf8, char16_t* out);
// Sixteen bytes of ASCII, two- and three-byte letters at a time (AVX2); none where the
// machine lacks it.
Decoder vectorDecoder();

// The text as a QString: a text of up to 512 bytes decoded on the stack and copied once
// at its size; a longer one measured first, and an ASCII one widened as Latin-1.
QString toString(std::string_view utf8);

} // namespace qelt::ValidUTF8
