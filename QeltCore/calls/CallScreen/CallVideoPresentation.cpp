/*
 * Decides how a call's video is framed and picks the black veil over the chat wallpaper. scrim
 * reduces the wallpaper to a single grey through wallpaperLevel, then darkens it step by step
 * until readable accepts the result. The search works from palette colours and the wallpaper
 * choice, not from the pixels of a picture.
 */
#include "CallScreen/CallVideoPresentation.h"

#include "Appearance/ChatWallpapers.h"
#include "CallPorts/CallLinkReport.h"
#include "CallScreen/CallColors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qelt {

CallVideoPresentation CallVideoPresentation::make(bool screenSharing, bool cameraMirrored, bool fullStage)
{
    return {screenSharing || fullStage, cameraMirrored && !screenSharing};
}

namespace CallUI::Wallpaper {

namespace {

double brightest(const RGBAColor& color)
{
    // The strongest channel stands for the whole colour: (0.2, 0.6, 0.4) counts as 0.6, a grey at
    // least as light as the colour itself.
    return std::max({color.r, color.g, color.b});
}

// The brightest grey the wallpaper may show.
double wallpaperLevel(const Palette& palette, ChatWallpaperChoice choice)
{
    const double background = brightest(palette.background);
    switch (choice) {
    case ChatWallpaperChoice::theme: {
        const ChatWallpaperStyle style = ChatWallpapers::style(palette);
        const double wall = std::max(brightest(style.top), brightest(style.bottom));
        const double ink = brightest(style.ink);
        const double weight = palette.isDark() ? 0.3136 : 0.3625;
        return std::max({wall, ink * weight + wall * (1 - weight), background});
    }
    case ChatWallpaperChoice::admin:
        // The middle term mixes the background with 30% white: a background of 0.1 gives 0.7 * 0.1
        // + 0.3 = 0.37.
        return std::max({brightest(palette.surface), 0.7 * background + 0.3, background});
    case ChatWallpaperChoice::plain:
        return background;
    case ChatWallpaperChoice::autumnLandscape:
        return 1;
    }
    return background;
}

bool readable(const RGBAColor& backdrop)
{
    static const std::array<RGBAColor, 3> texts{RGBAColor::white(), RGBAColor::make(1, 1, 1, 0.7),
                                                CallColors::statusError};
    // The translucent white is blended first, because its contrast depends on the backdrop showing
    // through.
    for (const auto& text : texts)
        if (text.blended(backdrop).contrastRatio(backdrop) < 4.5)
            return false;
    for (LinkGrade grade : allCases<LinkGrade>)
        if (RGBAColor::fromARGB(argb(grade)).contrastRatio(backdrop) < 3)
            return false;
    return true;
}

} // namespace

RGBAColor scrim(const Palette& palette, ChatWallpaperChoice choice)
{
    double level = wallpaperLevel(palette, choice);
    // NaN is replaced before the clamp, since std::clamp would let it through.
    level = std::isnan(level) ? 0 : std::clamp(level, 0.0, 1.0);
    const RGBAColor base{level, level, level, 1};
    // Counted in whole steps so that the opacities stay exact hundredths.
    for (int step = 0;; ++step) {
        const double alpha = firstScrim + step * scrimStep;
        // The opacities run 0.28, 0.29 and so on while below 1; if none of them passes, the result
        // is opaque black.
        if (!(alpha < 1))
            break;
        const RGBAColor veil = RGBAColor::black().withAlpha(alpha);
        if (readable(veil.blended(base)))
            return veil;
    }
    return RGBAColor::black();
}

} // namespace CallUI::Wallpaper

} // namespace qelt
