#pragma once
// The accent colours of chat rows and avatars, derived from a palette's primary colour
// so that every theme gets readable marks, with the theme's own overrides still held to
// their contrast.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"

#include <optional>

namespace qelt {

struct ChatAccents {
    RGBAColor unread;
    RGBAColor onUnread;
    RGBAColor pinned;
    RGBAColor avatar; // always opaque
    RGBAColor onAvatar;

    // On the palette's own background when none is given.
    static ChatAccents of(const Palette& palette, const std::optional<RGBAColor>& background = std::nullopt);
    // The hue the accents start from, before any contrast search.
    static RGBAColor base(const Palette& palette);

    friend bool operator==(const ChatAccents&, const ChatAccents&) = default;
};

} // namespace qelt
