#pragma once
// The fake server's demo voice message (a hummed 220 Hz tone of three seconds) and a
// pitch measure for the sound tests.

#include <QtCore/QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qelt::test {

inline QString demoVoiceFile() { return QStringLiteral(QELT_DEMO_VOICE); }

// The fundamental in hertz of `count` samples from `from`: the shortest lag whose
// autocorrelation comes near the best one, between 80 and 600 Hz.
inline double pitchOf(const std::vector<float>& samples, std::size_t from, std::size_t count, int rate)
{
    const int shortest = rate / 600, longest = rate / 80;
    if (from + count + std::size_t(longest) > samples.size())
        return 0;
    std::vector<double> score(std::size_t(longest) + 1, 0);
    double best = 0;
    for (int lag = shortest; lag <= longest; ++lag) {
        double sum = 0, a = 0, b = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            sum += double(samples[i]) * samples[i + std::size_t(lag)];
            a += double(samples[i]) * samples[i];
            b += double(samples[i + std::size_t(lag)]) * samples[i + std::size_t(lag)];
        }
        score[std::size_t(lag)] = a > 0 && b > 0 ? sum / std::sqrt(a * b) : 0;
        best = std::max(best, score[std::size_t(lag)]);
    }
    for (int lag = shortest + 1; lag < longest; ++lag) {
        const double s = score[std::size_t(lag)];
        if (s >= 0.9 * best && s >= score[std::size_t(lag - 1)] && s >= score[std::size_t(lag + 1)])
            return double(rate) / lag;
    }
    return 0;
}

} // namespace qelt::test
