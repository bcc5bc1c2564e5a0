#include "ScreenBroadcast/BroadcastBase64.h"

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>




namespace qelt {

namespace {

// Value of each byte as a Base64 letter; 0x80 marks everything else.
constexpr std::array<quint8, 256> kValues = [] {
    std::array<quint8, 256> t{};
    t.fill(0x80);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (quint8 i = 0; i < 64; ++i)
        t[size_t(quint8(letters[i]))] = i;
    return t;
}();

qsizetype blocksPlain(const char* in, qsizetype size, char* out)
{
    const auto* p = reinterpret_cast<const quint8*>(in);
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        const quint32 a = kValues[p[i]], b = kValues[p[i + 1]], c = kValues[p[i + 2]], d = kValues[p[i + 3]];
        if ((a | b | c | d) & 0x80)
            break;
        const quint32 v = (a << 18) | (b << 12) | (c << 6) | d;
        out[0] = char(v >> 16);
        out[1] = char(v >> 8);
        out[2] = char(v);
        out += 3;
    }
    return i;
}

// Both wide forms pack the same way: pairs of letters into 12 bits with one multiply-add
// of bytes, pairs of those into 24 bits with one of words, each group then little-endian
// in its 32-bit lane.
constexpr int kPairs = 0x01400140; // a * 64 + b
constexpr int kQuads = 0x00011000; // ab * 4096 + cd

// Sixty-four letters a step: the first 128 values of the table looked up in one
// two-register permute.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) qsizetype blocksVBMI(const char* in, qsizetype size, char* out)
{
    // Output byte j is byte 2 - j % 3 of lane j / 3.
    static constexpr std::array<quint8, 64> order = [] {
        std::array<quint8, 64> o{};
        for (int j = 0; j < 48; ++j)
            o[size_t(j)] = quint8(4 * (j / 3) + 2 - j % 3);
        return o;
    }();
    const __m512i low = _mm512_loadu_si512(kValues.data());
    const __m512i high = _mm512_loadu_si512(kValues.data() + 64);
    const __m512i pairs = _mm512_set1_epi32(kPairs);
    const __m512i quads = _mm512_set1_epi32(kQuads);
    const __m512i gather = _mm512_loadu_si512(order.data());
    qsizetype i = 0;
    // Runs of steps are checked together, and store whole registers (the next step
    // writes over the sixteen bytes too many); where a run finds something that is no
    // letter, the checked steps below find the group. The text two kibibytes ahead is
    // asked for early: it mostly comes from memory, and the steps outrun it.
    constexpr int steps = 32;
    constexpr qsizetype run = steps * 64;
    for (; i + run + 64 <= size; i += run, out += steps * 48) {
        __m512i foreign = _mm512_setzero_si512();
#pragma GCC unroll 32
        for (int k = 0; k < steps; ++k) {
            const char* at = in + i + 64 * k;
            _mm_prefetch(at + 2048, _MM_HINT_T0);
            const __m512i text = _mm512_loadu_si512(at);
            const __m512i values = _mm512_permutex2var_epi8(low, text, high);
            foreign = _mm512_ternarylogic_epi64(foreign, values, text, 0xFE); // a | b | c
            const __m512i packed = _mm512_madd_epi16(_mm512_maddubs_epi16(values, pairs), quads);
            _mm512_storeu_si512(out + 48 * k, _mm512_maskz_permutexvar_epi8(~__mmask64(0), gather, packed));
        }
        if (_mm512_movepi8_mask(foreign))
            break;
    }
    for (; i + 64 <= size; i += 64) {
        const __m512i text = _mm512_loadu_si512(in + i);
        const __m512i values = _mm512_permutex2var_epi8(low, text, high);
        // A byte of 0x80 or above, or one that is no letter.
        if (_mm512_movepi8_mask(_mm512_or_si512(values, text)))
            break;
        const __m512i packed = _mm512_madd_epi16(_mm512_maddubs_epi16(values, pairs), quads);
        constexpr __mmask64 bytes = 0x0000FFFFFFFFFFFFULL;
        _mm512_mask_storeu_epi8(out, bytes, _mm512_maskz_permutexvar_epi8(bytes, gather, packed));
        out += 48;
    }
    return i + blocksPlain(in + i, size - i, out);
}

// Thirty-two letters a step: letters are told by their two halves (a byte is a letter
// when no class bit is set in both the table of its low half and that of its high
// half), and turned into values by an offset chosen by the high half ('/' apart).
__attribute__((target("avx2"))) qsizetype blocksAVX2(const char* in, qsizetype size, char* out)
{
    // Class bits: 0x01 no letter has this high half; 0x02 high half 2 ("+", "/");
    // 0x04 digits; 0x08 high half 4 or 6 (all but "@", "`"); 0x10 high half 5 or 7 (up to "Z", "z").
    const __m256i lowClass = _mm256_setr_epi8(0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x07, 0x15,
                                              0x17, 0x17, 0x17, 0x15, 0x0B, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03,
                                              0x03, 0x03, 0x07, 0x15, 0x17, 0x17, 0x17, 0x15);
    const __m256i highClass = _mm256_setr_epi8(0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10, 0x01, 0x01, 0x01, 0x01,
                                               0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x08, 0x10,
                                               0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01);
    const __m256i offsets = _mm256_setr_epi8(0, 0, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 4,
                                             -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i halves = _mm256_set1_epi8(0x0F);
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i slashFix = _mm256_set1_epi8(16 - 19);
    const __m256i pairs = _mm256_set1_epi32(kPairs);
    const __m256i quads = _mm256_set1_epi32(kQuads);
    const __m256i inLane = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                            10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    qsizetype i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), halves);
        const __m256i low = _mm256_and_si256(text, halves);
        const __m256i bad = _mm256_and_si256(_mm256_shuffle_epi8(lowClass, low), _mm256_shuffle_epi8(highClass, high));
        if (!_mm256_testz_si256(bad, bad))
            break;
        const __m256i shift = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, high),
                                              _mm256_and_si256(_mm256_cmpeq_epi8(text, slash), slashFix));
        const __m256i values = _mm256_add_epi8(text, shift);
        const __m256i packed = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pairs), quads);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(packed, inLane), lanes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(bytes, 1));
        out += 24;
    }
    return i + blocksPlain(in + i, size - i, out);
}

