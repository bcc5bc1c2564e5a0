#include "Values/ValidUTF8.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define QELT_UTF8_VECTOR 1
#include <immintrin.h>
#endif

namespace qelt::ValidUTF8 {

namespace {

constexpr std::uint64_t highBits = 0x8080808080808080ULL;

std::uint64_t load64(const unsigned char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

std::uint32_t load32(const unsigned char* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

// How many bytes of the word have their top bit set, for a word of only top bits.
int countTopBits(std::uint64_t topBits)
{
    return int(((topBits >> 7) * 0x0101010101010101ULL) >> 56);
}

// One unit per byte that is not a continuation byte, two for the lead byte of a four-byte
// sequence. Zero continuations means ASCII.
struct UTF16Length {
    std::size_t units = 0;
    std::size_t continuations = 0;
};

UTF16Length utf16Length(std::string_view utf8)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t continuations = 0;
    std::size_t fourByteLeads = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = load64(p + i);
        if ((w & highBits) == 0)
            continue;
        continuations += std::size_t(countTopBits(w & ~(w << 1) & highBits));
        fourByteLeads += std::size_t(countTopBits(w & (w << 1) & (w << 2) & (w << 3) & highBits));
    }
    for (; i < n; ++i) {
        continuations += (p[i] & 0xC0) == 0x80;
        fourByteLeads += p[i] >= 0xF0;
    }
    return {n - continuations + fourByteLeads, continuations};
}

// One sequence of one to four bytes at `p`; answers its byte count. (Inlined: a pointer
// whose address is taken would live in memory through the callers' loops.)
inline __attribute__((always_inline)) int decodeOne(const unsigned char* p, char16_t*& out)
{
    const unsigned char c = p[0];
    if (c < 0x80) {
        *out++ = c;
        return 1;
    }
    if (c < 0xE0) {
        *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
        return 2;
    }
    if (c < 0xF0) {
        *out++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        return 3;
    }
    const char32_t code = ((char32_t(c) & 0x07) << 18) | ((char32_t(p[1]) & 0x3F) << 12)
        | ((char32_t(p[2]) & 0x3F) << 6) | (char32_t(p[3]) & 0x3F);
    *out++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
    *out++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    return 4;
}

#if defined(QELT_UTF8_VECTOR)

// For each pattern of the eight 16-bit lanes to keep, the byte shuffle that moves the kept
// lanes to the front in order.
struct Compaction {
    alignas(16) std::uint8_t shuffles[256][16];
};

constexpr Compaction makeCompaction()
{
    Compaction table{};
    for (int keep = 0; keep < 256; ++keep) {
        int to = 0;
        for (int lane = 0; lane < 8; ++lane) {
            if (keep & (1 << lane)) {
                table.shuffles[keep][2 * to] = std::uint8_t(2 * lane);
                table.shuffles[keep][2 * to + 1] = std::uint8_t(2 * lane + 1);
                ++to;
            }
        }
        for (; to < 8; ++to)
            table.shuffles[keep][2 * to] = table.shuffles[keep][2 * to + 1] = 0x80;
    }
    return table;
}

constexpr Compaction compaction = makeCompaction();

// The last `count` (1 to 15) bytes of a text in the low lanes, zeros above: fixed-size
// loads that stay inside the text rather than a copy.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) inline __m128i loadTail(const unsigned char* p, std::size_t count)
{
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    if (count >= 8) {
        low = load64(p);
        if (count > 8)
            high = load64(p + count - 8) >> (8 * (16 - count));
    } else if (count >= 4) {
        low = load32(p) | ((std::uint64_t(load32(p + count - 4)) >> (8 * (8 - count))) << 32);
    } else {
        low = std::uint64_t(p[0]) | (count > 1 ? std::uint64_t(p[1]) << 8 : 0)
            | (count > 2 ? std::uint64_t(p[2]) << 16 : 0);
    }
    return _mm_set_epi64x(std::int64_t(high), std::int64_t(low));
}

// The vector decode's constants, loaded from memory once a call.
struct VectorConstants {
    alignas(32) std::uint8_t x80[16], xC0[16], xE0[16], xF0[16];
    alignas(32) std::uint16_t low5[16], low6[16];
    // From byte k on: the shuffle that moves bytes k.. of a block down to its start (zeros
    // above), for the last bytes of a text loaded as the block that ends with it.
    alignas(32) std::uint8_t shiftDown[32];
};

constexpr VectorConstants makeVectorConstants()
{
    VectorConstants c{};
    for (int k = 0; k < 16; ++k) {
        c.x80[k] = 0x80;
        c.xC0[k] = 0xC0;
        c.xE0[k] = 0xE0;
        c.xF0[k] = 0xF0;
        c.low5[k] = 0x1F;
        c.low6[k] = 0x3F;
        c.shiftDown[k] = std::uint8_t(k);
        c.shiftDown[16 + k] = 0x80;
    }
    return c;
}

constexpr VectorConstants vectorConstants = makeVectorConstants();

__attribute__((target("avx2,bmi,bmi2,popcnt"))) inline __m128i constant8(const std::uint8_t (&bytes)[16])
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Sixteen bytes at a time, one 16-bit lane per byte: each letter's unit is made at its
// lead byte, the lanes of continuation bytes are dropped, and the kept ones are moved
// together eight lanes at a time.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) char16_t* decodeAVX2(std::string_view utf8, char16_t* out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    // Loaded once into registers: the compiler, knowing their values, would make each from
    // immediates instead, several instructions each, and again at each use in the loop.
    const VectorConstants* constants = &vectorConstants;
    __asm__("" : "+r"(constants));
    const VectorConstants& k = *constants;
    const __m256i low5 = _mm256_load_si256(reinterpret_cast<const __m256i*>(k.low5));
    const __m256i low6 = _mm256_load_si256(reinterpret_cast<const __m256i*>(k.low6));
    const __m128i x80 = constant8(k.x80), xC0 = constant8(k.xC0), xE0 = constant8(k.xE0), xF0 = constant8(k.xF0);
    std::size_t i = 0;
    while (i < n) {
        const std::size_t left = n - i;
        const bool whole = left >= 16;
        __m128i v;
        if (whole)
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        else if (n >= 16)
            // The block that ends with the text, its bytes already decoded shifted out.
            v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(k.shiftDown + 16 - left)));
        else
            v = loadTail(p + i, left);
        const unsigned top = unsigned(_mm_movemask_epi8(v));
        if (top == 0) {
            // ASCII: the tail's zeros are not stored past the eight units of room.
            const __m256i units = _mm256_cvtepu8_epi16(v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(units));
            if (left > 8)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm256_extracti128_si256(units, 1));
            const std::size_t taken = whole ? 16 : left;
            out += taken;
            i += taken;
            continue;
        }
        const unsigned continuations
            = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, xC0), x80)));
        const __m128i twoMask = _mm_cmpeq_epi8(_mm_and_si128(v, xE0), xC0);
        const unsigned twos = unsigned(_mm_movemask_epi8(twoMask));
        const __m256i bytes = _mm256_cvtepu8_epi16(v);
        const __m256i next = _mm256_and_si256(_mm256_cvtepu8_epi16(_mm_srli_si128(v, 1)), low6);
        const __m256i twoByte = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(bytes, low5), 6), next);
        if (whole && continuations == 0xAAAA && twos == 0x5555) {
            // Eight two-byte letters (a Cyrillic word), in the even lanes. (Continuations
            // alone would not tell: the last lead may be of a longer letter.)
            const __m256i packed = _mm256_packus_epi32(_mm256_and_si256(twoByte, _mm256_set1_epi32(0xFFFF)), _mm256_setzero_si256());
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                             _mm_unpacklo_epi64(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1)));
            out += 8;
            i += 16;
            continue;
        }
        // Leads of longer letters are looked for only where there are any (not in a mix of
        // Cyrillic and ASCII).
        const unsigned longer = top & ~(continuations | twos);
        __m128i threeMask = _mm_setzero_si128();
        unsigned threes = 0;
        if (longer != 0) {
            threeMask = _mm_cmpeq_epi8(_mm_and_si128(v, xF0), xE0);
            threes = unsigned(_mm_movemask_epi8(threeMask));
        }
        // The text's bytes in this block: up to a four-byte letter, which is left to the
        // byte decode; else the whole block less a letter that its end cuts (a two- or
        // three-byte lead in the last byte, or a three-byte one in the last but one),
        // which waits for the next block. (A tail's zeros are neither.)
        unsigned limit;
        if (const unsigned fours = longer & ~threes; fours != 0) {
            limit = unsigned(__builtin_ctz(fours));
            if (limit == 0) {
                i += std::size_t(decodeOne(p + i, out));
                continue;
            }
        } else {
            limit = whole ? 16 - (((twos | threes) >> 15) | ((threes >> 13) & 2)) : unsigned(left);
        }
        const unsigned keep = _bzhi_u32(~continuations, limit);
        // ASCII lanes keep their byte; two-byte leads take the two-byte unit.
        __m256i units = _mm256_blendv_epi8(bytes, twoByte, _mm256_cvtepi8_epi16(twoMask));
        if (threes != 0) {
            // The lead's low four bits are all that stay of it when shifted by twelve.
            const __m256i afterNext = _mm256_and_si256(_mm256_cvtepu8_epi16(_mm_srli_si128(v, 2)), low6);
            const __m256i threeByte
                = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(bytes, 12), _mm256_slli_epi16(next, 6)), afterNext);
            units = _mm256_blendv_epi8(units, threeByte, _mm256_cvtepi8_epi16(threeMask));
        }
        const __m256i shuffle = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(compaction.shuffles[keep & 0xFF]))),
            _mm_load_si128(reinterpret_cast<const __m128i*>(compaction.shuffles[keep >> 8])), 1);
        const __m256i packed = _mm256_shuffle_epi8(units, shuffle);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        out += __builtin_popcount(keep & 0xFF);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_extracti128_si256(packed, 1));
        out += __builtin_popcount(keep >> 8);
        i += limit;
    }
    return out;
}

