/*
 * Checks the colour arithmetic from the bottom up: parsing and printing, mixing, blending and HSL
 * conversion first, then the searches that move a colour until it reaches a contrast, and last the
 * chat accents built on them. Two searches recur: toneForContrast heads for black or white, while
 * accentForContrast changes the lightness and falls back to the former when that is not enough.
 * Expected colours are compared exactly where the result is defined to the byte, and within a
 * tolerance where floating-point steps add up.
 */
#include "Appearance/ChatAccents.h"
#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;

namespace {

// Dereferences the parsed result without a check, so pass only text that is known to parse.
RGBAColor hex(const char* text) { return *RGBAColor::fromHex(QString::fromLatin1(text)); }

} // namespace

TEST(RGBAColor, ParsesHexForms)
{
    const RGBAColor emerald = RGBAColor::make(0, 168 / 255.0, 132 / 255.0, 1);
    // Case, surrounding white space and "#" signs anywhere in the text do not matter. Six digits
    // mean an opaque colour.
    for (const char* text : {"#00A884", "00a884", "  #00A884\n", "#00#A8#84"})
        EXPECT_EQ(RGBAColor::fromHex(QString::fromLatin1(text)), emerald) << text;

    // With eight digits the alpha comes first: 80 is 128 / 255, and FF0000 is red.
    EXPECT_EQ(hex("80FF0000"), RGBAColor::make(1, 0, 0, 128 / 255.0));
    EXPECT_EQ(hex("80FF0000").hexString(), u"#80FF0000");
    // Three digits are a number, not shorthand.
    EXPECT_EQ(hex("#FFF"), RGBAColor::make(0, 15 / 255.0, 1, 0));
    // Leading zeros add nothing to the number, so sixteen digits are fine as long as the value
    // fits in 32 bits: this one is FF00A884. Sixteen F digits do not fit and are refused below.
    EXPECT_EQ(hex("00000000FF00A884"), emerald);
    for (const char* text : {"", "#", " # ", "GG0000", "FFFFFFFFFFFFFFFF"})
        EXPECT_FALSE(RGBAColor::fromHex(QString::fromLatin1(text))) << text;

    EXPECT_EQ(emerald.hexString(), u"#00A884");
    // Alpha is printed only when the colour is not opaque; 0.5 * 255 = 127.5 rounds to 128, which
    // is 80 in hex.
    EXPECT_EQ(emerald.withAlpha(0.5).hexString(), u"#8000A884");
}

TEST(RGBAColor, ClampsAndMixes)
{
    // Each channel is limited to 0...1, and NaN becomes 0 so that it cannot spread through later
    // arithmetic.
    EXPECT_EQ(RGBAColor::make(-1, 2, std::numeric_limits<double>::quiet_NaN(), 3), RGBAColor::make(0, 1, 0, 1));
    // The largest possible ratio: (1 + 0.05) / (0 + 0.05) = 21. Equal colours give the smallest,
    // 1.
    EXPECT_DOUBLE_EQ(RGBAColor::white().contrastRatio(RGBAColor::black()), 21);
    EXPECT_DOUBLE_EQ(hex("#123456").contrastRatio(hex("#123456")), 1);
    // The receiver's alpha stays: a transparent colour mixed with an opaque one stays transparent.
    EXPECT_EQ(RGBAColor::make(0, 0, 0, 0).mixed(RGBAColor::white(), 0.5), RGBAColor::make(0.5, 0.5, 0.5, 0));
    // Extrapolation is clamped.
    EXPECT_EQ(RGBAColor::make(0.5, 0.5, 0.5).mixed(RGBAColor::white(), 3), RGBAColor::white());
}

