#pragma once
// The reds of a failed message's status and of a missed call, picked to stay readable
// on the bubble or wallpaper colour they are drawn on.

#include "Appearance/RGBAColor.h"

namespace qelt {

struct ChatStatusColors {
    // The first of #FF5252, #C62828, #8E0000 with a contrast of at least 3.
    static RGBAColor failed(const RGBAColor& background);
    // The first of #FF5252, #C62828, #8E0000, #FF8A80 with a contrast of at least 4.5.
    // When no candidate reaches the minimum, both answer the most contrasting one.
    // Contrast is the WCAG 2.0 ratio of RGBAColor, without alpha.
    static RGBAColor missedCall(const RGBAColor& background);

    ChatStatusColors() = delete;
};

} // namespace qelt