#endif

} // namespace

char16_t* decodePortable(std::string_view utf8, char16_t* out)
{
    // Four two-byte sequences in a little-endian word: a 110xxxxx lead, then a 10xxxxxx.
    constexpr std::uint64_t pairMask = 0xC0E0C0E0C0E0C0E0ULL;
    constexpr std::uint64_t pairBits = 0x80C080C080C080C0ULL;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // The same two runs sixteen bytes at a time.
        if (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (_mm_movemask_epi8(v) == 0) {
                const __m128i zero = _mm_setzero_si128();
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, zero));
                out += 16;
                i += 16;
                continue;
            }
            const __m128i pairs = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xC0E0))),
                                                  _mm_set1_epi16(short(0x80C0)));
            if (_mm_movemask_epi8(pairs) == 0xFFFF) {
                const __m128i high = _mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x1F)), 6);
                const __m128i low = _mm_and_si128(_mm_srli_epi16(v, 8), _mm_set1_epi16(0x3F));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(high, low));
                out += 8;
                i += 16;
                continue;
            }
        }
#endif
        if (i + 8 <= n) {
            const std::uint64_t w = load64(p + i);
            if ((w & highBits) == 0) {
                for (int k = 0; k < 8; ++k)
                    out[k] = p[i + k];
                out += 8;
                i += 8;
                continue;
            }
            if ((w & pairMask) == pairBits) {
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t pair = std::uint32_t(w >> (16 * k));
                    out[k] = char16_t(((pair & 0x1F) << 6) | ((pair >> 8) & 0x3F));
                }
                out += 4;
                i += 8;
                continue;
            }
            // Two of them (a short word, or a word's end before a space).
            if ((w & 0xC0E0C0E0ULL) == 0x80C080C0ULL) {
                const auto first = std::uint32_t(w);
                const auto second = std::uint32_t(w >> 16);
                out[0] = char16_t(((first & 0x1F) << 6) | ((first >> 8) & 0x3F));
                out[1] = char16_t(((second & 0x1F) << 6) | ((second >> 8) & 0x3F));
                out += 2;
                i += 4;
                continue;
            }
        }
        i += std::size_t(decodeOne(p + i, out));
    }
    return out;
}

