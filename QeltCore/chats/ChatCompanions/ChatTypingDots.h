#pragma once
// The animation of the typing dots.

namespace qelt {

struct ChatTypingDots {
    static constexpr double period = 1.2; // seconds of one cycle

    // The lift of dot `index` (0 first) from 0 to 1 at `phase` (0 up to 1) of the cycle:
    // a parabolic hop over the first 40 % of the dot's own cycle, each dot a fifth of the
    // cycle behind the one before.
    static double bump(double phase, int index);

    ChatTypingDots() = delete;
};

} // namespace qelt
