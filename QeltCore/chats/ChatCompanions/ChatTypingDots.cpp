/*
 * Computes a typing dot's height from the phase alone, keeping no state.
 */
#include "ChatCompanions/ChatTypingDots.h"

#include <algorithm>

namespace qelt {

double ChatTypingDots::bump(double phase, int index)
{
    // Dot 1 at phase 0.4 gives x = 0.2, t = 0 and the full lift 1.
    double x = phase - 0.2 * index;
    if (x < 0)
        x += 1;
    if (x > 0.4)
        return 0;
    const double t = x / 0.4 * 2 - 1;
    return std::clamp(1 - t * t, 0.0, 1.0);
}

} // namespace qelt
