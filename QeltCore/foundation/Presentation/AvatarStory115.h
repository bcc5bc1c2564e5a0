#pragma once
// The story ring of a person's avatar and the geometry of its sparkles.

#include <QtCore/QPointF>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qelt {

// none: no live status; unseen: at least one live status not seen yet; viewed: all seen.
enum class AvatarStoryState115 { none, unseen, viewed };

namespace AvatarStorySparkles115 {

// The three sparkles of an avatar, relative to its centre. Round (square false): at the
// phase and 120° and 240° on from it, one unit outside the frame's ellipse. Square with
// soft corners: one unit outside three of its edges, swaying along them by up to 8% of
// the shorter side with the phase. Empty for a frame that is not positive or a phase that
// is not finite.
inline std::vector<QPointF> offsets(double width, double height, bool square, double phase)
{
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height) || !std::isfinite(phase))
        return {};
    std::vector<QPointF> points;
    points.reserve(3);
    if (square) {
        const double m = std::min(width, height) * std::sin(phase);
        points.emplace_back(width / 2 + 1, 0.08 * m);
        points.emplace_back(0.08 * m - width / 4, height / 2 + 1);
        points.emplace_back(0.08 * m + width / 4, -(height / 2 + 1));
        return points;
    }
    for (int k = 0; k < 3; ++k) {
        const double angle = phase + k * 2 * M_PI / 3;
        points.emplace_back(std::cos(angle) * (width / 2 + 1), std::sin(angle) * (height / 2 + 1));
    }
    return points;
}

inline std::vector<QPointF> offsets(double width, double height, double phase)
{
    return offsets(width, height, false, phase);
}

} // namespace AvatarStorySparkles115

} // namespace qelt
