/*
 * Turns a capture width into a downscale factor: 1280 gives 4, 480 gives 1.5.
 */
#include "CallPorts/CallTiming.h"

#include <cmath>

namespace qelt {

double CallVideoLimits::scaleDown(std::optional<double> width)
{
    if (!width || !std::isfinite(*width) || *width <= groupWidth)
        return 2.0;
    return *width / groupWidth;
}

} // namespace qelt
