#pragma once
// Which animations are small enough to decode, how long each frame shows, how often
// an animation repeats and when animating is allowed at all. Nothing here decodes or
// draws; pure and safe from any thread.

#include <QtCore/QList>
#include <QtCore/QtGlobal>

#include <optional>

namespace qelt {

struct ChatAnimation116 {
    static constexpr qint64 maximumFileBytes = 8'388'608;
    static constexpr qint64 maximumSide = 2048;
    static constexpr qint64 maximumFrames = 120;
    // Decoded frames of one animation together, at four bytes per pixel.
    static constexpr qint64 maximumDecodedBytes = 8'388'608;
    // The application's memory cache of decoded animations.
    static constexpr qint64 maximumCacheBytes = 33'554'432;

    static bool valid(qint64 width, qint64 height, qint64 frames, qint64 bytes);
    // Seconds: 0.1 for a missing, non-finite or too short delay (below 0.02 s), at most 10.
    static double delay(std::optional<double> seconds);
    // Plays from the file's loop count: absent plays once, 0 gives none (endless).
    static std::optional<qint64> repetitions(std::optional<qint64> gifLoopCount);
    // The frame shown at a playback time; after the last play it rests on the last frame.
    static qsizetype frame(double at, const QList<double>& delays, std::optional<qint64> repetitions);
    static bool mayAnimate(bool visible, bool active, bool lowPower, bool reducedMotion, bool thermalSerious);
};

} // namespace qelt
