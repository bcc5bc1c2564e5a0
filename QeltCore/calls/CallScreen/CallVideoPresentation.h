#pragma once
// How a video picture sits in its frame, and how dark a veil must lie over the chat
// wallpaper behind an audio call so that the call's texts and link colours stay readable.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"
#include "Settings/ChatWallpaperChoice.h"

namespace qelt {

struct CallVideoPresentation {
    bool fit = false;
    bool mirror = false;

    // A shared screen is always shown whole and never mirrored.
    static CallVideoPresentation make(bool screenSharing, bool cameraMirrored, bool fullStage);
    bool operator==(const CallVideoPresentation&) const = default;
};

namespace CallUI::Wallpaper {

inline constexpr double firstScrim = 0.28;
inline constexpr double scrimStep = 0.01;

// Black with the smallest opacity that keeps the call's texts and link colours readable.
RGBAColor scrim(const Palette& palette, ChatWallpaperChoice choice);

} // namespace CallUI::Wallpaper

} // namespace qelt
