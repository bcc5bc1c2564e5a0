/*
 * Turns tilt into a layer's scale and offset, sizing the scale for the largest shift so that the
 * layer's edges stay outside the area.
 */
#include "Appearance/WallpaperParallax.h"

#include <algorithm>
#include <cmath>

namespace qelt {

int WallpaperParallax::clamp(int strength) { return std::clamp(strength, 0, maximumStrength); }

WallpaperParallax::Transform WallpaperParallax::transform(double width, double height, int strength, double tiltX,
                                                          double tiltY, double travel)
{
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
        return {};
    if (!std::isfinite(travel) || travel < 0)
        travel = 0;
    const double shift = clamp(strength) * travel / 100;
    // For 400 by 800 at strength 100 and travel 24, the scale is 1 + 52 / 400 = 1.13.
    const double scale = std::max(1.06, 1 + 2 * (2 + shift) / std::min(width, height));
    const auto axis = [&](double tilt) { return std::isfinite(tilt) ? std::clamp(tilt, -1.0, 1.0) * shift : 0.0; };
    return {scale, axis(tiltX), axis(tiltY)};
}

} // namespace qelt
