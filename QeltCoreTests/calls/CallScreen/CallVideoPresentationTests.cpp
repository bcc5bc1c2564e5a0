/*
 * Checks how call video is fitted and mirrored, and how opaque the dark veil over a chat wallpaper
 * must be for text on it to stay readable. The veil tests use plainOn() to make a grey wallpaper
 * of known brightness. Other wallpapers are then checked by comparing their veil with that of the
 * grey they should count as, so the opacity rule itself is tested on greys alone.
 */
#include "CallScreen/CallVideoPresentation.h"

#include "Appearance/ChatWallpapers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qelt;
using namespace qelt::CallUI;

namespace {

// Just the background changes; the text and link colours stay those of the dark base, so results
// at different levels can be compared.
Palette plainOn(double level)
{
    Palette palette = Palette::base(Palette::Mode::dark);
    palette.background = RGBAColor::make(level, level, level);
    return palette;
}

// The strongest channel stands for the whole colour, so a saturated colour counts as bright as a
// grey of that value.
double brightest(const RGBAColor& color)
{
    return std::max({color.r, color.g, color.b});
}

} // namespace

TEST(CallVideoPresentation, SharedScreenIsWholeAndNeverMirrored)
{
    struct Row {
        bool sharing, mirrored, fullStage, fit, mirror;
    };
    // Sharing forces fit on and mirror off, even when mirroring was asked for. A full stage also
    // turns fit on but leaves mirror as requested.
    const Row rows[] = {
        {true, true, false, true, false},
        {false, true, false, false, true},
        {false, false, true, true, false},
        {false, true, true, true, true},
        {false, false, false, false, false},
    };
    for (const auto& row : rows) {
        const auto presentation = CallVideoPresentation::make(row.sharing, row.mirrored, row.fullStage);
        EXPECT_EQ(presentation.fit, row.fit) << row.sharing << row.mirrored << row.fullStage;
        EXPECT_EQ(presentation.mirror, row.mirror) << row.sharing << row.mirrored << row.fullStage;
    }
}

TEST(CallWallpaperScrim, DarkPlainPassesAtOnceAndBrighterNeedsMore)
{
    const RGBAColor onBlack = Wallpaper::scrim(plainOn(0), ChatWallpaperChoice::plain);
    EXPECT_EQ(onBlack.r, 0);
    // 0.28 is the lowest opacity, kept even on black, where the text would need no veil.
    EXPECT_DOUBLE_EQ(onBlack.a, 0.28);

    double previous = 0;
    // The levels must rise, because each opacity is compared with the one before. Equal values are
    // allowed, since dark levels share the minimum.
    for (double level : {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}) {
        const RGBAColor veil = Wallpaper::scrim(plainOn(level), ChatWallpaperChoice::plain);
        EXPECT_GE(veil.a, previous) << level;
        EXPECT_GE(veil.a, 0.28) << level;
        EXPECT_LT(veil.a, 1) << level;
        // Opacity comes in whole hundredths, so the product with 100 has to be an integer apart
        // from rounding noise.
        EXPECT_NEAR(veil.a * 100, std::round(veil.a * 100), 1e-9) << level;
        // The veil really keeps white text readable over that wallpaper.
        const RGBAColor backdrop = veil.blended(RGBAColor::make(level, level, level));
        EXPECT_GE(RGBAColor::white().contrastRatio(backdrop), 4.5) << level;
        previous = veil.a;
    }
    EXPECT_GT(Wallpaper::scrim(plainOn(1), ChatWallpaperChoice::plain).a, 0.28);
}

TEST(CallWallpaperScrim, SmallestOpacityThatKeepsTheBrokenLinkColourReadable)
{
    // Worked out by hand from the contrast rules; on these greys the red of a broken
    // link is the last colour to reach its contrast.
    struct Row {
        double level, alpha;
    };
    // Under a black veil, level * (1 - alpha) remains: 0.5 * 0.46, 0.7 * 0.33 and 1.0 * 0.23 all
    // come to about 0.23, the brightest backdrop that still passes. At 0.3 the minimum veil
    // already leaves 0.216, so nothing is added.
    const Row rows[] = {{0.3, 0.28}, {0.5, 0.54}, {0.7, 0.67}, {1.0, 0.77}};
    for (const auto& row : rows)
        EXPECT_NEAR(Wallpaper::scrim(plainOn(row.level), ChatWallpaperChoice::plain).a, row.alpha, 1e-9)
            << row.level;
}

TEST(CallWallpaperScrim, EachWallpaperIsEstimatedFromItsOwnColours)
{
    // The landscape gets the veil of a fully white wallpaper in both modes, so the palette's
    // background does not matter for it.
    const RGBAColor white = Wallpaper::scrim(plainOn(1), ChatWallpaperChoice::plain);
    for (auto mode : {Palette::Mode::light, Palette::Mode::dark})
        EXPECT_EQ(Wallpaper::scrim(Palette::base(mode), ChatWallpaperChoice::autumnLandscape), white);

    // The admin wallpaper is never taken darker than 0.3.
    Palette black = plainOn(0);
    // The surface is blackened along with the background, so neither colour can lift the estimate
    // above its lower limit.
    black.surface = RGBAColor::black();
    EXPECT_EQ(Wallpaper::scrim(black, ChatWallpaperChoice::admin),
              Wallpaper::scrim(plainOn(0.3), ChatWallpaperChoice::plain));

    // The theme wallpaper counts its brighter end and its ink, weighted by the mode.
    for (auto mode : {Palette::Mode::light, Palette::Mode::dark}) {
        const Palette palette = Palette::base(mode);
        const ChatWallpaperStyle style = ChatWallpapers::style(palette);
        const double wall = std::max(brightest(style.top), brightest(style.bottom));
        const double weight = mode == Palette::Mode::dark ? 0.3136 : 0.3625;
        // The ink is mixed over the wall by its weight: in dark mode, ink 1 on a wall of 0.5 gives
        // 0.3136 + 0.5 * 0.6864, about 0.657. Taking the largest value means dark ink cannot pull
        // the estimate below the wall or the background.
        const double level = std::clamp(
            std::max({wall, brightest(style.ink) * weight + wall * (1 - weight), brightest(palette.background)}), 0.0,
            1.0);
        EXPECT_EQ(Wallpaper::scrim(palette, ChatWallpaperChoice::theme),
                  Wallpaper::scrim(plainOn(level), ChatWallpaperChoice::plain));
    }
}
