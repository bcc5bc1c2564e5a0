/*
 * Checks proleptic Gregorian day arithmetic, the Monday-to-Sunday grid of a month, and the
 * grouping of events by local day. The cases build on one another: days are normalised, numbered
 * and shifted first, then months lay those days out in weeks, and last, events are assigned to
 * days through a time zone. Most tests walk a table of inputs and expected values. Instants are
 * counted in microseconds from 1970-01-01 UTC, and the zones and the seconds-to-microseconds
 * helper come from the shared test support. A day that cannot be represented is expected to become
 * 1970-01-01 rather than an error.
 */
#include "Dates/CalendarMonth.h"

#include "DatesTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QList>

#include <limits>
#include <map>

using namespace qelt;
using namespace qelt::testing;

namespace {

using Day = CalendarMonth::Day;

TEST(CalendarDay, NormalisesMonthThenDay)
{
    // The inputs are 64-bit so that the extreme rows can be passed in whole. Months carry into the
    // year before days are counted: {2024, 0, 0} is first December 2023, and day 0 of that is 30
    // November 2023.
    struct Case { qint64 y, m, d; Day expected; };
    const Case cases[] = {
        {2024, 1, 5, {2024, 1, 5}},
        {2024, 2, 30, {2024, 3, 1}},
        {2024, 13, 1, {2025, 1, 1}},
        {2024, 1, 0, {2023, 12, 31}},
        {2024, 1, 32, {2024, 2, 1}},
        {2024, 0, 0, {2023, 11, 30}},
        {2024, -11, 1, {2023, 1, 1}},
        {2024, 3, 0, {2024, 2, 29}},
        {2023, 3, 0, {2023, 2, 28}},
        {1900, 2, 29, {1900, 3, 1}},
        {2000, 2, 29, {2000, 2, 29}},
        {2024, 1, 366, {2024, 12, 31}},
        {0, 1, 0, {-1, 12, 31}},
        {275760, 9, 13, {275760, 9, 13}}, // last day in range
        {275760, 9, 14, {1970, 1, 1}},    // past the range
        {-271821, 4, 19, {1970, 1, 1}},
        {std::numeric_limits<qint64>::max(), 12, 31, {1970, 1, 1}},
        {2024, std::numeric_limits<qint64>::min(), 1, {1970, 1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Day::fromYearMonthDay(c.y, c.m, c.d), c.expected)
            << c.y << "-" << c.m << "-" << c.d << " gave " << Day::fromYearMonthDay(c.y, c.m, c.d).description().toStdString();
}

TEST(CalendarDay, DayNumberAndWeekday)
{
    // Numbers count days from 1970-01-01, negative before it, and weekdays run from Monday as 1 to
    // Sunday as 7. The last row builds a Day directly, without normalising, and still expects the
    // number and weekday of 1970-01-01, a Thursday.
    struct Case { Day day; qint64 number; int weekday; bool weekend; };
    const Case cases[] = {
        {{1970, 1, 1}, 0, 4, false},
        {{1969, 12, 31}, -1, 3, false},
        {{2024, 1, 5}, 19727, 5, false},
        {{2024, 1, 6}, 19728, 6, true},
        {{2024, 1, 7}, 19729, 7, true},
        {{2024, 1, 8}, 19730, 1, false},
        {{2000, 1, 1}, 10957, 6, true},
        {{1900, 1, 1}, -25567, 1, false},
        {{0, 1, 1}, -719528, 6, true},
        {{275760, 9, 14}, 0, 4, false}, // outside the range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.day.dayNumber(), c.number) << c.day.description().toStdString();
        EXPECT_EQ(c.day.weekday(), c.weekday) << c.day.description().toStdString();
        EXPECT_EQ(c.day.isWeekend(), c.weekend) << c.day.description().toStdString();
    }
}

TEST(CalendarDay, AddingDays)
{
    EXPECT_EQ((Day{2024, 1, 1}.adding(-1)), (Day{2023, 12, 31}));
    // The same step of one day lands on 29 February in 2024 but on 1 March in 2023, so the shift
    // must go through the real calendar and not just bump the day field.
    EXPECT_EQ((Day{2024, 2, 28}.adding(1)), (Day{2024, 2, 29}));
    EXPECT_EQ((Day{2023, 2, 28}.adding(1)), (Day{2023, 3, 1}));
    EXPECT_EQ((Day{2024, 1, 1}.adding(366)), (Day{2025, 1, 1}));
    EXPECT_EQ((Day{2024, 1, 1}.adding(0)), (Day{2024, 1, 1}));
    // Steps this large must not wrap round into a plausible date; both directions give the
    // fallback day.
    EXPECT_EQ((Day{2024, 1, 1}.adding(std::numeric_limits<qint64>::max())), (Day{1970, 1, 1}));
    EXPECT_EQ((Day{2024, 1, 1}.adding(std::numeric_limits<qint64>::min())), (Day{1970, 1, 1}));
}

TEST(CalendarDay, Description)
{
    EXPECT_EQ((Day{2024, 1, 5}.description()), u"2024-01-05");
    EXPECT_EQ((Day{5, 3, 7}.description()), u"0005-03-07");
    EXPECT_EQ((Day{12345, 12, 31}.description()), u"12345-12-31");
    // The sign counts towards the width of four, so year -5 has three digits here, whereas
    // toIso8601String writes the same year as -0005.
    EXPECT_EQ((Day{-5, 1, 1}.description()), u"-005-01-01");
}

TEST(CalendarDay, TodayIsTheLocalDateInTheZone)
{
    struct Case { const char* name; qint64 utcSeconds; QTimeZone zone; Day expected; };
    // 1704412800 is midnight UTC on 5 January 2024. Half an hour before it, zones from +00:30
    // eastwards have already reached the 5th, so one instant yields two different dates.
    const qint64 jan4At2330 = 1704412800 - 1800; // 2024-01-04T23:30:00Z
    const Case cases[] = {
        {"utc", jan4At2330, utcZone(), {2024, 1, 4}},
        {"three hours east", jan4At2330, threeHoursEast(), {2024, 1, 5}},
        {"moscow", jan4At2330, moscow(), {2024, 1, 5}},
        {"kolkata before midnight", 1704393000 - 1, kolkata(), {2024, 1, 4}},
        {"kolkata at midnight", 1704393000, kolkata(), {2024, 1, 5}},
        {"far west", jan4At2330, QTimeZone(-11 * 3600), {2024, 1, 4}},
        {"berlin summer evening", 1719871200 - 1, berlin(), {2024, 7, 1}}, // 23:59:59 CEST
        {"berlin summer midnight", 1719871200, berlin(), {2024, 7, 2}},
        {"before 1970", -1, utcZone(), {1969, 12, 31}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Day::today(Date{seconds(c.utcSeconds)}, c.zone), c.expected) << c.name;
    // One microsecond before the epoch belongs to the previous day. Division that truncates
    // towards zero would give 1970-01-01, so the day has to be found by rounding down.
    EXPECT_EQ(Day::today(Date{-1}, utcZone()), (Day{1969, 12, 31}));
    // The first instants of the range and beyond do not overflow.
    Day::today(Date{std::numeric_limits<qint64>::max()}, kolkata());
    // The offsets point away from zero: +05:30 is applied to the largest instant and -05:00 to the
    // smallest, the two directions in which a plain 64-bit sum would overflow.
    Day::today(Date{std::numeric_limits<qint64>::min()}, QTimeZone(-5 * 3600));
}

TEST(CalendarDay, OrderedAndUsableAsKeys)
{
    EXPECT_LT((Day{2023, 12, 31}), (Day{2024, 1, 1}));
    EXPECT_LT((Day{2024, 1, 31}), (Day{2024, 2, 1}));
    EXPECT_LT((Day{2024, 2, 1}), (Day{2024, 2, 2}));
    std::unordered_map<Day, int> hashed{{{2024, 1, 5}, 1}};
    // The key is found through a Day made by another route, so equal days must also hash equally.
    // Swapping month and day, as in the next lookup, must miss.
    EXPECT_EQ(hashed.count(Day::fromYearMonthDay(2024, 1, 5)), 1u);
    EXPECT_EQ(hashed.count(Day{2024, 5, 1}), 0u);
}

// The row count follows from the weekday of the 1st and the length of the month: days of the
// previous month in the first week, plus the month's own days, divided by seven and rounded up.
struct RowCase { CalendarMonth month; int rows; Day firstVisible; };

TEST(CalendarMonthGrid, RowsAndFirstVisibleDay)
{
    // August 2021 starts on a Sunday, so six July days come first: 6 + 31 = 37 cells, which need
    // six rows. February 2021 has 0 + 28 cells and fits exactly into four.
    const RowCase cases[] = {
        {{2021, 2}, 4, {2021, 2, 1}},   // 1 February a Monday, 28 days
        {{2021, 1}, 5, {2020, 12, 28}}, // 1 January a Friday
        {{2021, 8}, 6, {2021, 7, 26}},  // 1 August a Sunday, 31 days
        {{2015, 2}, 5, {2015, 1, 26}},  // starts on Sunday, ends on Saturday
        {{2024, 2}, 5, {2024, 1, 29}},
        {{2024, 9}, 6, {2024, 8, 26}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.month.rowCount(), c.rows) << c.month.year << "-" << c.month.month;
        EXPECT_EQ(c.month.firstVisibleDay(), c.firstVisible) << c.month.year << "-" << c.month.month;
        const auto weeks = c.month.weeks();
        // Stops the test on a wrong size, since front() on an empty list would be undefined.
        ASSERT_EQ(int(weeks.size()), c.rows);
        EXPECT_EQ(weeks.front().front(), c.firstVisible);
    }
}

TEST(CalendarMonthGrid, EveryNavigableMonthIsWholeMondayToSundayWeeks)
{
    // The loop ends because adding() goes past the last month, to January 2036, instead of
    // stopping at it. If it were clamped to the range, the condition would stay true for ever.
    for (CalendarMonth m = CalendarMonth::first; m <= CalendarMonth::last; m = m.adding(1)) {
        const auto weeks = m.weeks();
        ASSERT_GE(weeks.size(), 4u);
        ASSERT_LE(weeks.size(), 6u);
        // Advances by one day per cell, so a skipped, repeated or misplaced day anywhere in the
        // grid shows up at once, including where two weeks or two months meet.
        Day expected = m.firstVisibleDay();
        bool sawFirst = false;
        bool sawLast = false;
        for (const auto& week : weeks) {
            EXPECT_EQ(week.front().weekday(), 1);
            EXPECT_EQ(week.back().weekday(), 7);
            for (const Day& day : week) {
                ASSERT_EQ(day, expected);
                sawFirst = sawFirst || day == m.firstDay();
                sawLast = sawLast || day == m.lastDay();
                expected = expected.adding(1);
            }
        }
        EXPECT_TRUE(sawFirst && sawLast) << m.year << "-" << m.month;
        // The 1st must lie within the first week and the last day within the final one. This rules
        // out a spare week made up wholly of a neighbouring month's days.
        EXPECT_TRUE(weeks.front().front() <= m.firstDay() && weeks.front().front().adding(7) > m.firstDay());
        EXPECT_TRUE(weeks.back().back() >= m.lastDay() && weeks.back().back().adding(-7) < m.lastDay());
    }
}

TEST(CalendarMonthGrid, FirstAndLastDay)
{
    // Century years separate the leap rules: 1900 and 2100 end February on the 28th, 2000 on the
    // 29th.
    struct Case { CalendarMonth month; Day first; Day last; };
    const Case cases[] = {
        {{2024, 2}, {2024, 2, 1}, {2024, 2, 29}},
        {{2100, 2}, {2100, 2, 1}, {2100, 2, 28}},
        {{2000, 2}, {2000, 2, 1}, {2000, 2, 29}},
        {{1900, 2}, {1900, 2, 1}, {1900, 2, 28}},
        {{2024, 12}, {2024, 12, 1}, {2024, 12, 31}},
        {{2024, 4}, {2024, 4, 1}, {2024, 4, 30}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.month.firstDay(), c.first);
        EXPECT_EQ(c.month.lastDay(), c.last);
    }
}

TEST(CalendarMonthNavigation, AddingMonthsAndRange)
{
    EXPECT_EQ((CalendarMonth{2024, 12}.adding(1)), (CalendarMonth{2025, 1}));
    EXPECT_EQ((CalendarMonth{2024, 1}.adding(-1)), (CalendarMonth{2023, 12}));
    // 24 of the 25 months lead to January 2022, and the remaining one crosses into December 2021.
    EXPECT_EQ((CalendarMonth{2024, 1}.adding(-25)), (CalendarMonth{2021, 12}));
    EXPECT_EQ((CalendarMonth{2024, 5}.adding(24)), (CalendarMonth{2026, 5}));
    EXPECT_EQ(CalendarMonth::last.adding(1), (CalendarMonth{2036, 1}));
    EXPECT_EQ(CalendarMonth::first.adding(-1), (CalendarMonth{2019, 12}));

    EXPECT_EQ(CalendarMonth::first, (CalendarMonth{2020, 1}));
    EXPECT_EQ(CalendarMonth::last, (CalendarMonth{2035, 12}));
    EXPECT_FALSE(CalendarMonth::first.hasPrevious());
    EXPECT_TRUE(CalendarMonth::first.hasNext());
    EXPECT_TRUE(CalendarMonth::last.hasPrevious());
    EXPECT_FALSE(CalendarMonth::last.hasNext());
    EXPECT_TRUE((CalendarMonth{2020, 2}.hasPrevious()));
    // A month outside the navigable range offers no way further out, even though it does not equal
    // the end of the range itself.
    EXPECT_FALSE((CalendarMonth{2019, 6}.hasPrevious()));
    EXPECT_FALSE((CalendarMonth{2036, 1}.hasNext()));

    EXPECT_EQ(CalendarMonth::fromDay(Day{2024, 2, 29}), (CalendarMonth{2024, 2}));
    EXPECT_LT((CalendarMonth{2023, 12}), (CalendarMonth{2024, 1}));
}

TEST(CalendarMonthNavigation, MonthsAtTheEndsOfTheDayRangeStayUsable)
{
    // One end of these months lies outside the day range and falls back to 1970-01-01.
    const CalendarMonth edges[] = {
        {275760, 9}, {-271821, 4}, CalendarMonth{2024, 1}.adding(std::numeric_limits<qint64>::max()),
        CalendarMonth{2024, 1}.adding(std::numeric_limits<qint64>::min()),
    };
    for (const auto& m : edges) {
        // No exact count is expected here. With one end at 1970 the two ends lie hundreds of
        // thousands of years apart, so a count taken from their distance would be huge or
        // negative; it must stay between 0 and 6 and agree with weeks().
        const int rows = m.rowCount();
        EXPECT_GE(rows, 0);
        EXPECT_LE(rows, 6);
        EXPECT_EQ(int(m.weeks().size()), rows);
    }
}

// ---- events by day ----

struct EventStub {
    QString id;
    // Calls that pass no accessor read the start under this name, here as a field and in
    // MethodEvent as a method, so renaming it breaks them.
    Date startsAt;
    friend bool operator==(const EventStub&, const EventStub&) = default;
};

TEST(CalendarDayEvents, ListsEventsOfADayEarliestFirst)
{
    const qint64 jan4At2330 = 1704412800 - 1800;
    const std::vector<EventStub> events{
        {"late", Date{seconds(1704412800 + 20 * 3600)}}, // 2024-01-05T20:00Z
        {"overnight", Date{seconds(jan4At2330)}},        // 2024-01-04T23:30Z
        {"early", Date{seconds(1704412800 + 3600)}},     // 2024-01-05T01:00Z
        {"next", Date{seconds(1704499200 + 3600)}},      // 2024-01-06T01:00Z
    };
    const Day jan5{2024, 1, 5};

    auto ids = [](const std::vector<EventStub>& list) {
        QStringList out;
        for (const auto& e : list)
            out << e.id;
        return out;
    };
    // At +03:00 the starts read 02:30, 04:00 and 23:00 on the 5th, while "next" falls at 04:00 on
    // the 6th. The input order differs from the expected one, so this checks sorting as well as
    // selection.
    EXPECT_EQ(ids(CalendarDayEvents::on(jan5, events, threeHoursEast())),
              (QStringList{"overnight", "early", "late"}));
    EXPECT_EQ(ids(CalendarDayEvents::on(jan5, events, utcZone())), (QStringList{"early", "late"}));
    EXPECT_EQ(ids(CalendarDayEvents::on(Day{2024, 1, 4}, events, utcZone())), (QStringList{"overnight"}));
    // The start can come from any accessor; a range of any kind will do.
    const QList<EventStub> list(events.begin(), events.end());
    EXPECT_EQ(ids(CalendarDayEvents::on(jan5, list, [](const EventStub& e) { return e.startsAt; }, moscow())),
              (QStringList{"overnight", "early", "late"}));
    EXPECT_EQ(ids(CalendarDayEvents::on(jan5, events, &EventStub::startsAt, utcZone())), (QStringList{"early", "late"}));
    EXPECT_TRUE(CalendarDayEvents::on(jan5, std::vector<EventStub>{}, utcZone()).empty());
}

// An event type that answers its start from a method.
class MethodEvent {
public:
    explicit MethodEvent(Date start) : m_start(start) {}
    Date startsAt() const { return m_start; }

private:
    // Private, so the start can be reached only through the method.
    Date m_start;
};

TEST(CalendarDayEvents, ReadsAStartMethodToo)
{
    const std::vector<MethodEvent> events{MethodEvent(Date{seconds(1704412800 - 1800)}),
                                          MethodEvent(Date{seconds(1704412800 + 60)})};
    // The events start at 23:30 UTC on the 4th and 00:01 UTC on the 5th. Moscow, three hours
    // ahead, sees both on the 5th; in UTC only the second remains.
    EXPECT_EQ(CalendarDayEvents::on(Day{2024, 1, 5}, events, moscow()).size(), 2u);
    EXPECT_EQ(CalendarDayEvents::on(Day{2024, 1, 5}, events, &MethodEvent::startsAt, utcZone()).size(), 1u);
    const auto counts = CalendarDayEvents::counts(events, utcZone());
    EXPECT_EQ(counts.at(Day{2024, 1, 4}), 1);
    EXPECT_EQ(counts.at(Day{2024, 1, 5}), 1);
}

TEST(CalendarDayEvents, EventsWithTheSameStartKeepTheirOrder)
{
    const Date t{seconds(1704412800 + 3600)};
    // "b" precedes "a" so that a tie broken by id would be noticed; ties must keep the input
    // order. "c" starts one microsecond earlier and must move to the front, so the comparison uses
    // full precision.
    const std::vector<EventStub> events{{"b", t}, {"a", t}, {"c", Date{t.microsecondsSinceEpoch - 1}}};
    const auto listed = CalendarDayEvents::on(Day{2024, 1, 5}, events, utcZone());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].id, u"c");
    EXPECT_EQ(listed[1].id, u"b");
    EXPECT_EQ(listed[2].id, u"a");
}

TEST(CalendarDayEvents, CountsByStartDay)
{
    const qint64 jan4At2330 = 1704412800 - 1800;
    const std::vector<EventStub> events{
        {"a", Date{seconds(jan4At2330)}},
        {"b", Date{seconds(1704412800 + 3600)}},
        {"c", Date{seconds(1704412800 + 7200)}},
    };
    // The zone decides the key: at +03:00 the 23:30 UTC start moves to the 5th and joins the other
    // two, giving one entry of 3 where UTC gives two entries of 1 and 2.
    const auto east = CalendarDayEvents::counts(events, threeHoursEast());
    EXPECT_EQ(east.size(), 1u);
    EXPECT_EQ(east.at(Day{2024, 1, 5}), 3);
    const auto utc = CalendarDayEvents::counts(events, utcZone());
    EXPECT_EQ(utc.size(), 2u);
    EXPECT_EQ(utc.at(Day{2024, 1, 4}), 1);
    EXPECT_EQ(utc.at(Day{2024, 1, 5}), 2);
    // Days without events have no entry at all rather than a zero, so callers have to look up
    // before they read.
    EXPECT_EQ(utc.count(Day{2024, 1, 6}), 0u);
    const auto byFunction = CalendarDayEvents::counts(events, [](const EventStub& e) { return e.startsAt; }, kolkata());
    EXPECT_EQ(byFunction.at(Day{2024, 1, 5}), 3);
    EXPECT_TRUE(CalendarDayEvents::counts(std::vector<EventStub>{}, utcZone()).empty());
}

} // namespace
