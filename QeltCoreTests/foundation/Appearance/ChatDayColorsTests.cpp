#include "Appearance/ChatDayColors.h"

#include <gtest/gtest.h>

namespace qelt {

TEST(ChatDayColors, DarkensTheSurfaceAtLeastAFifthAndKeepsTheLabelReadable)
{
    // A very dark surface is still darkened, by one factor for every channel and never
    // by less than a fifth.
    Palette dark = Palette::darkDefault();
    dark.surface = RGBAColor{0.02, 0.02, 0.03, 0.5};
    const ChatDayColors chip = ChatDayColors::of(dark);
    const double kept = chip.background.r / 0.02;
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 0.8 + 1e-9);
    EXPECT_NEAR(chip.background.b, 0.03 * kept, 1e-9);
    EXPECT_EQ(chip.background.a, 1);

    // A secondary text colour that does not read on the chip gives way to black or white.
    Palette light = Palette::lightDefault();
    light.textSecondary = light.surface;
    const ChatDayColors fallback = ChatDayColors::of(light);
    const RGBAColor white{1, 1, 1, 1}, black{0, 0, 0, 1};
    EXPECT_EQ(fallback.foreground,
              white.contrastRatio(fallback.background) > black.contrastRatio(fallback.background) ? white : black);
    EXPECT_GT(fallback.foreground.contrastRatio(fallback.background), light.surface.contrastRatio(fallback.background));

    // One that reads is kept, made opaque.
    Palette readable = Palette::lightDefault();
    readable.textSecondary = RGBAColor{1, 1, 1, 0.4};
    readable.surface = RGBAColor{0.2, 0.2, 0.2, 1};
    EXPECT_EQ(ChatDayColors::of(readable).foreground, white);
}

} // namespace qelt
