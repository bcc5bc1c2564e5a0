#include "CallPorts/CallTiming.h"

#include <cmath>

namespace qelt {

double CallVideoLimits::scaleDown(std::optional<double> width)
{
    if (!width || !std::isfinite(*width) || *width <= 0)
        return 2.0;
    return *width > groupWidth ? *width / groupWidth : 1.0;
}

} // namespace qelt
