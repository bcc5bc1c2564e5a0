/*
 * Checks a date-time value made of a microsecond count from 1970 and a flag telling UTC from
 * local. The tests follow a value's life: calendar conversion, building from fields in UTC or in a
 * zone, reading fields back, parsing text and JSON, and writing text. Fixed tables pin known
 * instants, while seeded random loops check that conversions undo each other. Zones are passed
 * explicitly where wall time matters, so results do not depend on the machine's own zone. Building
 * and parsing return an empty result when the input is refused or out of range, which is why tests
 * assert on it before dereferencing.
 */
#include "Dates/DartDateTime.h"
#include "Values/JSONValue.h"

#include "DatesTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <unordered_set>

using namespace qelt;
using namespace qelt::testing;
using namespace Qt::StringLiterals;

namespace {

// The limit lies 100,000,000 days from the epoch on either side, 8.64e18 microseconds, which
// leaves some room below the 64-bit maximum of about 9.22e18.
constexpr qint64 maxUs = DartDateTime::maxMicroseconds;

// ---- calendar helpers ----

TEST(DartDateTimeCalendar, EpochDayOfJanuaryFirst)
{
    // The day is that of 1 January of the year, counted from 1970. 1973 gives 3 * 365 + 1 = 1096
    // because 1972 is a leap year; year 0 exists and is a leap year too, so it lies 366 days
    // before year 1.
    struct Case { qint64 year; qint64 day; };
    const Case cases[] = {
        {1970, 0}, {1971, 365}, {1969, -365}, {1973, 1096}, {2000, 10957}, {2001, 11323},
        {1900, -25567}, {1, -719162}, {0, -719528}, {-1, -719893}, {-400, -865625},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DartDateTime::epochDay(c.year), c.day) << c.year;
}

TEST(DartDateTimeCalendar, CivilFieldsOfKnownInstants)
{
    // Fields run from year down to microsecond. Negative instants round down: -1 is the last
    // microsecond of 1969, not a negative fraction of 1970. The final two rows go beyond the
    // allowed range of values, since this conversion has to cover every 64-bit count.
    struct Case { qint64 us; DartDateTime::Fields fields; };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0, 0}},
        {-1, {1969, 12, 31, 23, 59, 59, 999, 999}},
        {seconds(1704438489) + 120'005, {2024, 1, 5, 7, 8, 9, 120, 5}},
        {seconds(951782400), {2000, 2, 29, 0, 0, 0, 0, 0}},
        {seconds(-2203891200) - 1, {1900, 2, 28, 23, 59, 59, 999, 999}},
        {seconds(1709164800), {2024, 2, 29, 0, 0, 0, 0, 0}},
        {seconds(-62135596800), {1, 1, 1, 0, 0, 0, 0, 0}},
        {seconds(-62135596800) - 1, {0, 12, 31, 23, 59, 59, 999, 999}},
        {seconds(-62167219200), {0, 1, 1, 0, 0, 0, 0, 0}},
        {seconds(-62198755200), {-1, 1, 1, 0, 0, 0, 0, 0}},
        {maxUs, {275760, 9, 13, 0, 0, 0, 0, 0}},
        {-maxUs, {-271821, 4, 20, 0, 0, 0, 0, 0}},
        {std::numeric_limits<qint64>::min(), {-290308, 12, 21, 19, 59, 5, 224, 192}},
        {std::numeric_limits<qint64>::max(), {294247, 1, 10, 4, 0, 54, 775, 807}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DartDateTime::civilFields(c.us), c.fields) << c.us;
}

TEST(DartDateTimeCalendar, CivilFieldsAndUtcAreInverse)
{
    // The fixed seed repeats the same instants on each run, so a failure can be reproduced.
    std::mt19937_64 rng(20240105);
    std::uniform_int_distribution<qint64> anyInstant(-maxUs, maxUs);
    for (int i = 0; i < 5000; ++i) {
        const qint64 us = anyInstant(rng);
        const auto f = DartDateTime::civilFields(us);
        // These bounds are needed besides the round trip: utc() carries surplus months and days,
        // so a wrong split such as month 13 of the year before would still convert back to the
        // same instant.
        ASSERT_GE(f.month, 1);
        ASSERT_LE(f.month, 12);
        ASSERT_GE(f.day, 1);
        ASSERT_LE(f.day, 31);
        const auto back = DartDateTime::utc(f.year, f.month, f.day, f.hour, f.minute, f.second,
                                            f.millisecond, f.microsecond);
        ASSERT_TRUE(back) << us;
        ASSERT_EQ(back->microsecondsSinceEpoch, us);
    }
}

// ---- building values ----

