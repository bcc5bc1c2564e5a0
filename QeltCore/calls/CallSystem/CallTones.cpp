/*
 * Computes each sound into a zero-filled buffer, so whatever the sine loops skip is silence, and
 * packs samples behind a WAV header. Sample counts are literals worked out for 8000 samples a
 * second, so changing the header's rate or length constants means changing them here too.
 */
#include "CallSystem/CallTones.h"

#include <QtCore/QtEndian>

#include <cmath>
#include <numbers>

namespace qelt {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Rises and falls linearly over the first and last 40 samples of a burst.
double fade(int j, int length)
{
    // Distance to the nearer end: sample 0 gives 0, 20 gives 0.5, and 40 onwards full level.
    const int d = std::min(j, length - 1 - j);
    return d <= 39 ? double(d) / 40 : 1;
}

void putLE32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putLE16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

} // namespace

CallTones::Samples CallTones::ringbackSamples()
{
    Samples out(32000, 0);
    const double w = kTwoPi * ringbackFrequency;
    // One second holds 425 whole cycles, so the tone stops close to zero without a fade.
    for (int i = 0; i < 8000; ++i)
        out[i] = qint16(std::sin(double(i) * w / sampleRate) * 0.9 * 32767);
    return out;
}

CallTones::Samples CallTones::lostBeepSamples()
{
    Samples out(4400, 0);
    constexpr int burst = 1600;
    const double w = kTwoPi * lostBeepFrequency;
    // 1600 samples of beep plus 1200 of gap put the second start at 2800, and its end exactly at
    // 4400.
    for (const int start : {0, 2800})
        for (int j = 0; j < burst; ++j)
            out[start + j] = qint16(std::sin(double(j) * w / sampleRate) * 0.9 * fade(j, burst) * 32767);
    return out;
}

CallTones::Samples CallTones::hangupSamples()
{
    Samples out(2400, 0);
    constexpr int burst = 280;
    // Averaging the sines keeps the sum within ±1, so the conversion to qint16 can't overflow.
    const double weight = 1.0 / double(hangupFrequencies.size());
    for (const int start : {0, 1880}) {
        for (int j = 0; j < burst; ++j) {
            double v = 0;
            for (const double f : hangupFrequencies)
                v += std::sin(f * kTwoPi * double(j) / sampleRate) * weight;
            out[start + j] = qint16(v * hangupAmplitude * fade(j, burst) * 32767);
        }
    }
    return out;
}

QByteArray CallTones::wav(const Samples& samples, double rate)
{
    // The header holds the rate and twice the rate in 32 bits; converting a value out
    // of range to an integer would be undefined.
    constexpr double largestRate = double(0xFFFFFFFFu / 2);
    // Written as a negated comparison so that NaN also becomes 0.
    const quint32 wholeRate = !(rate > 0) ? 0 : rate >= largestRate ? quint32(largestRate) : quint32(rate);
    // Capped so that adding 36 still fits 32 bits; samples past the cap are left out.
    const quint32 dataBytes = quint32(std::min<size_t>(samples.size(), (0xFFFFFFFFu - 36) / 2) * 2);
    QByteArray out;
    out.reserve(44 + qsizetype(dataBytes));
    out.append("RIFF", 4);
    // Counts the bytes after this field: 64000 bytes of ringback data give 64036.
    putLE32(out, dataBytes + 36);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    putLE32(out, 16);
    putLE16(out, 1);
    putLE16(out, 1);
    putLE32(out, wholeRate);
    putLE32(out, wholeRate * 2);
    putLE16(out, 2);
    putLE16(out, 16);
    out.append("data", 4);
    putLE32(out, dataBytes);
    for (size_t i = 0; i < dataBytes / 2; ++i)
        putLE16(out, quint16(samples[i]));
    return out;
}

} // namespace qelt
