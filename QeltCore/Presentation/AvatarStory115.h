#pragma once
// The story ring of a person's avatar and the geometry of its sparkles.

#include <QtCore/QPointF>

#include <array>
#include <cmath>
#include <vector>

namespace qelt {

// none: no live status; unseen: at least one live status not seen yet; viewed: all seen.
enum class AvatarStoryState115 { none, unseen, viewed };

namespace AvatarStorySparkles115 {

// The three sparkles of a round avatar, relative to its centre: at the phase and 120° and
// 240° on from it, just outside the frame's ellipse. Empty for a frame that is not
// positive or a phase that is not finite.
inline std::vector<QPointF> offsets(double width, double height, double phase)
{
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height) || !std::isfinite(phase))
        return {};
    std::vector<QPointF> points;
    points.reserve(3);
    for (int k = 0; k < 3; ++k) {
        const double angle = phase + k * 2 * M_PI / 3;
        points.emplace_back(std::cos(angle) * (width / 2 + 1), std::sin(angle) * (height / 2 + 1));
    }
    return points;
}

} // namespace AvatarStorySparkles115

} // namespace qelt
