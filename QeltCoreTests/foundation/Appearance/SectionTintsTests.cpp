// The section tints: the first step from the start colour towards the text colour that
// reads on both the page and the card, opaque; the text colour itself when none does.

#include "Appearance/SectionTints.h"

#include <gtest/gtest.h>

namespace qelt::test {
namespace {

// Starts from the light default and sets just the five colours that these cases vary, so the rest
// of the palette is the same in every case.
Palette palette(RGBAColor background, RGBAColor card, RGBAColor text, RGBAColor primary, RGBAColor danger)
{
    Palette p = Palette::lightDefault();
    p.background = background;
    p.card = card;
    p.text = text;
    p.primary = primary;
    p.danger = danger;
    return p;
}

void expectNear(const RGBAColor& got, const RGBAColor& want, const char* name)
{
    EXPECT_NEAR(got.r, want.r, 1e-9) << name;
    EXPECT_NEAR(got.g, want.g, 1e-9) << name;
    EXPECT_NEAR(got.b, want.b, 1e-9) << name;
    EXPECT_NEAR(got.a, want.a, 1e-9) << name;
}

TEST(SectionTints, TheWalkStopsAtTheFirstReadableStepOrFallsBackToTheText)
{
    const RGBAColor white{1, 1, 1, 1};
    // The text colour is see-through on purpose: a tint found by the walk comes out opaque, while
    // the fallback returns this colour with its 0.8 untouched.
    const RGBAColor text{0.1, 0.1, 0.1, 0.8};
    const RGBAColor grey{0.5, 0.5, 0.5, 1};
    struct Case {
        const char* name;
        Palette palette;
        RGBAColor expected;
    };
    // Each step covers 0.05 of the way to the text colour, so the fifth is at 0.25: 0.6 + (0.1 -
    // 0.6) * 0.25 = 0.475. The grey card makes every step fail although the page is white, and the
    // last case shows that the start colour is tried before any step.
    const Case cases[] = {
        {"fifth step on white", palette(white, white, text, {0.2, 0.6, 1.0, 1}, {1, 0, 0, 1}), {0.175, 0.475, 0.775, 1}},
        {"no step on a grey card", palette(white, grey, text, {0.2, 0.6, 1.0, 1}, {1, 0, 0, 1}), text},
        {"readable at once, made opaque", palette(white, white, text, {0.0, 0.2, 0.6, 0.4}, {1, 0, 0, 1}),
         {0.0, 0.2, 0.6, 1}},
    };
    for (const Case& c : cases)
        expectNear(SectionTints::readableSectionTint(c.palette), c.expected, c.name);

    // Step 4 of the first palette falls short: the fifth is the first to pass both.
    const RGBAColor step4 = RGBAColor::make(0.2 + (0.1 - 0.2) * 0.2, 0.6 + (0.1 - 0.6) * 0.2, 1.0 + (0.1 - 1.0) * 0.2);
    EXPECT_LT(step4.contrastRatio(white), SectionTints::minimumContrast);
}

TEST(SectionTints, TheWarningTintStartsFromDangerAndNeverLooksAtPrimary)
{
    const RGBAColor white{1, 1, 1, 1};
    const RGBAColor text{0.1, 0.1, 0.1, 1};
    // A primary that would change must not matter to the warning tint.
    const Palette p = palette(white, white, text, {0.2, 0.6, 1.0, 1}, {0.0, 0.2, 0.6, 1});
    expectNear(SectionTints::tintForContrast(p), {0.0, 0.2, 0.6, 1}, "danger readable at once");
}

TEST(SectionTints, InkOnAFillKeepsThePreferredColourOnlyWhileItReads)
{
    const RGBAColor ink = RGBAColor::fromBytes(58, 53, 80);
    struct Case {
        const char* name;
        RGBAColor fill;
        RGBAColor preferred;
        RGBAColor expected;
    };
    // The preferred colour wins while it reads on the fill; otherwise black or white takes its
    // place. The opaque ink would read on the nearly white fill of the last case, so it is the
    // alpha that turns it down.
    const Case cases[] = {
        {"dark ink on a pale fill", RGBAColor::fromBytes(230, 245, 240), ink, ink},
        {"dark ink on a middle green: black", RGBAColor::fromBytes(0, 168, 132), ink, RGBAColor::black()},
        {"white on a deep blue", RGBAColor::fromBytes(20, 40, 140), RGBAColor::white(), RGBAColor::white()},
        {"dark ink on a deep blue: white", RGBAColor::fromBytes(20, 40, 140), ink, RGBAColor::white()},
        {"a see-through ink is not trusted", RGBAColor::fromBytes(250, 250, 250), ink.withAlpha(0.3),
         RGBAColor::black()},
    };
    for (const Case& c : cases) {
        const RGBAColor got = SectionTints::inkOn(c.fill, c.preferred);
        expectNear(got, c.expected, c.name);
        // The replacement has to meet the same minimum contrast as the preferred colour.
        EXPECT_GE(got.contrastRatio(c.fill), SectionTints::minimumContrast) << c.name;
    }
}

} // namespace
} // namespace qelt::test
