/*
 * Checks the Russian stamps, calendar-day arithmetic and server-date reading of HumanDate against
 * exact texts and instants. Most moments start as wall-clock fields that at() turns into a Date
 * through DartDateTime::local, and then go to HumanDate together with a zone. The relative stamps
 * run through checkRelative, which takes the current moment as an argument, so results depend
 * neither on the machine's clock nor on its zone.
 */
#include "Dates/DartDateTime.h"
#include "Dates/HumanDate.h"
#include "Values/JSONValue.h"

#include "DatesTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>

using namespace qelt;
using namespace qelt::testing;

namespace {

// A wall-clock moment in the zone, as a point in time.
Date at(const QTimeZone& tz, qint64 y, qint64 mo, qint64 d, qint64 h = 0, qint64 mi = 0)
{
    // Seconds and smaller parts are zero, so the moments lie on whole minutes.
    const auto v = DartDateTime::local(y, mo, d, h, mi, 0, 0, 0, tz);
    EXPECT_TRUE(v);
    // If the fields are refused, the failure is already recorded and an empty Date keeps the
    // optional from being dereferenced.
    return v ? v->date() : Date{};
}

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(HumanDateStamps, FeedAndSessionStamps)
{
    struct Case { QTimeZone zone; Date date; const char* feed; const char* session; };
    const Date fridayMorningMoscow = at(moscow(), 2024, 1, 5, 9, 7);
    // The first four rows read one instant in different zones: 09:07 in Moscow is 06:07 UTC, hence
    // 11:37 at +5:30, and 20:07 on the previous day at -10 hours. The last rows show that the
    // session stamp pads the year to four digits and drops its sign.
    const Case cases[] = {
        {moscow(), fridayMorningMoscow, "05 янв., 09:07", "05.01.2024 09:07"},
        {kolkata(), fridayMorningMoscow, "05 янв., 11:37", "05.01.2024 11:37"},
        {utcZone(), fridayMorningMoscow, "05 янв., 06:07", "05.01.2024 06:07"},
        {QTimeZone(-10 * 3600), fridayMorningMoscow, "04 янв., 20:07", "04.01.2024 20:07"},
        {berlin(), at(berlin(), 2024, 5, 1, 0, 0), "01 мая, 00:00", "01.05.2024 00:00"},
        {adelaide(), at(adelaide(), 2023, 12, 31, 23, 59), "31 дек., 23:59", "31.12.2023 23:59"},
        {utcZone(), at(utcZone(), 5, 9, 3, 1, 2), "03 сент., 01:02", "03.09.0005 01:02"},
        {utcZone(), at(utcZone(), -44, 3, 15, 12, 0), "15 мар., 12:00", "15.03.0044 12:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HumanDate::feedStamp(c.date, c.zone), u8(c.feed));
        EXPECT_EQ(HumanDate::sessionStamp(c.date, c.zone), u8(c.session));
    }
}

// One moment with its expected text in the chat list and in the day separator; name only labels a
// failure.
struct RelativeCase {
    const char* name;
    Date date;
    const char* chatList;
    const char* separator;
};

// Each case's two stamps, seen at the moment now in the zone.
void checkRelative(const QTimeZone& tz, Date now, std::initializer_list<RelativeCase> cases)
{
    for (const RelativeCase& c : cases) {
        EXPECT_EQ(HumanDate::chatListStamp(c.date, now, tz), u8(c.chatList)) << c.name;
        EXPECT_EQ(HumanDate::daySeparatorLabel(c.date, now, tz), u8(c.separator)) << c.name;
    }
}

TEST(HumanDateStamps, ChatListAndSeparatorsByCalendarDay)
{
    const QTimeZone tz = moscow();
    // Whole calendar days decide the wording, not elapsed time. Now is 00:05, so 23:59 on the 11th
    // is "yesterday" after six minutes, and 23:59 on the 6th counts as six days back though only
    // five days and six minutes have passed. Words serve one to five days; from six on a date
    // appears, with the year only when it differs from now's. A future day is treated as today.
    checkRelative(tz, at(tz, 2024, 1, 12, 0, 5), {
        {"earlier today", at(tz, 2024, 1, 12, 0, 1), "00:01", "Сегодня"},
        {"later today", at(tz, 2024, 1, 12, 18, 30), "18:30", "Сегодня"},
        {"tomorrow (clock ahead)", at(tz, 2024, 1, 13, 9, 0), "09:00", "Сегодня"},
        {"yesterday 23:59", at(tz, 2024, 1, 11, 23, 59), "Вчера", "Вчера"},
        {"yesterday 00:00", at(tz, 2024, 1, 11, 0, 0), "Вчера", "Вчера"},
        {"two days", at(tz, 2024, 1, 10, 12, 0), "Два дня назад", "Два дня назад"},
        {"three days", at(tz, 2024, 1, 9, 12, 0), "Три дня назад", "Три дня назад"},
        {"four days", at(tz, 2024, 1, 8, 12, 0), "Четыре дня назад", "Четыре дня назад"},
        {"five days", at(tz, 2024, 1, 7, 0, 0), "Пять дней назад", "Пять дней назад"},
        {"six days", at(tz, 2024, 1, 6, 23, 59), "6 янв.", "6 января"},
        {"same year", at(tz, 2024, 1, 1, 10, 0), "1 янв.", "1 января"},
        {"last year", at(tz, 2023, 5, 9, 10, 0), "09.05.2023", "9 мая 2023"},
        {"long ago", at(tz, 1999, 12, 31, 10, 0), "31.12.1999", "31 декабря 1999"},
    });
}

TEST(HumanDateStamps, AroundNewYear)
{
    const QTimeZone tz = kolkata();
    // The day count is tested before the year: 31 December is three days back and keeps its words,
    // while 28 December is six back and gets a date with its year.
    checkRelative(tz, at(tz, 2024, 1, 3, 8, 0), {
        {"six days back, last year", at(tz, 2023, 12, 28, 8, 0), "28.12.2023", "28 декабря 2023"},
        {"new year's eve is three days back", at(tz, 2023, 12, 31, 23, 59), "Три дня назад", "Три дня назад"},
    });
}

TEST(HumanDateDays, CalendarDaysNotSpans)
{
    const QTimeZone tz = moscow();
    // Two minutes apart, but on two local days.
    EXPECT_EQ(HumanDate::localDayDifference(at(tz, 2024, 1, 4, 23, 59), at(tz, 2024, 1, 5, 0, 1), tz), 1);
    // Almost 24 hours apart, one local day.
    EXPECT_EQ(HumanDate::localDayDifference(at(tz, 2024, 1, 5, 0, 0), at(tz, 2024, 1, 5, 23, 59), tz), 0);
    // The short and the long day of daylight saving time are still one day each.
    const QTimeZone b = berlin();
    // Clocks go forward this night, so only 22 hours pass between the two points.
    EXPECT_EQ(HumanDate::localDayDifference(at(b, 2024, 3, 31, 0, 30), at(b, 2024, 3, 31, 23, 30), b), 0);
    EXPECT_EQ(HumanDate::localDayDifference(at(b, 2024, 10, 26, 23, 30), at(b, 2024, 10, 27, 23, 30), b), 1);
    // This day lasts 25 hours. The points are 24 hours and 59 minutes apart, so dividing elapsed
    // time by 24 hours would wrongly give 1.
    EXPECT_EQ(HumanDate::localDayDifference(at(b, 2024, 10, 27, 0, 0), at(b, 2024, 10, 27, 23, 59), b), 0);
    // The later point first: negative.
    EXPECT_EQ(HumanDate::localDayDifference(at(tz, 2024, 1, 7), at(tz, 2024, 1, 5), tz), -2);
    // Before 1970 the day number rounds down.
    EXPECT_EQ(HumanDate::localDayDifference(Date{-1}, Date{0}, utcZone()), 1);
}

TEST(HumanDateDays, SameDayDependsOnTheZone)
{
    // Both points are one minute from 18:30 UTC, which is midnight in Kolkata at +5:30.
    const Date a{seconds(1704393000 - 60)}; // 2024-01-04T18:29Z: 23:59 in Kolkata
    const Date b{seconds(1704393000 + 60)}; // 2024-01-04T18:31Z: 00:01 in Kolkata
    EXPECT_TRUE(HumanDate::sameDay(a, b, utcZone()));
    EXPECT_TRUE(HumanDate::sameDay(a, b, moscow()));
    EXPECT_FALSE(HumanDate::sameDay(a, b, kolkata()));
    // These are the last and the first microsecond of 31 December 1969. Day numbers must round
    // down: rounding toward zero would put -1 on the same day as 0, which the next check rules
    // out.
    EXPECT_TRUE(HumanDate::sameDay(Date{-1}, Date{-86'400'000'000}, utcZone()));
    EXPECT_FALSE(HumanDate::sameDay(Date{-1}, Date{0}, utcZone()));
}

TEST(HumanDateDays, ZeroPadded)
{
    // The width defaults to 4 and is a minimum, so longer numbers are not cut; the sign is
    // dropped.
    EXPECT_EQ(HumanDate::zeroPadded(5), u"0005");
    EXPECT_EQ(HumanDate::zeroPadded(-44), u"0044");
    EXPECT_EQ(HumanDate::zeroPadded(2024), u"2024");
    EXPECT_EQ(HumanDate::zeroPadded(0), u"0000");
    EXPECT_EQ(HumanDate::zeroPadded(123456), u"123456");
    EXPECT_EQ(HumanDate::zeroPadded(7, 2), u"07");
    // The magnitude of the lowest qint64 does not fit in qint64, so plain negation would overflow
    // here.
    EXPECT_EQ(HumanDate::zeroPadded(std::numeric_limits<qint64>::min()), u"9223372036854775808");
}

TEST(HumanDateParse, ServerDateTexts)
{
    const QTimeZone tz = threeHoursEast();
    EXPECT_FALSE(HumanDate::parseServerDate(std::optional<QString>{}, tz));
    EXPECT_FALSE(HumanDate::parseServerDate(QString(), tz));
    EXPECT_FALSE(HumanDate::parseServerDate(QString(""), tz));
    EXPECT_FALSE(HumanDate::parseServerDate(QString(" "), tz));
    EXPECT_FALSE(HumanDate::parseServerDate(QString("вчера"), tz));
    // A date without a time means midnight in the given zone: 1704412800 is midnight UTC, less
    // 10800 seconds at +3 and less 19800 in Kolkata.
    EXPECT_EQ(HumanDate::parseServerDate(QString("2024-01-05"), tz), Date{seconds(1704402000)});
    EXPECT_EQ(HumanDate::parseServerDate(QString("2024-01-05"), kolkata()), Date{seconds(1704393000)});
    EXPECT_EQ(HumanDate::parseServerDate(QString("2024-01-05T10:20:30.123456Z"), tz),
              Date{seconds(1704450030) + 123456});
    // 02:30 occurs twice this night in Berlin. The expected instant is 00:30 UTC, the first
    // occurrence, still at +2.
    EXPECT_EQ(HumanDate::parseServerDate(QString("2024-10-27T02:30"), berlin()), Date{seconds(1729989000)});

    const Date fallback{777};
    EXPECT_EQ(HumanDate::parseServerDateOr(QString("nonsense"), fallback, tz), fallback);
    EXPECT_EQ(HumanDate::parseServerDateOr(std::nullopt, fallback, tz), fallback);
    EXPECT_EQ(HumanDate::parseServerDateOr(QString(""), fallback, tz), fallback);
    EXPECT_EQ(HumanDate::parseServerDateOr(QString("2024-01-05T10:20:30Z"), fallback, tz), Date{seconds(1704450030)});
}

TEST(HumanDateParse, ServerDateFields)
{
    const QTimeZone tz = threeHoursEast();
    const JSONValue record = JSONValue::object({
        {"text", "2024-01-05T10:20:30+03:00"},
        {"compact", qint64(20240105)},
        {"number", 1704450030.0},
        {"flag", true},
        {"nothing", nullptr},
        {"empty", ""},
    });
    EXPECT_EQ(HumanDate::parseServerDate(record.find(u"text"), tz), Date{seconds(1704439230)});
    // An integer is read by its digits as a compact date, not as a count of seconds; the
    // floating-point number below gives none.
    EXPECT_EQ(HumanDate::parseServerDate(record.find(u"compact"), tz), Date{seconds(1704402000)});
    EXPECT_FALSE(HumanDate::parseServerDate(record.find(u"number"), tz));
    EXPECT_FALSE(HumanDate::parseServerDate(record.find(u"flag"), tz));
    EXPECT_FALSE(HumanDate::parseServerDate(record.find(u"nothing"), tz));
    EXPECT_FALSE(HumanDate::parseServerDate(record.find(u"empty"), tz));
    EXPECT_FALSE(HumanDate::parseServerDate(record.find(u"missing"), tz));
    // The cast gives the null a pointer type to choose the overload by.
    EXPECT_FALSE(HumanDate::parseServerDate(static_cast<const JSONValue*>(nullptr), tz));
}

TEST(HumanDateStamps, ExtremePointsInTimeDoNotCrash)
{
    // At the limits, adding a zone offset in plain qint64 would overflow: upward at the maximum
    // for Kolkata, downward at the minimum for -12 hours. The separator is tried with the extreme
    // on either side, as either argument may hold it.
    for (const qint64 us : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), qint64(0)}) {
        for (const QTimeZone& tz : {kolkata(), QTimeZone(-12 * 3600), utcZone()}) {
            const Date d{us};
            EXPECT_FALSE(HumanDate::feedStamp(d, tz).isEmpty());
            EXPECT_FALSE(HumanDate::sessionStamp(d, tz).isEmpty());
            EXPECT_FALSE(HumanDate::chatListStamp(d, Date{0}, tz).isEmpty());
            EXPECT_FALSE(HumanDate::daySeparatorLabel(d, Date{0}, tz).isEmpty());
            EXPECT_FALSE(HumanDate::daySeparatorLabel(Date{0}, d, tz).isEmpty());
        }
    }
}

} // namespace
