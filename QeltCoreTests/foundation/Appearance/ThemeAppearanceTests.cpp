/*
 * Checks the value rules behind text size, time of day, theme mode, the dark schedule, palette
 * colours and fonts by calling the types with literal inputs. Many tests walk a table of input and
 * expected result and print the input on a mismatch, so a new rule is usually one more row. Stored
 * text goes in through parsers that answer none for what they refuse, while the snapping and
 * clamping factories turn out-of-range numbers into a legal value. The tests share no state apart
 * from the small JSON helper, so they can run in any order.
 */
#include "Appearance/QeltColors.h"
#include "Appearance/TextScale.h"
#include "Appearance/ThemeAppearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;

namespace {
// QByteArray copies up to the terminating zero, so a literal with a zero byte inside would be cut
// there.
JSONValue json(const char* text) { return JSONValue::fromData(QByteArray(text)); }
} // namespace

TEST(TextScale, ReadsTheFiveStepsFromTheirStoredText)
{
    // Parsing is lenient about spelling and strict about value. Blanks around the number, a plus
    // sign, trailing zeros and an exponent pass, so "115e-2" reads as 1.15. A comma, a hex float
    // or a unit does not. "1.2" is a valid number but no step, so it gives none instead of the
    // nearest step.
    const struct {
        std::optional<QString> stored;
        std::optional<double> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral("1.15"), 1.15},
        {QStringLiteral(" 1.15 "), 1.15},
        {QStringLiteral("1.150"), 1.15},
        {QStringLiteral("+1.15"), 1.15},
        {QStringLiteral("115e-2"), 1.15},
        {QStringLiteral("\t1.3\n"), 1.3},
        {QStringLiteral("0.9"), 0.9},
        {QStringLiteral("1"), 1.0},
        {QStringLiteral("1.2"), std::nullopt},
        {QStringLiteral("1,15"), std::nullopt},
        {QStringLiteral("0x1p0"), std::nullopt},
        {QStringLiteral("0X1p0"), std::nullopt},
        {QStringLiteral("1.0pt"), std::nullopt},
        {QStringLiteral("big"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("++1.0"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto scale = TextScale::fromStoredValue(c.stored);
        // An assertion, not an expectation: leaving here keeps the line below from reading an
        // empty expected value.
        ASSERT_EQ(scale.has_value(), c.expected.has_value()) << c.stored.value_or(QStringLiteral("<none>")).toStdString();
        if (scale) {
            EXPECT_EQ(scale->value, *c.expected);
        }
    }
    // Every step has to survive being stored and read back, or a saved choice would be lost at the
    // next start.
    for (const TextScale& step : TextScale::all())
        EXPECT_EQ(TextScale::fromStoredValue(step.storedValue()), step);
}

TEST(TextScale, SnapsToTheNearestStepAndTheLargerOnATie)
{
    // The steps are 0.9, 1.0, 1.15, 1.3 and 1.5. 1.075 lies halfway between 1.0 and 1.15 and goes
    // up; 1.2 is 0.05 from 1.15 but 0.1 from 1.3 and goes down. Minus infinity is equally far from
    // every step, so the tie rule gives the largest one, and NaN is expected to end there too.
    const std::pair<double, double> cases[] = {
        {0.0, 0.9}, {-5, 0.9}, {0.94, 0.9}, {1.075, 1.15}, {1.1, 1.15}, {1.2, 1.15}, {1.45, 1.5}, {7, 1.5},
        {std::numeric_limits<double>::quiet_NaN(), 1.5}, {-std::numeric_limits<double>::infinity(), 1.5}, {1.0, 1.0}};
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(TextScale::fromNearest(given).value, expected) << given;
}

TEST(TextScale, IndexLabelAndStoredTextOfEveryValue)
{
    // An index outside 0 to 4 is clamped to the nearer end, not refused.
    EXPECT_EQ(TextScale::fromIndex(-3).value, 0.9);
    EXPECT_EQ(TextScale::fromIndex(2).value, 1.15);
    EXPECT_EQ(TextScale::fromIndex(99).value, 1.5);
    EXPECT_EQ(TextScale{1.3}.index(), 3);
    EXPECT_EQ(TextScale{1.3}.label(), QStringLiteral("Очень крупный"));
    // A value that is no step shows and stores as the normal step.
    const TextScale odd{1.2};
    // The fallback is a fixed step, not the nearest one: 1.2 becomes index 1 here, whereas
    // fromNearest(1.2) gives 1.15. A caller who wants the nearest step has to snap first.
    EXPECT_EQ(odd.index(), 1);
    EXPECT_EQ(odd.label(), QStringLiteral("Обычный"));
    EXPECT_EQ(odd.storedValue(), QStringLiteral("1.0"));
    EXPECT_EQ(TextScale::labels().size(), 5);
}

TEST(DayTime, ClampsParsesAndFormats)
{
    // Hour and minute are clamped separately and nothing carries over: 5:75 becomes 5:59, not
    // 6:15.
    EXPECT_EQ(DayTime::make(25, -3), (DayTime{23, 0}));
    EXPECT_EQ(DayTime::make(5, 75), (DayTime{5, 59}));
    EXPECT_EQ((DayTime{7, 5}).text(), QStringLiteral("07:05"));
    EXPECT_EQ((DayTime{0, 0}).text(), QStringLiteral("00:00"));
    // The hour is compared before the minute, so 6:59 comes before 7:00 although its minute is
    // larger.
    EXPECT_LT((DayTime{6, 59}), (DayTime{7, 0}));
    // Leading zeros of whatever length, a plus sign and blanks in front are accepted; the number
    // counts, not its width.
    for (const char* text : {" 7:05 ", "7:5", "+7:05", "07:05", "\t7:05", "0000007:000005"})
        EXPECT_EQ(DayTime::parse(QString::fromUtf8(text)), (DayTime{7, 5})) << text;
    // Parsing refuses what make() would clamp, so "24:00" gives none and not 23:00. Blanks around
    // the colon, a third part and a trailing newline are refused as well, and the zeros in
    // "7:0000060" do not hide that the minute is 60.
    for (const char* text : {"07:60", "24:00", "7:", ":30", "7::30", "07:30:00", "07 : 30", "", "7", "a:b", "7:05\n", "0000024:00", "7:0000060"})
        EXPECT_EQ(DayTime::parse(QString::fromUtf8(text)), std::nullopt) << text;
    EXPECT_EQ(DayTime::parse(std::nullopt), std::nullopt);
}

TEST(ThemeMode, RawValuesAndTitles)
{
    // Raw values match exactly: unlike the text scale and the time, neither letter case nor a
    // leading blank is forgiven.
    EXPECT_EQ(fromRawValue<ThemeMode>(u"schedule"), ThemeMode::schedule);
    EXPECT_EQ(fromRawValue<ThemeMode>(u"Dark"), std::nullopt);
    EXPECT_EQ(fromRawValue<ThemeMode>(u" dark"), std::nullopt);
    EXPECT_EQ(title(ThemeMode::dark), QStringLiteral("Всегда тёмная"));
    EXPECT_EQ(shortTitle(ThemeMode::dark), QStringLiteral("Тёмная"));
    EXPECT_EQ(title(ThemeMode::system), QStringLiteral("Как в компьютере"));
    EXPECT_EQ(shortTitle(ThemeMode::system), QStringLiteral("Как в компьютере"));
}

TEST(ThemeAppearance, ScheduleIsDarkFromItsStartUntilItsEnd)
{
    // The start is later than the end, so this range runs across midnight.
    const Appearance overnight{ThemeMode::schedule, {21, 0}, {7, 0}};
    const Appearance daytime{ThemeMode::schedule, {9, 0}, {17, 0}};
    // Equal ends make an empty range, not a whole day.
    const Appearance equal{ThemeMode::schedule, {8, 0}, {8, 0}};
    // The rows sit on both sides of each border, because the range includes its start and excludes
    // its end: 21:00 is already dark and 07:00 is light again.
    const struct {
        Appearance appearance;
        DayTime now;
        bool dark;
    } cases[] = {
        {overnight, {20, 59}, false}, {overnight, {21, 0}, true}, {overnight, {0, 0}, true},
        {overnight, {6, 59}, true},   {overnight, {7, 0}, false}, {daytime, {8, 59}, false},
        {daytime, {9, 0}, true},      {daytime, {16, 59}, true},  {daytime, {17, 0}, false},
    };
    for (const auto& c : cases) {
        // The first argument is the system's own setting. A schedule ignores it, so false here
        // must not keep the dark hours from being dark.
        EXPECT_EQ(c.appearance.isDark(false, c.now), c.dark) << c.now.text().toStdString();
        EXPECT_EQ(DarkSchedule::isDark(c.now, c.appearance.from, c.appearance.to), c.dark);
    }
    // Walks the 1440 minutes of a day, minute 125 being 2:05, and passes true for the system
    // setting to show that it cannot make an empty schedule dark.
    for (int minute = 0; minute < 24 * 60; ++minute)
        ASSERT_FALSE(equal.isDark(true, DayTime{minute / 60, minute % 60})) << minute;
    // Outside the schedule mode the time has no say: system follows the first argument, light and
    // dark ignore both.
    for (const DayTime now : {DayTime{3, 0}, DayTime{12, 0}, DayTime{23, 59}}) {
        EXPECT_TRUE((Appearance{ThemeMode::system}).isDark(true, now));
        EXPECT_FALSE((Appearance{ThemeMode::system}).isDark(false, now));
        EXPECT_FALSE((Appearance{ThemeMode::light}).isDark(true, now));
        EXPECT_TRUE((Appearance{ThemeMode::dark}).isDark(false, now));
    }
}

TEST(ThemeAppearance, NextChangeIsTheEarlierOfTheTwoTimes)
{
    // A fixed zone with known clock changes keeps the results independent of the machine's own
    // zone. The check below stops the test where the zone data is not installed.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const auto at = [&](int y, int mo, int d, int h, int mi, int s = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), berlin);
    };
    const DayTime from{21, 0}, to{7, 0};
    // The result lies strictly after the given moment: at exactly 21:00 the next change is 07:00
    // tomorrow, not 21:00 itself. Otherwise a timer set from it would fire again at once.
    EXPECT_EQ(DarkSchedule::nextChange(at(2026, 6, 1, 20, 0), from, to, berlin), at(2026, 6, 1, 21, 0));
    EXPECT_EQ(DarkSchedule::nextChange(at(2026, 6, 1, 21, 0), from, to, berlin), at(2026, 6, 2, 7, 0));
    EXPECT_EQ(DarkSchedule::nextChange(at(2026, 6, 1, 23, 0), from, to, berlin), at(2026, 6, 2, 7, 0));
    EXPECT_EQ(DarkSchedule::nextChange(at(2026, 6, 1, 6, 59, 59), from, to, berlin), at(2026, 6, 1, 7, 0));
    // With equal ends a daily change is still reported, although isDark() stays false all day.
    EXPECT_EQ(DarkSchedule::nextChange(at(2026, 6, 1, 9, 0), {8, 0}, {8, 0}, berlin), at(2026, 6, 2, 8, 0));
    // 02:30 does not exist on the night the clocks go forward: the first moment after
    // the gap (03:00) stands for it.
    const QDateTime gap = DarkSchedule::nextChange(at(2025, 3, 30, 1, 0), {2, 30}, {12, 0}, berlin);
    // Berlin is one hour ahead of UTC until the change, so 01:00 UTC is the moment the local clock
    // jumps from 02:00 to 03:00.
    EXPECT_EQ(gap, QDateTime(QDate(2025, 3, 30), QTime(1, 0), Qt::UTC));
    EXPECT_EQ(gap.toTimeZone(berlin).time(), QTime(3, 0));
    EXPECT_EQ(DarkSchedule::nextChange(at(2025, 3, 30, 12, 0), {2, 30}, {12, 0}, berlin), at(2025, 3, 31, 2, 30));
    // 02:30 happens twice when they go back: the first one counts.
    const QDateTime twice = DarkSchedule::nextChange(at(2025, 10, 26, 1, 0), {2, 30}, {12, 0}, berlin);
    // The first 02:30 is still summer time, two hours ahead of UTC, hence 00:30 UTC; the second
    // one would be 01:30 UTC.
    EXPECT_EQ(twice, QDateTime(QDate(2025, 10, 26), QTime(0, 30), Qt::UTC));
}

TEST(ThemeAppearance, JSONHoldsTheTimesAsTexts)
{
    const Appearance appearance{ThemeMode::schedule, {22, 15}, {6, 0}};
    EXPECT_EQ(appearance.json(),
              json(R"({"mode":"schedule","from":"22:15","to":"06:00"})"));
    EXPECT_EQ(Appearance::fromJSON(appearance.json()), appearance);

    // A bad time costs only that field, which falls back to 21:00 or 07:00: "nope" as the start
    // still keeps 06:30 as the end. A missing or unknown mode costs the whole value. An hour of 25
    // in the object form is refused and not clamped to 23.
    const struct {
        const char* text;
        std::optional<Appearance> expected;
    } cases[] = {
        {R"({"mode":"dark"})", Appearance{ThemeMode::dark, {21, 0}, {7, 0}}},
        {R"({"mode":"schedule","from":"nope","to":"06:30"})", Appearance{ThemeMode::schedule, {21, 0}, {6, 30}}},
        {R"({"mode":"schedule","from":2115,"to":null})", Appearance{ThemeMode::schedule, {21, 0}, {7, 0}}},
        // The form earlier versions of this program wrote is still read.
        {R"({"mode":"schedule","from":{"hour":22,"minute":15},"to":{"hour":6,"minute":45}})",
         Appearance{ThemeMode::schedule, {22, 15}, {6, 45}}},
        {R"({"mode":"schedule","from":{"hour":25,"minute":0}})", Appearance{ThemeMode::schedule, {21, 0}, {7, 0}}},
        {R"({"mode":"Dark"})", std::nullopt},
        {R"({"from":"22:00"})", std::nullopt},
        {R"("dark")", std::nullopt},
        {R"({"mode":"sepia"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Appearance::fromJSON(json(c.text)), c.expected) << c.text;
    EXPECT_EQ(Appearance::fromJSON(std::nullopt), std::nullopt);

    // Settings without an appearance entry give none and not a default, so a caller can tell "not
    // set" from a stored choice.
    EXPECT_EQ(Appearance::fromSettings(std::nullopt), std::nullopt);
    EXPECT_EQ(Appearance::fromSettings(JSONObject{{QStringLiteral("other"), 1}}), std::nullopt);
    EXPECT_EQ(Appearance::fromSettings(*json(R"({"appearance":{"mode":"light"}})").object()),
              (Appearance{ThemeMode::light}));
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
    // The divider is the secondary text colour at 12 percent, so setting its alpha back to 1 must
    // return that colour exactly.
    EXPECT_EQ(light.divider.withAlpha(1), Palette::lightDefault().textSecondary);
    EXPECT_GE(light.systemTint.contrastRatio(light.background), 4.5);
    EXPECT_GE(dark.systemTint.contrastRatio(dark.background), 4.5);
    EXPECT_EQ(QeltColors::lightDefault(), light);
    EXPECT_NE(light, dark);
}

TEST(QeltColors, SystemTintStopsAfterTwentySteps)
{
    Palette palette = Palette::lightDefault();
    // Moving the tint toward black cannot raise its contrast against black, so the search for a
    // readable tint would not end without its step limit.
    palette.background = RGBAColor::black();
    palette.primary = RGBAColor::fromBytes(30, 30, 30);
    // Toward black on a black background: never readable, so twenty tenths.
    const double expected = (30 / 255.0) * std::pow(0.9, 20);
    // Twenty repeated multiplications round differently from one pow() call, so the result is
    // compared within a tiny tolerance: about 0.1176 times 0.1216, or 0.0143.
    EXPECT_NEAR(palette.systemTint().r, expected, 1e-12);
}

TEST(TextStyles, ScaleTheBaseSizesAndKeepAGivenWeight)
{
    const TextScale large{1.15};
    // Sizes are multiplied and not rounded to whole points: 14 times 1.15 is 16.1, and 10.5 times
    // 1.15 is 12.075.
    EXPECT_DOUBLE_EQ(TextStyles::font(TextStyle::body, large).size, 16.1);
    EXPECT_DOUBLE_EQ(TextStyles::font(TextStyle::caption2, large).size, 12.075);
    EXPECT_DOUBLE_EQ(sizedFont(20, large).size, 23);
    EXPECT_EQ(TextStyles::font(TextStyle::headline, TextScale{}).weight, FontWeight::semibold);
    // A weight passed in replaces the style's own; without one the headline is semibold.
    EXPECT_EQ(TextStyles::font(TextStyle::headline, TextScale{}, FontWeight::regular).weight, FontWeight::regular);
    EXPECT_DOUBLE_EQ(TextStyles::font(TextStyle::callout, TextScale{}).size, 13.5);
}
