#pragma once
// The colours of a chat-list row, each pushed until it stays readable on the background
// actually under the row: the palette's own, a wallpaper or the selected row's tint.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"

#include <optional>

namespace qelt {

struct ChatRowColors {
    RGBAColor accent; // unread badge and other accent marks
    RGBAColor pinned;
    RGBAColor typing;
    RGBAColor read; // read ticks
    RGBAColor tick; // sent and delivered ticks
    RGBAColor alert; // a missed call
    RGBAColor meta; // the time and other secondary text
    RGBAColor ring; // the avatar ring

    // On the palette's own background when none is given.
    static ChatRowColors of(const Palette& palette, const std::optional<RGBAColor>& background = std::nullopt);
    static RGBAColor background(const Palette& palette, bool selected);
    static RGBAColor tone(const RGBAColor& color, const RGBAColor& background, double minimum);

    friend bool operator==(const ChatRowColors&, const ChatRowColors&) = default;
};

} // namespace qelt
