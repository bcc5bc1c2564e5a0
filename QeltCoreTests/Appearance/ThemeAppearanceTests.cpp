/*
 * Checks the rules behind the app's look: text scale, dark schedule, stored forms, pairing of
 * light and dark themes, and the colours and fonts derived from them. The values are built in the
 * tests and passed straight to the functions; the time of day, the time zone and the system's own
 * darkness are arguments, so no result depends on when the tests run. Where a rule has many cases
 * they stand in a table that one loop walks, and the message after a check names the failing row.
 * The theme tests share one small builder, which starts from the default palettes.
 */
#include "Appearance/QeltColors.h"
#include "Appearance/TextScale.h"
#include "Appearance/ThemeAppearance.h"
#include "Appearance/ThemeRules.h"

#include <QtCore/QJsonDocument>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

// The whole string has to be a plain decimal that names a step. "0x1" is refused although a
// C-style number parser would read it as 1, and so is a valid step with a space, tab or line break
// around it. No stored value and an empty one both give no scale.
TEST(TextScale, ReadsOnlyTheFiveStoredSteps)
{
    const struct {
        std::optional<QString> stored;
        std::optional<double> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("1.15"), 1.15},
        {QStringLiteral("0.9"), 0.9},
        {QStringLiteral("1.5"), 1.5},
        {QStringLiteral("1"), 1.0},
        {QStringLiteral("1.2"), std::nullopt},
        {QStringLiteral("0x1"), std::nullopt},
        {QStringLiteral("0X1p0"), std::nullopt},
        {QStringLiteral("big"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral(" 1.15"), std::nullopt},
        {QStringLiteral("1.3 "), std::nullopt},
        {QStringLiteral("1.0\n"), std::nullopt},
        {QStringLiteral("\t0.9"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto scale = TextScale::fromStoredValue(c.stored);
        // An assertion, because the next lines read both optionals: once it holds, a present scale
        // means a present expected value.
        ASSERT_EQ(scale.has_value(), c.expected.has_value()) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        if (scale) {
            // Compared exactly, so the parsed step must be the same double as the literal.
            EXPECT_EQ(scale->value, *c.expected);
        }
    }
}

TEST(TextScale, SnapsToTheNearestStepAndTheLargerOnATie)
{
    // The steps are 0.9, 1.0, 1.15, 1.3 and 1.5. 1.1 lies 0.1 from 1.0 but 0.05 from 1.15, so it
    // goes up. 1.075 is the tie, 0.075 from either neighbour, and takes the larger. Values beyond
    // the ends, 0.5 and 2.0, take the end step.
    const std::pair<double, double> cases[] = {
        {1.2, 1.15}, {1.1, 1.15}, {0.5, 0.9}, {2.0, 1.5}, {1.075, 1.15}, {1.0, 1.0}, {1.45, 1.5}};
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(TextScale::fromNearest(given).value, expected) << given;
    EXPECT_EQ(TextScale{1.15}.storedValue(), QStringLiteral("1.15"));
    EXPECT_EQ(TextScale{1.3}.label(), QStringLiteral("Очень крупный"));
}

TEST(ThemeAppearance, ScheduleIsDarkFromItsStartUntilItsEnd)
{
    // The start is later than the end, so the dark span runs over midnight: 23:30 and 06:59 are
    // both inside it. The start minute is dark and the end minute is already light.
    const Appearance overnight{ThemeMode::schedule, {21, 0}, {7, 0}};
    const Appearance daytime{ThemeMode::schedule, {9, 30}, {17, 0}};
    // Equal times mean a span of no length, never a full day, so it is light at 08:00 as well as
    // at noon.
    const Appearance equal{ThemeMode::schedule, {8, 0}, {8, 0}};
    const struct {
        Appearance appearance;
        DayTime now;
        bool dark;
    } cases[] = {
        {overnight, {23, 30}, true},  {overnight, {6, 59}, true},   {overnight, {7, 0}, false},
        {overnight, {20, 59}, false}, {overnight, {21, 0}, true},   {daytime, {9, 30}, true},
        {daytime, {17, 0}, false},    {daytime, {3, 0}, false},     {equal, {8, 0}, false},
        {equal, {12, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.appearance.isDark(false, c.now), c.dark) << c.now.hour << ":" << c.now.minute;
    // The first argument is the system's own darkness. Only the system mode follows it here: light
    // stays light when it is true, and dark stays dark when it is false.
    EXPECT_TRUE((Appearance{ThemeMode::system}).isDark(true, {12, 0}));
    EXPECT_FALSE((Appearance{ThemeMode::light}).isDark(true, {23, 0}));
    EXPECT_TRUE((Appearance{ThemeMode::dark}).isDark(false, {12, 0}));
}

TEST(ThemeAppearance, NextChangeIsTheEarlierOfTheTwoTimes)
{
    const QTimeZone berlin("Europe/Berlin");
    // Needs the zone from the platform's time zone data; without it the comparisons below would
    // mean nothing, so the test stops.
    ASSERT_TRUE(berlin.isValid());
    const auto at = [&](int y, int mo, int d, int h, int mi, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), berlin);
    };
    const DayTime from{21, 0}, to{7, 0};
    EXPECT_EQ(DarkSchedule::nextChange(at(2026, 6, 1, 12, 0), from, to, berlin), at(2026, 6, 1, 21, 0));
    // The change has to lie strictly after the given moment. At 21:00 sharp that start no longer
    // counts, and the answer is 07:00 the next day.
    EXPECT_EQ(DarkSchedule::nextChange(at(2026, 6, 1, 21, 0), from, to, berlin), at(2026, 6, 2, 7, 0));
    // Seconds count too: at 06:59:30 the change is half a minute away, on the same day.
    EXPECT_EQ(DarkSchedule::nextChange(at(2026, 6, 1, 6, 59, 30), from, to, berlin), at(2026, 6, 1, 7, 0));
    // 02:30 does not exist on the night the clocks go forward: the next day has it.
    EXPECT_EQ(DarkSchedule::nextChange(at(2026, 3, 29, 1, 0), {2, 30}, {12, 0}, berlin), at(2026, 3, 29, 12, 0));
    // Noon itself is excluded, as above, so the next change is 02:30 on the 30th, which exists
    // again.
    EXPECT_EQ(DarkSchedule::nextChange(at(2026, 3, 29, 12, 0), {2, 30}, {12, 0}, berlin), at(2026, 3, 30, 2, 30));
}

TEST(ThemeAppearance, StoredFormsRoundTripAndRefuseDamage)
{
    const Appearance appearance{ThemeMode::schedule, {22, 15}, {6, 45}};
    EXPECT_EQ(Appearance::fromJSON(appearance.toJSON()), appearance);
    // Damage is graded. An unknown mode or text that is not JSON refuses the whole value, while an
    // hour out of range only puts the default start time in its place.
    EXPECT_EQ(Appearance::fromJSON("{\"mode\":\"sepia\"}"), std::nullopt);
    EXPECT_EQ(Appearance::fromJSON("not json"), std::nullopt);
    EXPECT_EQ(Appearance::fromJSON("{\"mode\":\"dark\",\"from\":{\"hour\":25,\"minute\":0}}")->from,
              Appearance::defaultFrom());

    Palette custom = Palette::darkDefault();
    custom.id = QStringLiteral("ocean");
    // Hex keeps 8 bits a channel: values of n/255 round-trip exactly.
    custom.tick = RGBAColor::fromBytes(10, 20, 30, 128 / 255.0);
    // An absent family has to come back absent, not as an empty string.
    custom.family.reset();
    const ThemePair pair{QStringLiteral("ocean-group"), Palette::lightDefault(), custom};
    EXPECT_EQ(ThemePair::fromJSON(pair.toJSON()), pair);
    EXPECT_EQ(Palette::fromJSON(custom.toJSON()), custom);
    // A pair is refused whole when a side is missing or unusable: here the dark side is absent and
    // the light one has no content.
    EXPECT_EQ(ThemePair::fromJSON("{\"key\":\"x\",\"light\":{}}"), std::nullopt);
}

TEST(ThemeAppearance, SinglePairTakesTheDefaultOfTheOtherMode)
{
    // The palette given decides which side it fills by its own mode; here it is dark, so the light
    // side is the default.
    EXPECT_EQ(ThemePair::single(Palette::darkDefault()).light, Palette::lightDefault());
    Palette light = Palette::lightDefault();
    light.id = QStringLiteral("sand");
    const ThemePair pair = ThemePair::single(light);
    EXPECT_EQ(pair.light, light);
    EXPECT_EQ(pair.dark, Palette::darkDefault());
}

namespace {
// One id serves as the theme's id and its palette's id, so a test can tell from the palette which
// theme was chosen. Apart from that id, the palette is the default one for its mode.
ServerTheme theme(const char* id, const char* group, Palette::Mode mode, bool isDefault = false)
{
    Palette palette = mode == Palette::Mode::dark ? Palette::darkDefault() : Palette::lightDefault();
    palette.id = QString::fromLatin1(id);
    return ServerTheme{palette.id, palette.id, isDefault, false, QString::fromLatin1(group), palette};
}
} // namespace

TEST(ThemeRules, RestoresTheUsersThemeElseTheDefault)
{
    const QList<ServerTheme> themes{theme("sea", "sea", Palette::Mode::light, true),
                                    theme("sea-night", "sea", Palette::Mode::dark),
                                    theme("rose-night", "rose", Palette::Mode::dark)};
    // The group "rose" has no light theme, so the default light palette fills that side instead of
    // a theme from another group.
    const auto users = ThemePairs::restored(themes, QStringLiteral("rose-night"));
    ASSERT_TRUE(users);
    EXPECT_TRUE(users->chosenIsDark);
    EXPECT_EQ(users->pair.dark.id, QStringLiteral("rose-night"));
    EXPECT_EQ(users->pair.light, Palette::lightDefault());
    // An id that is no longer in the list falls back to the theme marked as default. Its group
    // also has a dark theme, which fills the other side.
    const auto fallback = ThemePairs::restored(themes, QStringLiteral("gone"));
    ASSERT_TRUE(fallback);
    EXPECT_FALSE(fallback->chosenIsDark);
    EXPECT_EQ(fallback->pair.light.id, QStringLiteral("sea"));
    EXPECT_EQ(fallback->pair.dark.id, QStringLiteral("sea-night"));
    // With no user theme and no default in the list there is nothing to restore.
    EXPECT_EQ(ThemePairs::restored({themes[2]}, std::nullopt), std::nullopt);
}

TEST(ThemeRules, AnEventNeedsARestoreOnlyWhenItTouchesThePair)
{
    const ThemePair pair{QStringLiteral("sea"), theme("sea", "sea", Palette::Mode::light).palette.value(),
                         theme("sea-night", "sea", Palette::Mode::dark).palette.value()};
    using K = ThemeEvent::Kind;
    // A created or updated theme matters when it belongs to the pair's group: "sea-dusk" is new,
    // yet could take the dark side. A deletion brings only an id, which is compared with the pair.
    // A change of default matters only to someone with no theme of their own.
    const struct {
        ThemeEvent event;
        std::optional<QString> user;
        bool restore;
    } cases[] = {
        {{K::updated, theme("sea-night", "sea", Palette::Mode::dark), {}}, QStringLiteral("sea"), true},
        {{K::created, theme("sea-dusk", "sea", Palette::Mode::dark), {}}, QStringLiteral("sea"), true},
        {{K::updated, theme("rose", "rose", Palette::Mode::light), {}}, QStringLiteral("sea"), false},
        {{K::deleted, std::nullopt, QStringLiteral("sea")}, QStringLiteral("sea"), true},
        {{K::deleted, std::nullopt, QStringLiteral("rose")}, QStringLiteral("sea"), false},
        {{K::defaultChanged, std::nullopt, {}}, std::nullopt, true},
        {{K::defaultChanged, std::nullopt, {}}, QStringLiteral("sea"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThemeRules::pairNeedsRestore(c.event, pair, c.user), c.restore) << int(c.event.kind);
}

TEST(ThemeRules, RemembersTheSideInForceElseTheLightOne)
{
    const ThemeGroup both{QStringLiteral("sea"), theme("sea", "sea", Palette::Mode::light),
                          theme("sea-night", "sea", Palette::Mode::dark)};
    // The second argument says whether dark is in force. It picks the side only when the group has
    // both; otherwise the one that exists is used, and an empty group gives no id.
    EXPECT_EQ(ThemePairs::themeIdToRemember(both, true), QStringLiteral("sea-night"));
    EXPECT_EQ(ThemePairs::themeIdToRemember(both, false), QStringLiteral("sea"));
    const ThemeGroup lightOnly{QStringLiteral("sea"), both.light, std::nullopt};
    EXPECT_EQ(ThemePairs::themeIdToRemember(lightOnly, true), QStringLiteral("sea"));
    const ThemeGroup darkOnly{QStringLiteral("sea"), std::nullopt, both.dark};
    EXPECT_EQ(ThemePairs::themeIdToRemember(darkOnly, false), QStringLiteral("sea-night"));
    EXPECT_EQ(ThemePairs::themeIdToRemember(ThemeGroup{}, false), std::nullopt);
}

TEST(QeltColors, DerivesTheTranslucentColoursFromThePaletteMode)
{
    const QeltColors light = QeltColors::fromPalette(Palette::lightDefault());
    const QeltColors dark = QeltColors::fromPalette(Palette::darkDefault());
    EXPECT_DOUBLE_EQ(light.selection.a, 0.2);
    EXPECT_DOUBLE_EQ(dark.selection.a, 0.28);
    EXPECT_DOUBLE_EQ(light.divider.a, 0.12);
    EXPECT_DOUBLE_EQ(light.inputBorder.a, 0.3);
    EXPECT_DOUBLE_EQ(light.hover.a, 0.08);
    // Setting the alpha back to 1 gives the palette's secondary text colour exactly, so the
    // divider differs from it in alpha alone.
    EXPECT_EQ(light.divider.withAlpha(1), Palette::lightDefault().textSecondary);
    // Both default palettes must reach this contrast with their background; the next test covers a
    // palette that cannot.
    EXPECT_GE(light.systemTint.contrastRatio(light.background), 4.5);
    EXPECT_GE(dark.systemTint.contrastRatio(dark.background), 4.5);
    EXPECT_EQ(QeltColors::lightDefault(), light);
    EXPECT_NE(light, dark);
}

TEST(QeltColors, SystemTintStopsAfterTwentySteps)
{
    // Both colours are chosen so that the search for contrast cannot succeed and only the step
    // limit ends it.
    Palette palette = Palette::lightDefault();
    palette.background = RGBAColor::black();
    palette.primary = RGBAColor::fromBytes(30, 30, 30);
    // Toward black on a black background: never readable, so twenty tenths.
    const double expected = (30 / 255.0) * std::pow(0.9, 20);
    // Each step keeps nine tenths: 30/255 is about 0.1176, and after twenty steps about 0.0143 is
    // left. The tolerance allows for the rounding of repeated multiplication, not for rounding to
    // whole bytes between steps.
    EXPECT_NEAR(palette.systemTint().r, expected, 1e-12);
}

TEST(TextStyles, ScaleTheBaseSizesAndKeepAGivenWeight)
{
    const TextScale large{1.15};
    // Sizes are multiplied and not rounded: 14 × 1.15 = 16.1 and, below, 10.5 × 1.15 = 12.075.
    EXPECT_DOUBLE_EQ(TextStyles::font(TextStyle::body, large).size, 16.1);
    EXPECT_DOUBLE_EQ(TextStyles::font(TextStyle::caption2, large).size, 12.075);
    EXPECT_DOUBLE_EQ(sizedFont(20, large).size, 23);
    // A style brings its own weight, here semibold, and a weight passed by the caller replaces it.
    EXPECT_EQ(TextStyles::font(TextStyle::headline, TextScale{}).weight, FontWeight::semibold);
    EXPECT_EQ(TextStyles::font(TextStyle::headline, TextScale{}, FontWeight::regular).weight, FontWeight::regular);
    EXPECT_DOUBLE_EQ(TextStyles::font(TextStyle::callout, TextScale{}).size, 13.5);
}