TEST(RGBAColor, BlendsSourceOver)
{
    const RGBAColor fill = RGBAColor::fromBytes(36, 31, 49);
    const struct {
        RGBAColor top, base, expected;
    } cases[] = {
        // Opaque on top hides the base; transparent on top shows it.
        {hex("#4CC38A"), fill, hex("#4CC38A")},
        {RGBAColor::make(1, 0, 0, 0), fill, fill},
        // A link ring's tint over the circle fill.
        {hex("#E5534B").withAlpha(0.18), fill,
         RGBAColor::make((36 / 255.0) * 0.82 + (229 / 255.0) * 0.18, (31 / 255.0) * 0.82 + (83 / 255.0) * 0.18,
                         (49 / 255.0) * 0.82 + (75 / 255.0) * 0.18)},
        // Two half covers: alpha 0.75, the top weighs twice the base.
        {RGBAColor::make(1, 1, 1, 0.5), RGBAColor::make(0, 0, 0, 0.5), RGBAColor::make(2.0 / 3, 2.0 / 3, 2.0 / 3, 0.75)},
        // Nothing covers anything: transparent black, not a division by zero.
        {RGBAColor::make(1, 1, 1, 0), RGBAColor::make(1, 0.5, 0, 0), RGBAColor::make(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top.hexString().toStdString() + " over " + c.base.hexString().toStdString());
        // The resulting alpha is top + base * (1 - top), and the channels, weighted by their
        // cover, are divided by it. For the two half covers that is 0.5 + 0.5 * 0.5 = 0.75, with a
        // weight of 0.5 / 0.75 = 2/3 for the white top.
        const RGBAColor got = c.top.blended(c.base);
        EXPECT_NEAR(got.r, c.expected.r, 1e-12);
        EXPECT_NEAR(got.g, c.expected.g, 1e-12);
        EXPECT_NEAR(got.b, c.expected.b, 1e-12);
        EXPECT_NEAR(got.a, c.expected.a, 1e-12);
    }
}

TEST(RGBAColor, HSLRoundTrip)
{
    // A grey has no hue or saturation of its own, so both are reported as 0; going back, a
    // saturation of 0 makes the hue irrelevant.
    EXPECT_EQ(rgbToHSL(0.5, 0.5, 0.5), (AccentHSL{0, 0, 0.5}));
    EXPECT_EQ(hslToRGB(123, 0, 0.3), RGBAColor::make(0.3, 0.3, 0.3));
    for (const char* text : {"#5FC596", "#D93A52", "#1D1A26", "#3DFFDB"}) {
        const RGBAColor c = hex(text);
        // Compared as hex text, since the way through HSL is exact to the byte but not to the last
        // bit.
        const AccentHSL hsl = rgbToHSL(c.r, c.g, c.b);
        EXPECT_EQ(hslToRGB(hsl.h, hsl.s, hsl.l).hexString(), c.hexString()) << text;
    }
}

TEST(ContrastTone, Cases)
{
    const RGBAColor grey = RGBAColor::make(0.5, 0.5, 0.5);
    // Already enough: only made opaque.
    EXPECT_EQ(toneForContrast(RGBAColor::make(0, 0, 0, 0.3), RGBAColor::white(), 3.0), RGBAColor::black());

    // A half-transparent black background is judged as mid grey over white.
    const RGBAColor onHalfBlack = toneForContrast(grey, RGBAColor::make(0, 0, 0, 0.5), 3.0);
    // Black at alpha 0.5 over white is 0.5 in each channel, the same colour as grey.
    EXPECT_EQ(onHalfBlack, toneForContrast(grey, grey, 3.0));
    EXPECT_GE(onHalfBlack.contrastRatio(grey), 3.0);

    // Neither pure colour reaches 5 on these greys: the one contrasting more wins.
    EXPECT_EQ(toneForContrast(grey, RGBAColor::make(0.46, 0.46, 0.46), 5.0), RGBAColor::white());
    // The winner flips between the two greys: on 0.46 white has about 4.59 and black 4.58, on 0.47
    // white has about 4.42 and black 4.75.
    EXPECT_EQ(toneForContrast(grey, RGBAColor::make(0.47, 0.47, 0.47), 5.0), RGBAColor::black());

    // On white the search goes toward black, by the smallest move that reaches the minimum.
    const RGBAColor toned = toneForContrast(hex("#C0C0C0"), RGBAColor::white(), 3.0);
    EXPECT_GE(toned.contrastRatio(RGBAColor::white()), 3.0);
    // The upper bound is what proves the move small: going all the way to black would also satisfy
    // the check above, with a ratio of 21.
    EXPECT_LT(toned.contrastRatio(RGBAColor::white()), 3.01);
}

TEST(ContrastTone, AccentKeepsHueAndTakesTheNearerLightness)
{
    const RGBAColor bg = RGBAColor::white();
    // This green already has 4.5 on white, so its tone is kept and only its transparency goes.
    EXPECT_EQ(accentForContrast(hex("#14794A").withAlpha(0.4), bg, 4.5), hex("#14794A"));

    const RGBAColor c = hex("#5FC596");
    const RGBAColor toned = accentForContrast(c, bg, 4.5);
    // The lightness search aims a little past the 4.5 asked for, so that rounding to bytes is less
    // likely to drop the colour below it.
    EXPECT_GE(toned.contrastRatio(bg), 4.55);
    const AccentHSL before = rgbToHSL(c.r, c.g, c.b);
    const AccentHSL after = rgbToHSL(toned.r, toned.g, toned.b);
    EXPECT_NEAR(after.h, before.h, 1e-6);
    EXPECT_NEAR(after.s, before.s, 1e-6);
    // On white, contrast can grow only by darkening, so the lightness has to fall.
    EXPECT_LT(after.l, before.l);

    // No lightness of a grey reaches 21.5 on grey: the tone fallback answers.
    EXPECT_EQ(accentForContrast(RGBAColor::make(0.5, 0.5, 0.5), RGBAColor::make(0.46, 0.46, 0.46), 21),
              toneForContrast(RGBAColor::make(0.5, 0.5, 0.5), RGBAColor::make(0.46, 0.46, 0.46), 21));
}

TEST(ChatAccents, OfTheBuiltInPalettes)
{
    EXPECT_EQ(ChatAccents::base(Palette::lightDefault()).hexString(), u"#1FBD74");
    const ChatAccents light = ChatAccents::of(Palette::lightDefault());
    // On the light background the base accent is too pale: it is darkened for the unread badge,
    // and less so for the pin. On the dark one below, the base serves unchanged for both.
    EXPECT_EQ(light.unread.hexString(), u"#168451");
    EXPECT_EQ(light.onUnread, RGBAColor::white());
    EXPECT_EQ(light.pinned.hexString(), u"#1BA566");
    EXPECT_EQ(light.avatar.hexString(), u"#D2F2E3");
    EXPECT_EQ(light.onAvatar.hexString(), u"#14794A");

    EXPECT_EQ(ChatAccents::base(Palette::darkDefault()).hexString(), u"#3DFFDB");
    const ChatAccents dark = ChatAccents::of(Palette::darkDefault());
    EXPECT_EQ(dark.unread.hexString(), u"#3DFFDB");
    EXPECT_EQ(dark.onUnread.hexString(), u"#1D1A26");
    EXPECT_EQ(dark.pinned.hexString(), u"#3DFFDB");
    EXPECT_EQ(dark.avatar.hexString(), u"#1F645D");
    EXPECT_EQ(dark.onAvatar.hexString(), u"#3DFFDB");

    EXPECT_EQ(ChatAccents::of(Palette::lightDefault(), Palette::lightDefault().background), light);
    // The palette's own accents are those on its own background.
    EXPECT_EQ(Palette::lightDefault().chatAccents(), light);
    EXPECT_EQ(Palette::darkDefault().chatAccents(), dark);
}

TEST(ChatAccents, GreyPrimaryAndOverrides)
{
    Palette palette = Palette::lightDefault();
    // A grey primary has no hue to build on, since rgbToHSL would report 0, which is red. The base
    // takes a hue of 195 instead.
    palette.primary = RGBAColor::make(0.5, 0.5, 0.5);
    const RGBAColor base = ChatAccents::base(palette);
    EXPECT_NEAR(rgbToHSL(base.r, base.g, base.b).h, 195, 1e-6);

    // An avatar background set on the palette replaces the computed one and is made opaque.
    palette.avatarBackground = RGBAColor::make(0.2, 0.4, 0.6, 0.5);
    EXPECT_EQ(ChatAccents::of(palette).avatar, RGBAColor::make(0.2, 0.4, 0.6, 1));
}

TEST(Palette, ContentColor)
{
    EXPECT_EQ(Palette::contentColor(RGBAColor::white()), RGBAColor::fromBytes(58, 53, 80));
    EXPECT_EQ(Palette::contentColor(RGBAColor::black()), RGBAColor::white());
}

TEST(Palette, ReadableMovesTowardTheFarEndInTenths)
{
    // White on white goes toward black until it reads.
    const RGBAColor onWhite = Palette::readable(RGBAColor::white(), RGBAColor::white(), 4.5);
    // Each move takes a tenth of the way to black, so white passes 0.9, 0.81 and so on; 0.9^7,
    // about 0.48, still falls short, and 0.9^8, about 0.43, is the first to reach 4.5.
    EXPECT_GE(onWhite.contrastRatio(RGBAColor::white()), 4.5);
    EXPECT_LT(onWhite.r, 1);
    // Already readable: unchanged, alpha kept.
    EXPECT_EQ(Palette::readable(RGBAColor::make(0, 0, 0, 0.5), RGBAColor::white(), 4.5), RGBAColor::make(0, 0, 0, 0.5));

    // A background of luminance exactly 0.5 moves the colour toward white.
    double low = 0, high = 1;
    // Closes in on the grey whose luminance crosses 0.5. low stays on the darker side throughout,
    // and 200 halvings are more than a double can resolve.
    for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) / 2;
        (RGBAColor::make(mid, mid, mid).luminance() < 0.5 ? low : high) = mid;
    }
    RGBAColor half = RGBAColor::make(low, low, low);
    while (half.luminance() > 0.5)
        half = RGBAColor::make(std::nextafter(half.r, 0.0), half.r, half.r);
    ASSERT_LE(half.luminance(), 0.5);
    // The direction depends on the background's luminance and not on the colour's: this grey is
    // already darker than the background and still has to move up.
    const RGBAColor grey = RGBAColor::make(0.45, 0.45, 0.45);
    EXPECT_GT(Palette::readable(grey, half, 4.5).r, grey.r);

    // Twenty moves at most, then it gives up: grey on grey toward white.
    const RGBAColor given = RGBAColor::make(0.2, 0.2, 0.2);
    // A ratio of 30 cannot be reached, so all twenty moves are made. Each leaves 0.9 of the gap to
    // white: the gap of 0.8 shrinks to 0.8 * 0.9^20, about 0.097, and the channel ends near 0.903.
    EXPECT_NEAR(Palette::readable(given, RGBAColor::make(0.21, 0.21, 0.21), 30).r, 1 - 0.8 * std::pow(0.9, 20), 1e-12);
}

