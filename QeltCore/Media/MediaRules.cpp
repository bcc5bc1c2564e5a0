/*
 * Decides whether a video is re-encoded by comparing its overall bit rate with the one the
 * re-encoding would give. needsCompression gets the output size first, then the bit rate for that
 * size. The functions keep no state.
 */
#include "Media/MediaRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt::MediaRules {

int shortSide(VideoQuality quality) { return quality == VideoQuality::standard ? 720 : 360; }

double effectiveFPS(std::optional<double> fps)
{
    if (!fps || !std::isfinite(*fps) || *fps <= 0)
        return videoMaxFPS;
    return std::min(*fps, videoMaxFPS);
}

qint64 videoBitrate(qint64 width, qint64 height, std::optional<double> fps)
{
    const double w = width > 0 ? double(width) : 1;
    const double h = height >= 1 ? double(height) : 1;
    const double f = effectiveFPS(fps);
    // 640 by 360 at 30 fps has a quarter of the pixels of 1280 by 720 and gets 500,000. 320 by 180
    // comes to 125,000 and is raised to 300,000.
    const double rate = (f / 30.0) * (h * w * double(videoBitrate720p) / 921'600.0);
    return std::clamp(qint64(rate), videoBitrateMin, videoBitrateMax);
}

std::pair<qint64, qint64> videoOutputSize(qint64 width, qint64 height, int shortSide)
{
    if (width < 1 || height < 1)
        return {std::max<qint64>(width, 0), std::max<qint64>(height, 0)};
    const qint64 m = std::min(width, height);
    const double scale = shortSide < m ? double(shortSide) / double(m) : 1.0;
    const auto even = [scale](qint64 side) {
        // Halving, rounding and doubling gives an even side: 854 by 480 with a short side of 360
        // scales to 640.5 by 360 and becomes 640 by 360.
        return std::max<qint64>(2, 2 * qint64(std::round(double(side) * scale * 0.5)));
    };
    return {even(width), even(height)};
}

qint64 totalBitrate(qint64 sizeBytes, qint64 durationMs)
{
    if (durationMs <= 0)
        return std::numeric_limits<qint64>::max();
    // Worked out in double, since the product could overflow a qint64.
    return qint64(double(sizeBytes) * 8.0 * 1000.0 / double(durationMs));
}

bool needsCompression(const VideoInfo& info, qint64 limitBytes)
{
    if (!info.sizeBytes)
        return false;
    if (*info.sizeBytes > limitBytes)
        return true;
    // Without a frame size or a duration the bit rate cannot be judged, so the file is re-encoded.
    if (info.width <= 0 || info.height <= 0)
        return true;
    if (!info.durationMs || *info.durationMs <= 0)
        return true;
    if (!info.isH264 || std::min(info.width, info.height) > 720 || !info.isMP4)
        return true;
    if (info.fps && std::isfinite(*info.fps) && *info.fps > 31)
        return true;
    const auto [w, h] = videoOutputSize(info.width, info.height, 720);
    // At 1280 by 720 and 30 fps the budget is 2,096,000 * 1.15 = 2,410,400. Ten seconds in
    // 3,000,000 bytes make 2,400,000 and pass.
    const double budget = double(videoBitrate(w, h, info.fps) + videoAudioBitrate) * 1.15;
    return double(totalBitrate(*info.sizeBytes, *info.durationMs)) > budget;
}

} // namespace qelt::MediaRules