Decoder vectorDecoder()
{
#if defined(QELT_UTF8_VECTOR)
    __builtin_cpu_init(); // needed when asked before the program's own start-up has run
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
        && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return avx2 ? decodeAVX2 : nullptr;
#else
    return nullptr;
#endif
}

namespace {

char16_t* firstDecode(std::string_view utf8, char16_t* out);

// The machine is asked once, at the first decode (which may come before this file's own
// start-up code has run).
std::atomic<Decoder> best{firstDecode};

char16_t* firstDecode(std::string_view utf8, char16_t* out)
{
    const Decoder chosen = vectorDecoder() ? vectorDecoder() : decodePortable;
    best.store(chosen, std::memory_order_relaxed);
    return chosen(utf8, out);
}

} // namespace

namespace {

// Eight (or four) bytes of ASCII widened to as many units.
inline void widen8(std::uint64_t bytes, char16_t* out)
{
#if defined(__SSE2__)
    const __m128i units = _mm_unpacklo_epi8(_mm_cvtsi64_si128(std::int64_t(bytes)), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
#else
    for (int k = 0; k < 8; ++k)
        out[k] = char16_t((bytes >> (8 * k)) & 0xFF);
#endif
}

inline void widen4(std::uint32_t bytes, char16_t* out)
{
#if defined(__SSE2__)
    const __m128i units = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), units);
#else
    for (int k = 0; k < 4; ++k)
        out[k] = char16_t((bytes >> (8 * k)) & 0xFF);
#endif
}

} // namespace

