/*
 * Supplies bars for a voice message without a stored waveform, by hashing the seed and stepping a
 * pseudo-random sequence from that hash.
 */
#include "Media/PlaceholderWaveform.h"

namespace qelt {

quint64 placeholderWaveformHash(const QByteArray& bytes)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would otherwise sign-extend and change the
        // hash.
        h ^= quint64(quint8(c));
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::vector<double> placeholderWaveform(const std::optional<std::vector<double>>& stored, const QString& seed)
{
    if (stored && !stored->empty())
        return *stored;
    quint64 state = placeholderWaveformHash(seed.toUtf8());
    std::vector<double> out;
    out.reserve(placeholderWaveformCount);
    for (int i = 0; i < placeholderWaveformCount; ++i) {
        state += 0x9e3779b97f4a7c15ULL;
        quint64 z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        // Keeps 53 bits, a double's precision, so x stays below 1.
        const double x = double(z >> 11) * 0x1.0p-53;
        out.push_back(x * 0.85 + 0.15);
    }
    return out;
}

} // namespace qelt
