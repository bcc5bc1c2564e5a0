/*
 * Checks how tick colours are chosen against a background and how a tick moves from one delivery
 * state to the next. The colour tests recompute the expected value from the shared helpers and
 * also check the contrast that results, so a wrong start colour and a failed search both show. The
 * transition tests feed one TickPresentation065 a sequence of updates; each answer depends on what
 * the earlier ones left behind, so the order of the calls matters.
 */
#include "Appearance/Palette.h"
#include "Chats/TickColors.h"
#include "Chats/TickPresentation065.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(TickColors, TickFallsBackOrTones)
{
    Palette palette = Palette::lightDefault();
    const RGBAColor poor = RGBAColor::make(0.97, 0.97, 0.97, 0.5);
    // No tick colour of its own: the fallback as it is, poor contrast and alpha included.
    EXPECT_EQ(TickColors::tick(palette, RGBAColor::white(), poor), poor);

    palette.tick = RGBAColor::make(0.8, 0.8, 0.8, 0.7);
    const RGBAColor toned = TickColors::tick(palette, RGBAColor::white(), poor);
    EXPECT_EQ(toned.a, 1);
    EXPECT_GE(toned.contrastRatio(RGBAColor::white()), TickColors::minContrast);
    // Ties the two entry points together: a palette tick goes through tone with a target of 3,
    // while the fallback above skips it.
    EXPECT_EQ(toned, TickColors::tone(*palette.tick, RGBAColor::white(), 3.0));
}

TEST(TickColors, ReadIsHeldToSkyBlue)
{
    struct Case {
        Palette palette;
        std::optional<RGBAColor> tickRead;
        RGBAColor background;
        double lightness; // before the contrast search
    };
    // Light rows start at lightness 0.45 and dark rows at 0.64; only then is the contrast search
    // run.
    const Case cases[] = {
        {Palette::lightDefault(), std::nullopt, Palette::lightDefault().background, 0.45},
        {Palette::darkDefault(), std::nullopt, Palette::darkDefault().background, 0.64},
        // A red theme colour is pulled into the blue range, saturated.
        {Palette::lightDefault(), RGBAColor::make(0.9, 0.1, 0.1), RGBAColor::white(), 0.45},
        {Palette::darkDefault(), RGBAColor::make(0.1, 0.2, 0.9), RGBAColor::black(), 0.64},
    };
    for (const Case& c : cases) {
        Palette palette = c.palette;
        palette.tickRead = c.tickRead;
        // Without a theme colour the base is 83, 189, 235. Its hue is about 198, already within
        // 195 to 215, so only its saturation rises, from about 0.79 to 0.85.
        const RGBAColor base = c.tickRead.value_or(RGBAColor::fromBytes(83, 189, 235));
        const AccentHSL hsl = rgbToHSL(base.r, base.g, base.b);
        // Red has hue 0 and is moved to 195; the blue 0.1, 0.2, 0.9 has hue 232.5 and is moved to
        // 215. Both have saturation 0.8, lifted to 0.85.
        const RGBAColor start = hslToRGB(std::clamp(hsl.h, 195.0, 215.0), std::max(hsl.s, 0.85), c.lightness);
        const RGBAColor read = TickColors::read(palette, c.background);
        EXPECT_EQ(read, accentForContrast(start, c.background, 3.0));
        EXPECT_GE(read.contrastRatio(c.background), 3.0);
        const AccentHSL out = rgbToHSL(read.r, read.g, read.b);
        // The search may change lightness but must not push the hue out of the range; the small
        // margin absorbs rounding in the trip through RGB.
        EXPECT_GE(out.h, 195 - 1e-6);
        EXPECT_LE(out.h, 215 + 1e-6);
    }
}