char16_t* decode(std::string_view utf8, char16_t* out)
{
    // A short ASCII text (an id, a login) as two loads that overlap in its middle, each
    // widened where it stands: no call, no loop.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    if (n >= 8 && n <= 16) {
        const std::uint64_t head = load64(p);
        const std::uint64_t tail = load64(p + n - 8);
        if (((head | tail) & highBits) == 0) {
            widen8(head, out);
            widen8(tail, out + n - 8);
            return out + n;
        }
    } else if (n >= 4 && n < 8) {
        const std::uint32_t head = load32(p);
        const std::uint32_t tail = load32(p + n - 4);
        if (((head | tail) & 0x80808080U) == 0) {
            widen4(head, out);
            widen4(tail, out + n - 4);
            return out + n;
        }
    }
    return best.load(std::memory_order_relaxed)(utf8, out);
}

QString toString(std::string_view utf8)
{
    if (utf8.size() <= 512) {
        char16_t buffer[512 + spareUnits]; // one unit per byte at most
        const char16_t* end = decode(utf8, buffer);
        return QString(reinterpret_cast<const QChar*>(buffer), qsizetype(end - buffer));
    }
    const UTF16Length length = utf16Length(utf8);
    if (length.continuations == 0)
        return QString::fromLatin1(utf8.data(), qsizetype(utf8.size()));
    QString text(qsizetype(length.units + spareUnits), Qt::Uninitialized);
    decode(utf8, reinterpret_cast<char16_t*>(text.data()));
    text.resize(qsizetype(length.units)); // keeps the block: the spare room is only cut off
    return text;
}

} // namespace qelt::ValidUTF8
