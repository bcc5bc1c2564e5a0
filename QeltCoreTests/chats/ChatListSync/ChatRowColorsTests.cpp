/*
 * Checks how a chat row's colours are derived from a palette and from the background behind the
 * row. Each test hands a palette to ChatRowColors and compares the result with the sibling rules
 * in ChatAccents and TickColors or with values written out here. Palettes that a test changes are
 * local copies, so the defaults stay as they are for the other tests.
 */
#include "ChatListSync/ChatRowColors.h"

#include "Appearance/ChatAccents.h"
#include "Chats/TickColors.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(ChatRowColors, FromThePaletteAndTheBackground)
{
    for (const Palette* palette : {&Palette::lightDefault(), &Palette::darkDefault()}) {
        const ChatRowColors own = ChatRowColors::of(*palette);
        // Without a background argument the palette's own one is used, so both calls have to
        // agree.
        EXPECT_EQ(own, ChatRowColors::of(*palette, palette->background));
        const ChatAccents accents = ChatAccents::of(*palette);
        EXPECT_EQ(own.accent, accents.unread);
        EXPECT_EQ(own.pinned, accents.pinned);
        EXPECT_EQ(own.read, TickColors::read(*palette, palette->background));
        // No tick colour of its own: the ticks wear the secondary text's colour.
        EXPECT_EQ(own.tick, own.meta);
        // The text colours are held to a contrast of 4.5 and the ring below to 3.0.
        for (const RGBAColor& c : {own.typing, own.alert, own.meta})
            EXPECT_GE(c.contrastRatio(palette->background), 4.5);
        EXPECT_GE(own.ring.contrastRatio(palette->background), 3.0);
    }
}

TEST(ChatRowColors, StartingColoursByMode)
{
    // On a background where every starting colour already reaches its minimum, each
    // comes back as it is, made opaque.
    Palette light = Palette::lightDefault();
    light.background = RGBAColor::black();
    // A tick colour set in the palette replaces the secondary text's colour. Its alpha of 0.3 has
    // to come back as 1.
    light.tick = RGBAColor::make(0.5, 0.9, 0.5, 0.3);
    const ChatRowColors onBlack = ChatRowColors::of(light);
    EXPECT_EQ(onBlack.typing, RGBAColor::fromBytes(29, 170, 97));
    EXPECT_EQ(onBlack.ring, RGBAColor::fromBytes(180, 180, 184));
    EXPECT_EQ(onBlack.tick, RGBAColor::make(0.5, 0.9, 0.5, 1));

    Palette dark = Palette::darkDefault();
    dark.background = RGBAColor::black();
    const ChatRowColors darkOnBlack = ChatRowColors::of(dark);
    EXPECT_EQ(darkOnBlack.typing, RGBAColor::fromBytes(33, 192, 99));
    EXPECT_EQ(darkOnBlack.ring, RGBAColor::fromBytes(138, 138, 142));

    // A wallpaper colour given for the row counts instead of the palette's background.
    const ChatRowColors onWhite = ChatRowColors::of(light, RGBAColor::white());
    // The light palette's background is still black here, so a result equal to onBlack would mean
    // the argument was ignored. On white this green reaches a contrast of only about 3, so toning
    // has to change it.
    EXPECT_EQ(onWhite.typing, ChatRowColors::tone(RGBAColor::fromBytes(29, 170, 97), RGBAColor::white(), 4.5));
    EXPECT_NE(onWhite.typing, onBlack.typing);
    EXPECT_EQ(ChatRowColors::tone(RGBAColor::make(0.3, 0.3, 0.3, 0.5), RGBAColor::white(), 3),
              TickColors::tone(RGBAColor::make(0.3, 0.3, 0.3, 0.5), RGBAColor::white(), 3));
}

TEST(ChatRowColors, SelectedBackground)
{
    Palette palette = Palette::lightDefault();
    EXPECT_EQ(ChatRowColors::background(palette, false), palette.background);
    EXPECT_EQ(ChatRowColors::background(palette, true), palette.background.mixed(palette.primary, 0.16).withAlpha(1));

    palette.background = RGBAColor::make(0.9, 0.9, 0.9, 0.5);
    // An unselected row returns the background untouched, with its alpha of 0.5 kept.
    EXPECT_EQ(ChatRowColors::background(palette, false), palette.background);
    // A fully transparent primary adds nothing, so selection only makes the background opaque.
    palette.primary = RGBAColor::make(0, 0, 1, 0);
    EXPECT_EQ(ChatRowColors::background(palette, true), RGBAColor::make(0.9, 0.9, 0.9, 1));
    // The primary's alpha scales its share in the mix: 0.16 * 0.5 = 0.08.
    palette.primary = RGBAColor::make(0, 0, 1, 0.5);
    EXPECT_EQ(ChatRowColors::background(palette, true), palette.background.mixed(palette.primary, 0.08).withAlpha(1));
}