TEST(ContrastTone, AccentKeepsHueAndSaturationOverManyColours)
{
    // The fixed seed makes every run draw the same sequence, so a failure can be repeated.
    // Unsigned arithmetic wraps by definition, and the upper 24 bits divided by 2^24 give a value
    // from 0 up to but not including 1.
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    const RGBAColor backgrounds[] = {RGBAColor::white(), RGBAColor::fromBytes(11, 20, 26), hex("#F8FCFA")};
    for (int i = 0; i < 1000; ++i) {
        // The order in which the three arguments are evaluated is left to the compiler, so a draw
        // may land in another channel elsewhere; the checks below do not depend on it.
        const RGBAColor c = RGBAColor::make(next(), next(), next());
        for (const RGBAColor& bg : backgrounds) {
            const RGBAColor out = accentForContrast(c, bg, 4.5);
            // A colour that already reads must come back untouched. The drawn colours are opaque,
            // so the exact comparison also holds for alpha.
            if (c.contrastRatio(bg) >= 4.5) {
                ASSERT_EQ(out, c);
                continue;
            }
            // The fallback heads for black or white and does not promise to keep hue or
            // saturation, so the checks below do not apply to it.
            if (out == toneForContrast(c, bg, 4.5))
                continue;
            // Otherwise only the lightness moved, and past the margin.
            ASSERT_GE(out.contrastRatio(bg), 4.55) << c.hexString().toStdString();
            const AccentHSL before = rgbToHSL(c.r, c.g, c.b);
            const AccentHSL after = rgbToHSL(out.r, out.g, out.b);
            // Near grey, black or white the channels lie so close together that tiny rounding
            // errors swing hue and saturation widely, so they are compared only away from those
            // ends.
            if (before.s > 0.1 && after.l > 0.05 && after.l < 0.95) {
                ASSERT_NEAR(after.h, before.h, 1.0) << c.hexString().toStdString();
                ASSERT_NEAR(after.s, before.s, 0.02) << c.hexString().toStdString();
            }
        }
    }
}

TEST(RGBAColor, LerpMovesAllFourChannelsWithinBounds)
{
    const RGBAColor from{0, 0.2, 1, 0};
    const RGBAColor to{1, 0.6, 0, 1};
    // Alpha moves along with the colour here, unlike in mixed(), which keeps the receiver's.
    // Green, for example, goes to 0.2 + 0.5 * (0.6 - 0.2) = 0.4.
    const RGBAColor half = RGBAColor::lerp(from, to, 0.5);
    EXPECT_NEAR(half.r, 0.5, 1e-12);
    EXPECT_NEAR(half.g, 0.4, 1e-12);
    EXPECT_NEAR(half.b, 0.5, 1e-12);
    EXPECT_NEAR(half.a, 0.5, 1e-12);
    // The position is limited to 0...1, so values outside give an end colour and do not
    // extrapolate; NaN counts as 0 and gives the start.
    EXPECT_EQ(RGBAColor::lerp(from, to, 7), to);
    EXPECT_EQ(RGBAColor::lerp(from, to, -1), from);
    EXPECT_EQ(RGBAColor::lerp(from, to, std::numeric_limits<double>::quiet_NaN()), from);
}