TEST(TickColors, Tone)
{
    // Enough already: made opaque, nothing else.
    const RGBAColor blue = RGBAColor::make(0.0675, 0.51375, 0.8325, 0.4);
    EXPECT_EQ(TickColors::tone(blue, RGBAColor::white(), 3.0), blue.withAlpha(1));
    // Judged on a half-transparent black background as on mid grey.
    const RGBAColor grey = RGBAColor::make(0.5, 0.5, 0.5);
    const RGBAColor light = RGBAColor::make(0.6, 0.6, 0.6);
    // Half-transparent black is laid over white first: 0 × 0.5 + 1 × 0.5 gives the 0.5 of the
    // grey.
    EXPECT_EQ(TickColors::tone(light, RGBAColor::make(0, 0, 0, 0.5), 3.0), TickColors::tone(light, grey, 3.0));
    // Neither black nor white reaches 5 on mid grey: the better of the two.
    EXPECT_EQ(TickColors::tone(light, RGBAColor::make(0.46, 0.46, 0.46), 5.0), RGBAColor::white());
}

TEST(TickPresentation065, Transitions)
{
    const QString m = QStringLiteral("m1");
    TickPresentation065 tick;
    // Nothing has been shown yet, so there is no state to animate from.
    EXPECT_EQ(tick.update(m, ChatDelivery::sent, true, true), TickTransition065::snap);
    EXPECT_EQ(tick.update(m, ChatDelivery::sent, true, true), TickTransition065::unchanged);
    // From a single tick to a double one the shape changes, hence a crossfade; delivered and read
    // are both double, so between them only the colour moves.
    EXPECT_EQ(tick.update(m, ChatDelivery::delivered, true, true), TickTransition065::crossfade);
    EXPECT_EQ(tick.update(m, ChatDelivery::read, true, true), TickTransition065::color);
    EXPECT_EQ(tick.update(m, ChatDelivery::delivered, true, true), TickTransition065::color);
    // The shape changes here too, but the last argument turns animation off.
    EXPECT_EQ(tick.update(m, ChatDelivery::sent, true, false), TickTransition065::snap);
    // Another message jumps.
    EXPECT_EQ(tick.update(QStringLiteral("m2"), ChatDelivery::read, true, true), TickTransition065::snap);

    // Hidden: jump, and the next visible update jumps too.
    EXPECT_EQ(tick.update(QStringLiteral("m2"), ChatDelivery::sent, false, true), TickTransition065::snap);
    EXPECT_FALSE(tick.hasVisibleBaseline);
    EXPECT_EQ(tick.update(QStringLiteral("m2"), ChatDelivery::delivered, true, true), TickTransition065::snap);

    // No delivery leaves no baseline.
    EXPECT_EQ(tick.update(QStringLiteral("m2"), std::nullopt, true, true), TickTransition065::snap);
    EXPECT_FALSE(tick.hasVisibleBaseline);
    EXPECT_EQ(tick.update(QStringLiteral("m2"), ChatDelivery::sent, true, true), TickTransition065::snap);

    // An empty message id is treated like a missing delivery: it jumps and cannot serve as a start
    // for the next animation.
    EXPECT_EQ(tick.update(QString(), ChatDelivery::sent, true, true), TickTransition065::snap);
    EXPECT_FALSE(tick.hasVisibleBaseline);
}

TEST(TickPresentation065, MarkPresentedAndReset)
{
    TickPresentation065 tick;
    tick.update(QStringLiteral("m"), ChatDelivery::sent, false, true);
    // The hidden update still remembered message and state; marking them presented turns them into
    // the baseline, so the next update animates instead of jumping.
    tick.markPresented();
    EXPECT_TRUE(tick.hasVisibleBaseline);
    EXPECT_EQ(tick.update(QStringLiteral("m"), ChatDelivery::delivered, true, true), TickTransition065::crossfade);

    tick.reset();
    EXPECT_EQ(tick.identity, std::nullopt);
    EXPECT_EQ(tick.update(QStringLiteral("m"), ChatDelivery::read, true, true), TickTransition065::snap);

    TickPresentation065 empty;
    // With no remembered message there is nothing to present, so the call must not invent a
    // baseline.
    empty.markPresented();
    EXPECT_FALSE(empty.hasVisibleBaseline);

    for (ChatDelivery d : {ChatDelivery::sending, ChatDelivery::failed, ChatDelivery::sent})
        EXPECT_FALSE(TickPresentation065::doubleTick(d));
    EXPECT_TRUE(TickPresentation065::doubleTick(ChatDelivery::delivered));
    EXPECT_TRUE(TickPresentation065::doubleTick(ChatDelivery::read));
}