TEST(DartDateTimeUtc, CarriesMonthsAndAddsUpSmallerUnits)
{
    // The expected instant is split into whole seconds and extra microseconds. For the negative
    // millisecond that means one second less plus 999,000 microseconds.
    struct Case { qint64 y, mo, d, h, mi, s, ms, us; qint64 expectedSeconds; qint64 extraUs; };
    const Case cases[] = {
        {2024, 1, 5, 7, 8, 9, 120, 5, 1704438489, 120'005},
        {2024, 13, 1, 0, 0, 0, 0, 0, 1735689600, 0},      // month 13: January next year
        {2025, 0, 1, 0, 0, 0, 0, 0, 1733011200, 0},       // month 0: December before
        {2024, -11, 1, 0, 0, 0, 0, 0, 1672531200, 0},     // month -11: January the year before
        {2024, 2, 30, 0, 0, 0, 0, 0, 1709251200, 0},      // 2024-03-01
        {2024, 1, 6, 0, 0, 0, 0, 0, 1704499200, 0},
        {2024, 1, 5, 24, 0, 0, 0, 0, 1704499200, 0},      // hour 24: next midnight
        {2024, 1, 5, 10, 75, 0, 0, 0, 1704453300, 0},     // minute 75
        {2024, 1, 5, 0, 0, 0, -1, 0, 1704412799, 999'000}, // negative millisecond
        {2000, 2, 29, 0, 0, 0, 0, 0, 951782400, 0},
        {1900, 2, 29, 0, 0, 0, 0, 0, -2203891200, 0},     // 1900 is not leap: 1 March
        {2024, 2, 29, 0, 0, 0, 0, 0, 1709164800, 0},
        {0, 1, 1, 0, 0, 0, 0, 0, -62167219200, 0},
        {-1, 1, 1, 0, 0, 0, 0, 0, -62198755200, 0},
        {0, 2, 29, 0, 0, 0, 0, 0, -62167219200 + 59 * 86400, 0}, // year 0 is leap
    };
    // All fields add up to one instant, with months carried into the year first. 10:75 becomes
    // 11:15, or 40,500 seconds after midnight: 1704412800 + 40500 = 1704453300.
    for (const auto& c : cases) {
        const auto v = DartDateTime::utc(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, c.us);
        ASSERT_TRUE(v) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_TRUE(v->isUtc);
        EXPECT_EQ(v->microsecondsSinceEpoch, seconds(c.expectedSeconds) + c.extraUs)
            << c.y << "-" << c.mo << "-" << c.d;
    }
    // Reading the fields back shows the carried date itself: the 29th of a 28-day February comes
    // out as 1 March, not as an error.
    EXPECT_EQ(DartDateTime::utc(1900, 2, 29)->fields(utcZone()),
              (DartDateTime::Fields{1900, 3, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(DartDateTime::utc(2000, 2, 29)->fields(utcZone()),
              (DartDateTime::Fields{2000, 2, 29, 0, 0, 0, 0, 0}));
}

TEST(DartDateTimeUtc, RefusesValuesOutsideTheRangeWithoutOverflow)
{
    // The largest and smallest 64-bit values would overflow a plain sum or product as soon as they
    // are scaled to microseconds, so a refusal here also shows that the range check does not rely
    // on a wrapped result.
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    constexpr qint64 small = std::numeric_limits<qint64>::min();
    // Both limits are themselves valid; the refusals that follow lie a single microsecond beyond
    // them.
    EXPECT_EQ(DartDateTime::utc(275760, 9, 13)->microsecondsSinceEpoch, maxUs);
    EXPECT_EQ(DartDateTime::utc(-271821, 4, 20)->microsecondsSinceEpoch, -maxUs);
    EXPECT_FALSE(DartDateTime::utc(275760, 9, 13, 0, 0, 0, 0, 1));
    EXPECT_FALSE(DartDateTime::utc(-271821, 4, 19, 23, 59, 59, 999, 999));
    EXPECT_FALSE(DartDateTime::utc(275761, 1, 1));
    // Day 1 is the epoch day itself, so day 100,000,001 would land exactly on the limit and this
    // one is a day past it.
    EXPECT_FALSE(DartDateTime::utc(1970, 1, 100'000'002));
    EXPECT_FALSE(DartDateTime::utc(big, 12, 31));
    EXPECT_FALSE(DartDateTime::utc(small, 1, 1));
    EXPECT_FALSE(DartDateTime::utc(2024, big, 1));
    EXPECT_FALSE(DartDateTime::utc(2024, small, 1));
    EXPECT_FALSE(DartDateTime::utc(2024, 1, 1, big, big, big, big, big));
    EXPECT_FALSE(DartDateTime::utc(2024, 1, 1, small, small, small, small, small));
    // Huge fields that cancel out are still one exact sum.
    EXPECT_EQ(DartDateTime::utc(1970, 1, 1, 0, 0, 0, big / 1000, -(big / 1000) * 1000)->microsecondsSinceEpoch, 0);
}

TEST(DartDateTimeLocal, ResolvesWallTimesInTheGivenZone)
{
    struct Case {
        const char* name;
        QTimeZone zone;
        qint64 y, mo, d, h, mi;
        // Where the wall time is skipped or occurs twice, the offset in force before the change
        // applies. Berlin's skipped 02:30 is taken at +01:00 and gives 01:30 UTC; its repeated
        // 02:30 is taken at +02:00 and gives 00:30 UTC.
        qint64 expectedUtcSeconds;
    };
    const Case cases[] = {
        {"utc midnight", utcZone(), 2024, 1, 5, 0, 0, 1704412800},
        {"three hours east", threeHoursEast(), 2024, 1, 5, 0, 0, 1704402000},
        {"moscow", moscow(), 2024, 1, 5, 0, 0, 1704402000},
        {"moscow 2014 overlap takes the earlier +4", moscow(), 2014, 10, 26, 1, 30, 1414272600},
        {"kolkata half hour", kolkata(), 2024, 1, 5, 0, 0, 1704393000},
        {"berlin summer", berlin(), 2024, 7, 1, 12, 0, 1719828000},
        {"berlin gap moves forward", berlin(), 2024, 3, 31, 2, 30, 1711848600},
        {"berlin just after the gap", berlin(), 2024, 3, 31, 3, 0, 1711846800},
        {"berlin overlap takes summer time", berlin(), 2024, 10, 27, 2, 30, 1729989000},
        {"berlin just after the overlap", berlin(), 2024, 10, 27, 3, 0, 1729994400},
        {"adelaide gap", adelaide(), 2024, 10, 6, 2, 30, 1728147600},
        {"adelaide overlap takes daylight time", adelaide(), 2024, 4, 7, 2, 30, 1712419200},
    };
    for (const auto& c : cases) {
        const auto v = DartDateTime::local(c.y, c.mo, c.d, c.h, c.mi, 0, 0, 0, c.zone);
        ASSERT_TRUE(v) << c.name;
        // The flag records how the value was built, not the zone's offset, so even the row in the
        // UTC zone yields a local value.
        EXPECT_FALSE(v->isUtc) << c.name;
        EXPECT_EQ(v->microsecondsSinceEpoch, seconds(c.expectedUtcSeconds)) << c.name;
    }
}

TEST(DartDateTimeLocal, GapTimeReadsBackAsTheShiftedWallTime)
{
    const auto gap = DartDateTime::local(2024, 3, 31, 2, 30, 0, 0, 0, berlin());
    ASSERT_TRUE(gap);
    // 02:30 does not exist that night. Resolved to 01:30 UTC, it falls after the change to +02:00
    // and reads as 03:30, so a skipped wall time does not survive a round trip.
    EXPECT_EQ(gap->fields(berlin()), (DartDateTime::Fields{2024, 3, 31, 3, 30, 0, 0, 0}));
    const auto overlap = DartDateTime::local(2024, 10, 27, 2, 30, 0, 0, 0, berlin());
    ASSERT_TRUE(overlap);
    // The repeated hour reads as 02:30 whichever of its two instants was chosen, so this line
    // alone cannot tell them apart; the table of resolved instants does.
    EXPECT_EQ(overlap->fields(berlin()), (DartDateTime::Fields{2024, 10, 27, 2, 30, 0, 0, 0}));
}

TEST(DartDateTimeLocal, RangeIsCheckedBeforeAndAfterTheOffset)
{
    // The last day in range, read in a zone west of GMT, resolves past the range.
    EXPECT_FALSE(DartDateTime::local(275760, 9, 13, 0, 0, 0, 0, 0, QTimeZone(-5 * 3600)));
    // In a zone east of GMT it resolves inside it.
    const auto east = DartDateTime::local(275760, 9, 13, 0, 0, 0, 0, 0, kolkata());
    ASSERT_TRUE(east);
    // Midnight at +05:30 is 18:30 UTC on the day before, hence 19,800 seconds below the limit.
    EXPECT_EQ(east->microsecondsSinceEpoch, maxUs - seconds(5 * 3600 + 1800));
    // Two days later the offset no longer helps: this wall time is 18:30 UTC on 14 September,
    // still past the limit.
    EXPECT_FALSE(DartDateTime::local(275760, 9, 15, 0, 0, 0, 0, 0, kolkata()));
    EXPECT_FALSE(DartDateTime::local(std::numeric_limits<qint64>::max(), 1, 1, 0, 0, 0, 0, 0, moscow()));
}

TEST(DartDateTimeFields, LocalValuesBreakAtTheZoneOffset)
{
    const qint64 us = seconds(1704438489) + 120'005; // 2024-01-05T07:08:09.120005Z
    // One instant is broken down in several zones. Half-hour offsets change the minutes as well,
    // 07:08 becoming 12:38 in Kolkata, and -10:00 moves the date back to the 4th.
    struct Case { QTimeZone zone; DartDateTime::Fields fields; };
    const Case cases[] = {
        {utcZone(), {2024, 1, 5, 7, 8, 9, 120, 5}},
        {moscow(), {2024, 1, 5, 10, 8, 9, 120, 5}},
        {kolkata(), {2024, 1, 5, 12, 38, 9, 120, 5}},
        {adelaide(), {2024, 1, 5, 17, 38, 9, 120, 5}}, // daylight time, +10:30
        {berlin(), {2024, 1, 5, 8, 8, 9, 120, 5}},
        {QTimeZone(-10 * 3600), {2024, 1, 4, 21, 8, 9, 120, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((DartDateTime{us, false}.fields(c.zone)), c.fields) << c.zone.id().constData();
        // A UTC value ignores the zone.
        EXPECT_EQ((DartDateTime{us, true}.fields(c.zone)), cases[0].fields);
    }
}

TEST(DartDateTimeFields, ExtremeInstantsDoNotOverflow)
{
    // Unlike utc() and local(), fromDate() returns a plain value and takes instants beyond the
    // limits. Code that works on fields or text therefore cannot assume the range has been
    // checked.
    const auto top = DartDateTime::fromDate(Date{std::numeric_limits<qint64>::max()}, false);
    const auto bottom = DartDateTime::fromDate(Date{std::numeric_limits<qint64>::min()}, false);
    // Applying +05:30 to the largest count, or -05:00 to the smallest, would overflow in 64 bits
    // and flip the sign of the year. Loose bounds are enough to notice that.
    EXPECT_GT(top.fields(kolkata()).year, 294000);
    EXPECT_LT(bottom.fields(QTimeZone(-5 * 3600)).year, -290000);
    EXPECT_FALSE(top.toIso8601String(kolkata()).isEmpty());
    EXPECT_FALSE(bottom.toIso8601String(moscow()).isEmpty());
}

// ---- conversions and identity ----

TEST(DartDateTimeValue, PointInTimeConversionKeepsMicroseconds)
{
    const Date d{1704438489'120'005};
    const auto v = DartDateTime::fromDate(d, true);
    EXPECT_EQ(v.microsecondsSinceEpoch, 1704438489'120'005);
    EXPECT_TRUE(v.isUtc);
    EXPECT_EQ(v.date(), d);
    EXPECT_EQ(DartDateTime::microseconds(d), 1704438489'120'005);
    EXPECT_EQ(DartDateTime::fromDate(Date{-1}, false).date(), Date{-1});
    // Switching between local and UTC changes the flag and leaves the instant alone, which is why
    // the way back restores an equal value.
    EXPECT_EQ(v.toLocal(), (DartDateTime{1704438489'120'005, false}));
    EXPECT_EQ(v.toLocal().toUtc(), v);
}

TEST(DartDateTimeValue, UtcAndLocalOfOneInstantAreDifferentValues)
{
    const DartDateTime u{42, true};
    const DartDateTime l{42, false};
    EXPECT_NE(u, l);
    // Equality and hash have to agree that the flag is part of the value: the repeated UTC entry
    // collapses, while the local one with the same count stays, leaving two.
    std::unordered_set<DartDateTime> set{u, l, DartDateTime{42, true}};
    EXPECT_EQ(set.size(), 2u);
    // The same holds for broken-down fields: the two equal entries merge, and a difference of one
    // microsecond is enough to keep the third apart.
    std::unordered_set<DartDateTime::Fields> fields{DartDateTime::civilFields(0), DartDateTime::civilFields(0),
                                                    DartDateTime::civilFields(1)};
    EXPECT_EQ(fields.size(), 2u);
}

// ---- reading texts ----

struct ParseCase {
    const char* text;
    // Matters for texts that carry no zone of their own, and for those it decides which instant
    // the wall time means.
    QTimeZone zone;
    bool accepted;
    // Refused rows leave this and the flag at their defaults, since checkParse returns before
    // looking at them.
    qint64 expectedUs = 0;
    // True when the text ends in Z or an offset, false when it gives bare wall time, even if the
    // zone passed is UTC.
    bool isUtc = false;
};

// A failed ASSERT leaves just this helper, not the test that called it, so the remaining rows of a
// table are still checked.
void checkParse(const ParseCase& c)
{
    const auto v = DartDateTime::tryParse(QString::fromUtf8(c.text), c.zone);
    if (!c.accepted) {
        EXPECT_FALSE(v) << "accepted: " << c.text;
        return;
    }
    ASSERT_TRUE(v) << "refused: " << c.text;
    EXPECT_EQ(v->microsecondsSinceEpoch, c.expectedUs) << c.text;
    EXPECT_EQ(v->isUtc, c.isUtc) << c.text;
}

TEST(DartDateTimeParse, AcceptsTheLenientGrammar)
{
    // An offset is subtracted to reach UTC: 10:20:30+03:00 is 07:20:30, or 1704450030 - 10800.
    // Fraction digits beyond the sixth are cut off, not rounded, so .1234567 gives 123456. Fields
    // too large for their unit carry, as in utc(), and six-digit years need not be padded away
    // from small values: +002024 is 2024.
    const ParseCase cases[] = {
        {"2024-01-05", threeHoursEast(), true, seconds(1704402000), false},
        {"2024-01-05", moscow(), true, seconds(1704402000), false},
        {"2024-01-05", kolkata(), true, seconds(1704393000), false},
        {"2024-01-05", utcZone(), true, seconds(1704412800), false},
        {"2024-01-05T10:20:30Z", moscow(), true, seconds(1704450030), true},
        {"2024-01-05T10:20:30z", moscow(), true, seconds(1704450030), true},
        {"2024-01-05T10:20:30+03:00", utcZone(), true, seconds(1704439230), true},
        {"2024-01-05T10:20:30+0300", utcZone(), true, seconds(1704439230), true},
        {"2024-01-05T10:20:30+05", utcZone(), true, seconds(1704432030), true},
        {"2024-01-05T10:20:30 -0330", utcZone(), true, seconds(1704462630), true},
        {"2024-01-05T10:20:30 Z", utcZone(), true, seconds(1704450030), true},
        {"2024-01-05T10:20:30 ", utcZone(), true, seconds(1704450030), false}, // the optional space, no zone
        {"2024-01-05T10:20:30.1234567Z", utcZone(), true, seconds(1704450030) + 123456, true},
        {"2024-01-05T10:20:30,1234567Z", utcZone(), true, seconds(1704450030) + 123456, true},
        {"2024-01-05T10:20:30.5Z", utcZone(), true, seconds(1704450030) + 500000, true},
        {"2024-01-05T10:20:30.000001Z", utcZone(), true, seconds(1704450030) + 1, true},
        {"20240105T102030Z", utcZone(), true, seconds(1704450030), true},
        {"20240105", utcZone(), true, seconds(1704412800), false},
        {"2024-01-05T10", utcZone(), true, seconds(1704448800), false},
        {"2024-01-05T1020", utcZone(), true, seconds(1704450000), false},
        {"2024-01-05 10:20Z", utcZone(), true, seconds(1704450000), true},
        {"2024-0105", utcZone(), true, seconds(1704412800), false},
        {"2024-01-05T10:20:30", kolkata(), true, seconds(1704450030 - 19800), false},
        {"2024-13-01", utcZone(), true, seconds(1735689600), false},
        {"2024-02-30", utcZone(), true, seconds(1709251200), false},
        {"2024-01-05T24:00Z", utcZone(), true, seconds(1704499200), true},
        {"2024-01-05T10:75Z", utcZone(), true, seconds(1704453300), true},
        {"2024-01-06T00:00+24:00", utcZone(), true, seconds(1704412800), true},
        {"+2024-01-05", utcZone(), true, seconds(1704412800), false},
        {"+002024-01-05", utcZone(), true, seconds(1704412800), false},
        {"-000001-01-01", utcZone(), true, seconds(-62198755200), false},
        {"0000-01-01T00:00:00Z", moscow(), true, seconds(-62167219200), true},
        {"+275760-09-13T00:00:00Z", utcZone(), true, maxUs, true},
        {"-271821-04-20T00:00:00Z", utcZone(), true, -maxUs, true},
        {"2024-03-31T02:30", berlin(), true, seconds(1711848600), false},
        {"2024-10-27T02:30", berlin(), true, seconds(1729989000), false},
        {"2024-10-06T02:30", adelaide(), true, seconds(1728147600), false},
    };
    for (const auto& c : cases)
        checkParse(c);
}

// The servers' one form ("…T18:30:00.000Z") has a reader of its own: it must give what the
// same instant written with "+00:00", which only the general grammar reads, gives, field
// overflows and leap days included.
TEST(DartDateTimeParse, TheServerFormReadsAsTheGeneralGrammarDoes)
{
    // Several of these are not real dates and must carry alike in both readers.
    // 2024-02-31T25:61:61.999Z starts from 2 March and ends up as 2024-03-03T02:02:01.999Z.
    std::vector<QString> texts = {
        u"2026-03-05T18:30:00.000Z"_s, u"1970-01-01T00:00:00.000Z"_s, u"1969-12-31T23:59:59.999Z"_s,
        u"0000-01-01T00:00:00.000Z"_s, u"9999-12-31T23:59:59.999Z"_s, u"2024-02-29T12:00:00.500Z"_s,
        u"2023-02-29T12:00:00.000Z"_s, u"2100-02-29T00:00:00.000Z"_s, u"2000-02-29T00:00:00.000Z"_s,
        u"2024-02-31T25:61:61.999Z"_s, u"2024-12-99T99:99:99.999Z"_s, u"2024-01-00T00:00:00.000Z"_s,
        u"1600-03-01T00:00:00.001Z"_s, u"1901-01-01T00:00:00.000Z"_s,
    };
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        // Yields a number below the given bound as two digits, zero included. With a bound of 100
        // most days, hours, minutes and seconds can exceed their normal range, which exercises
        // carrying.
        const auto two = [&](int top) { return QString::number(int(random() % unsigned(top))).rightJustified(2, u'0'); };
        // Months stay within 1 to 12 here; those outside have their own checks after the loop.
        // Even the largest text, in year 9999, lies far inside the allowed range, so both readers
        // have to accept all of them.
        texts.push_back(QString::number(int(random() % 10000)).rightJustified(4, u'0') + u'-'
                        + QString::number(1 + int(random() % 12)).rightJustified(2, u'0') + u'-' + two(100) + u'T'
                        + two(100) + u':' + two(100) + u':' + two(100) + u'.'
                        + QString::number(int(random() % 1000)).rightJustified(3, u'0') + u'Z');
    }
    for (const QString& text : texts) {
        const std::optional<DartDateTime> fast = DartDateTime::tryParse(text, berlin());
        QString general = text;
        // Dropping the Z and adding a zero offset keeps the instant but changes the shape of the
        // text, which is what sends it past the special reader.
        general.chop(1);
        general += u"+00:00"_s;
        const std::optional<DartDateTime> slow = DartDateTime::tryParse(general, berlin());
        // Both must succeed before they are compared. If both were refused, comparing the
        // optionals alone would pass without testing anything.
        ASSERT_TRUE(fast && slow) << text.toStdString();
        EXPECT_EQ(fast->microsecondsSinceEpoch, slow->microsecondsSinceEpoch) << text.toStdString();
        EXPECT_TRUE(fast->isUtc) << text.toStdString();
    }
    // Months out of 1 to 12 carry into the year, as the general grammar has them.
    EXPECT_EQ(DartDateTime::tryParse(u"2024-13-01T00:00:00.000Z", utcZone())->microsecondsSinceEpoch,
              seconds(1735689600));
    // Month 0 is December of the year before, so the expected instant is 2023-12-01.
    EXPECT_EQ(DartDateTime::tryParse(u"2024-00-01T00:00:00.000Z", utcZone())->microsecondsSinceEpoch,
              seconds(1701388800));
    // These two have the exact length of the server form but break it in one character, a letter
    // in the fraction and a sign where the Z belongs. The text must not slip through on length
    // alone, nor be accepted by the general grammar.
    EXPECT_FALSE(DartDateTime::tryParse(u"2024-01-05T10:20:30.00xZ", utcZone()));
    EXPECT_FALSE(DartDateTime::tryParse(u"2024-01-05T10:20:30.000+", utcZone()));
}

TEST(DartDateTimeParse, RefusesEverythingElse)
{
    // Many rows sit one character away from an accepted text. A single space before the zone is
    // allowed, for example, but two are not, and neither is one before the year. Months, days and
    // hours need two digits each, and digits from other scripts do not count as digits.
    const ParseCase cases[] = {
        {"", utcZone(), false},
        {"abc", utcZone(), false},
        {"202", utcZone(), false},
        {"2024", utcZone(), false},
        {"2024-01", utcZone(), false},
        {"2024-1-05", utcZone(), false},
        {"2024-01-5", utcZone(), false},
        {"2024-01-05t10:20:30Z", utcZone(), false},  // lower-case separator
        {"2024-01-05 ", utcZone(), false},           // date and a lone space
        {"2024-01-05Z", utcZone(), false},           // a zone needs a time
        {"2024-01-05T10:20:30Zx", utcZone(), false},
        {"2024-01-05T10:20:30+03:00x", utcZone(), false},
        {"2024-01-05T10:20:30+03:", utcZone(), false},
        {"2024-01-05T10:20:30+3", utcZone(), false},
        {"2024-01-05T10:20:30.Z", utcZone(), false},
        {"2024-01-05T10:2", utcZone(), false},
        {"2024-01-05T1", utcZone(), false},
        {"2024-01-05T", utcZone(), false},
        {"2024-01-05T10:20:30  Z", utcZone(), false},
        {" 2024-01-05", utcZone(), false},
        {"++2024-01-05", utcZone(), false},
        {"\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa4-01-05", utcZone(), false}, // Arabic-Indic digits
        {"\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x94-01-05", utcZone(), false}, // full-width digits
        {"+275760-09-13T00:00:00.000001Z", utcZone(), false},
        {"-271821-04-19T23:59:59.999999Z", utcZone(), false},
        {"999999-12-31T23:59:59Z", utcZone(), false},
        {"-999999-01-01", utcZone(), false},
        {"+275760-09-13", QTimeZone(-5 * 3600), false}, // local midnight resolves past the range
    };
    // Each row reports its own text, so one wrongly accepted form does not hide the others.
    for (const auto& c : cases)
        checkParse(c);
}

TEST(DartDateTimeParse, FromJSON)
{
    const auto tz = threeHoursEast();
    // An integer is read through its decimal digits as a compact date: 20240105 becomes 5 January
    // 2024, at midnight in the given zone because the digits name none. It is not taken as a count
    // of seconds or microseconds.
    const auto fromInt = DartDateTime::tryParseJSON(JSONValue(qint64(20240105)), tz);
    ASSERT_TRUE(fromInt);
    EXPECT_EQ(fromInt->microsecondsSinceEpoch, seconds(1704402000));
    EXPECT_FALSE(fromInt->isUtc);
    const auto fromString = DartDateTime::tryParseJSON(JSONValue("2024-01-05T10:20:30Z"), tz);
    ASSERT_TRUE(fromString);
    EXPECT_EQ(*fromString, (DartDateTime{seconds(1704450030), true}));

    // A floating-point number is refused even when it equals an accepted integer, so the JSON type
    // matters and not just the value.
    EXPECT_FALSE(DartDateTime::tryParseJSON(JSONValue(20240105.0), tz));
    EXPECT_FALSE(DartDateTime::tryParseJSON(JSONValue(true), tz));
    EXPECT_FALSE(DartDateTime::tryParseJSON(JSONValue(), tz));
    EXPECT_FALSE(DartDateTime::tryParseJSON(JSONValue::array({"2024-01-05"}), tz));
    EXPECT_FALSE(DartDateTime::tryParseJSON(JSONValue::object({{"d", "2024-01-05"}}), tz));
    // A negative number's minus sign is the year's sign.
    const auto negative = DartDateTime::tryParseJSON(JSONValue(qint64(-20240105)), utcZone());
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->fields(utcZone()), (DartDateTime::Fields{-2024, 1, 5, 0, 0, 0, 0, 0}));
    // Four digits are a bare year, which the text grammar refuses as well.
    EXPECT_FALSE(DartDateTime::tryParseJSON(JSONValue(qint64(2024)), tz));
    // The smallest 64-bit integer has no positive counterpart, so its sign cannot simply be
    // dropped by negation; it has to end in a plain refusal.
    EXPECT_FALSE(DartDateTime::tryParseJSON(JSONValue(std::numeric_limits<qint64>::min()), tz));
    EXPECT_FALSE(DartDateTime::tryParseJSON(JSONValue(""), tz));
}

// ---- writing texts ----

TEST(DartDateTimeWrite, FixedIsoForm)
{
    // Years from -9999 to 9999 are written with four digits and a sign only if negative; beyond
    // that the sign is always written and the year has six digits. Microseconds appear only when
    // they are not zero: .120 stays three digits long, while 120 ms and 5 us give .120005.
    struct Case { qint64 y, mo, d, h, mi, s, ms, us; const char* text; };
    const Case cases[] = {
        {2024, 1, 5, 7, 8, 9, 120, 0, "2024-01-05T07:08:09.120Z"},
        {2024, 1, 5, 7, 8, 9, 120, 5, "2024-01-05T07:08:09.120005Z"},
        {2024, 1, 5, 7, 8, 9, 0, 0, "2024-01-05T07:08:09.000Z"},
        {2024, 1, 5, 7, 8, 9, 0, 7, "2024-01-05T07:08:09.000007Z"},
        {12345, 1, 1, 0, 0, 0, 0, 0, "+012345-01-01T00:00:00.000Z"},
        {-12345, 1, 1, 0, 0, 0, 0, 0, "-012345-01-01T00:00:00.000Z"},
        {123456, 1, 1, 0, 0, 0, 0, 0, "+123456-01-01T00:00:00.000Z"},
        {-123456, 1, 1, 0, 0, 0, 0, 0, "-123456-01-01T00:00:00.000Z"},
        {999, 1, 1, 0, 0, 0, 0, 0, "0999-01-01T00:00:00.000Z"},
        {0, 1, 1, 0, 0, 0, 0, 0, "0000-01-01T00:00:00.000Z"},
        {-5, 1, 1, 0, 0, 0, 0, 0, "-0005-01-01T00:00:00.000Z"},
        {-999, 1, 1, 0, 0, 0, 0, 0, "-0999-01-01T00:00:00.000Z"},
        {-1000, 1, 1, 0, 0, 0, 0, 0, "-1000-01-01T00:00:00.000Z"},
        {9999, 12, 31, 23, 59, 59, 999, 999, "9999-12-31T23:59:59.999999Z"},
        {10000, 1, 1, 0, 0, 0, 0, 0, "+010000-01-01T00:00:00.000Z"},
        {-9999, 1, 1, 0, 0, 0, 0, 0, "-9999-01-01T00:00:00.000Z"},
        {-10000, 1, 1, 0, 0, 0, 0, 0, "-010000-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        const auto v = DartDateTime::utc(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, c.us);
        ASSERT_TRUE(v);
        // The zone passed is Moscow on purpose: a UTC value has to ignore it and keep its own
        // hours and the Z.
        EXPECT_EQ(v->toIso8601String(moscow()), QString::fromUtf8(c.text));
    }
}

TEST(DartDateTimeWrite, LocalValuesWriteTheWallClockWithoutDesignator)
{
    const DartDateTime v{seconds(1704438489) + 120'000, false}; // 07:08:09.120Z
    EXPECT_EQ(v.toIso8601String(moscow()), u"2024-01-05T10:08:09.120");
    EXPECT_EQ(v.toIso8601String(kolkata()), u"2024-01-05T12:38:09.120");
    EXPECT_EQ(v.toIso8601String(QTimeZone(-10 * 3600)), u"2024-01-04T21:08:09.120");
    // A description takes no zone, so a local value is shown in UTC with a marker in Russian
    // meaning "local". The marker is what keeps it distinct from the UTC value of the same
    // instant.
    EXPECT_EQ(v.description(), u"2024-01-05T07:08:09.120Z (местное)");
    EXPECT_EQ(v.toUtc().description(), u"2024-01-05T07:08:09.120Z");
    const DartDateTime summer{seconds(1719828000), false};
    EXPECT_EQ(summer.toIso8601String(berlin()), u"2024-07-01T12:00:00.000");
}

TEST(DartDateTimeWrite, UtcTextsReadBackToTheSameValue)
{
    std::mt19937_64 rng(7);
    // The draw spans the whole allowed range, so most texts have signed six-digit years, a form
    // that the tables cover with a few rows.
    std::uniform_int_distribution<qint64> anyInstant(-maxUs, maxUs);
    for (int i = 0; i < 3000; ++i) {
        const DartDateTime v{anyInstant(rng), true};
        const QString text = v.toIso8601String(moscow());
        const auto back = DartDateTime::tryParse(text, moscow());
        ASSERT_TRUE(back) << text.toStdString();
        // Comparing whole values covers the flag as well as the instant; the Z in the text is what
        // brings the flag back.
        ASSERT_EQ(*back, v) << text.toStdString();
    }
}

TEST(DartDateTimeWrite, LocalTextsReadBackInAFixedZone)
{
    std::mt19937_64 rng(11);
    // Kolkata has kept +05:30 since 1945, so every wall time there is unique.
    std::uniform_int_distribution<qint64> modern(seconds(0), seconds(4102444800)); // 1970 .. 2100
    // A zone with clock changes would not do here. In Berlin, 00:30 and 01:30 UTC on 27 October
    // 2024 are both written as 02:30, and reading that back gives the first of them.
    for (const QTimeZone& tz : {kolkata(), threeHoursEast(), utcZone()}) {
        for (int i = 0; i < 500; ++i) {
            const DartDateTime v{modern(rng), false};
            const QString text = v.toIso8601String(tz);
            // The text of a local value carries no zone, so it must be read in the zone it was
            // written in; any other offset would shift the instant.
            const auto back = DartDateTime::tryParse(text, tz);
            ASSERT_TRUE(back) << text.toStdString();
            ASSERT_EQ(*back, v) << text.toStdString();
        }
    }
}

} // namespace
