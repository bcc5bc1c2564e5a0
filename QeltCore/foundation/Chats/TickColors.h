#pragma once
// The colours of the delivery ticks of own messages, kept readable on the bubble or row
// they are drawn on.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"

namespace qelt {

struct TickColors {
    // The contrast ratio tick colours must reach against their background.
    static constexpr double minContrast = 3.0;
    static inline const RGBAColor readLight{0.0675, 0.51375, 0.8325, 1};
    static inline const RGBAColor readDark{0.334, 0.691, 0.946, 1};

    // Sent and delivered ticks: the palette's own tick colour toned to the minimum, else
    // the caller's fallback as it is.
    static RGBAColor tick(const Palette& palette, const RGBAColor& background, const RGBAColor& fallback);
    // Read ticks: a clear sky blue whatever the theme says, light enough on dark themes.
    static RGBAColor read(const Palette& palette, const RGBAColor& background);
    // The opaque colour nearest to the given one that reaches the minimum contrast.
    static RGBAColor tone(const RGBAColor& color, const RGBAColor& background, double minimum);

    TickColors() = delete;
};

} // namespace qelt
