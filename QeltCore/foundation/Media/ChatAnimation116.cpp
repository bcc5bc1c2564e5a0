/*
 * Holds the limits and timing rules for chat animations as pure functions. frame() passes each
 * stored delay through delay(), so callers can hand over raw values, and it takes the play count
 * that repetitions() gives.
 */
#include "Media/ChatAnimation116.h"

#include <algorithm>
#include <cmath>

namespace qelt {

bool ChatAnimation116::valid(qint64 width, qint64 height, qint64 frames, qint64 bytes)
{
    return width >= 1 && width <= maximumSide && height >= 1 && height <= maximumSide && frames >= 1
        && frames <= maximumFrames && bytes >= 1 && bytes <= maximumFileBytes;
}

double ChatAnimation116::delay(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0.02)
        return 0.1;
    return std::min(*seconds, 10.0);
}

std::optional<qint64> ChatAnimation116::repetitions(std::optional<qint64> gifLoopCount)
{
    if (!gifLoopCount)
        return 1;
    if (*gifLoopCount == 0)
        return std::nullopt;
    // The file counts repeats after the first play, so 3 means 4 plays. A negative count plays
    // once.
    return std::clamp<qint64>(*gifLoopCount, 0, 65535) + 1;
}

qsizetype ChatAnimation116::frame(double at, const QList<double>& delays, std::optional<qint64> repetitions)
{
    if (delays.isEmpty() || !std::isfinite(at) || at <= 0)
        return 0;
    double total = 0;
    for (double d : delays)
        total += delay(d);
    const qsizetype last = delays.size() - 1;
    if (repetitions && at >= double(*repetitions) * total)
        return last;
    // Each delay is at least 0.02, so the total is above zero here. With delays 0.1 and 0.2, time
    // 0.45 leaves 0.15, which falls in frame 1.
    double remainder = std::fmod(at, total);
    for (qsizetype index = 0; index < delays.size(); ++index) {
        remainder -= delay(delays[index]);
        if (remainder < 0)
            return index;
    }
    // Reached only if rounding leaves a remainder after the last frame.
    return last;
}

bool ChatAnimation116::mayAnimate(bool visible, bool active, bool lowPower, bool reducedMotion, bool thermalSerious)
{
    return visible && active && !lowPower && !reducedMotion && !thermalSerious;
}

} // namespace qelt