bool hasVBMI()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
        && __builtin_cpu_supports("avx512vbmi");
}

bool hasAVX2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace

std::optional<QByteArray> BroadcastBase64::decodeStrict(QStringView text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    if (size == 0)
        return QByteArray();
    const char16_t* in = text.utf16();
    const int padding = in[size - 1] == u'=' ? (in[size - 2] == u'=' ? 2 : 1) : 0;
    QByteArray out((size / 4) * 3 - padding, Qt::Uninitialized);
    char* to = out.data();
    const qsizetype whole = size - (padding ? 4 : 0);
    const auto value = [](char16_t c) -> quint32 { return c < 256 ? kValues[c] : 0x80; };
    for (qsizetype i = 0; i < whole; i += 4) {
        const quint32 a = value(in[i]), b = value(in[i + 1]), c = value(in[i + 2]), d = value(in[i + 3]);
        if ((a | b | c | d) & 0x80)
            return std::nullopt;
        const quint32 v = (a << 18) | (b << 12) | (c << 6) | d;
        to[0] = char(v >> 16);
        to[1] = char(v >> 8);
        to[2] = char(v);
        to += 3;
    }
    if (padding) {
        const qsizetype i = whole;
        const quint32 a = value(in[i]), b = value(in[i + 1]);
        const quint32 c = padding == 1 ? value(in[i + 2]) : 0;
        if ((a | b | c) & 0x80)
            return std::nullopt;
        const quint32 v = (a << 18) | (b << 12) | (c << 6);
        to[0] = char(v >> 16);
        if (padding == 1)
            to[1] = char(v >> 8);
    }
    return out;
}

qsizetype BroadcastBase64::decodeBlocks(const char* in, qsizetype size, char* out)
{
    static const Blocks best = hasVBMI() ? blocksVBMI : hasAVX2() ? blocksAVX2 : blocksPlain;
    return best(in, size, out);
}

std::vector<BroadcastBase64::Form> BroadcastBase64::forms()
{
    std::vector<Form> out{{"plain", blocksPlain}};
    if (hasAVX2())
        out.push_back({"avx2", blocksAVX2});
    if (hasVBMI())
        out.push_back({"avx512vbmi", blocksVBMI});
    return out;
}

} // namespace qelt
