#pragma once
// The colours of the day chips that separate the days of a message feed.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"

namespace qelt {

struct ChatDayColors {
    RGBAColor background;
    RGBAColor foreground;
    // The surface darkened just enough to stand out against surface and primary, and
    // the secondary text colour when it reads on it, else black or white.
    static ChatDayColors of(const Palette& palette);
    friend bool operator==(const ChatDayColors&, const ChatDayColors&) = default;
};

} // namespace qelt
