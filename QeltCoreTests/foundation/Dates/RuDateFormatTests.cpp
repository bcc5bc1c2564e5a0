/*
 * Checks how RuDateFormat turns a pattern into Russian text. A pattern that as a whole names a
 * skeleton gets that skeleton's own layout; other text is cut into literals and runs of a pattern
 * letter, which are then filled in from the date's fields. The tests pass moments with a zone and
 * calendar days without one through format, and also call tokens and render directly. Expected
 * texts are compared exactly, including dots and special spaces.
 */
#include "Dates/CalendarMonth.h"
#include "Dates/DartDateTime.h"
#include "Dates/RuDateFormat.h"

#include "DatesTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::testing;

namespace {

using Day = CalendarMonth::Day;

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Friday 5 January 2024, 09:07:03 in Moscow.
Date fridayMorning()
{
    return DartDateTime::local(2024, 1, 5, 9, 7, 3, 0, 0, moscow())->date();
}

struct Case { const char* pattern; const char* expected; };

TEST(RuDateFormatSkeletons, AllNamedSkeletons)
{
    // A skeleton sets its own order and punctuation: yMd gives 05.01.2024, where the letters read
    // one by one would give 202415. Where the year abbreviation appears, a narrow no-break space
    // (U+202F) precedes it, so an ordinary space in an expected text would not match. The j forms
    // give the same 24-hour texts as the H forms.
    const Case cases[] = {
        {"d", "5"},
        {"E", "пт"},
        {"EEEE", "пятница"},
        {"LLL", "янв."},
        {"LLLL", "январь"},
        {"M", "1"},
        {"Md", "05.01"},
        {"MEd", "пт, 05.01"},
        {"MMM", "янв."},
        {"MMMd", "5 янв."},
        {"MMMEd", "пт, 5 янв."},
        {"MMMM", "январь"},
        {"MMMMd", "5 января"},
        {"MMMMEEEEd", "пятница, 5 января"},
        {"y", "2024"},
        {"m", "7"},
        {"s", "3"},
        {"yM", "01.2024"},
        {"yMd", "05.01.2024"},
        {"yMEd", "пт, 05.01.2024\u202Fг."},
        {"yMMM", "янв. 2024\u202Fг."},
        {"yMMMd", "5 янв. 2024\u202Fг."},
        {"yMMMEd", "пт, 5 янв. 2024\u202Fг."},
        {"yMMMM", "январь 2024\u202Fг."},
        {"yMMMMd", "5 января 2024\u202Fг."},
        {"yMMMMEEEEd", "пятница, 5 января 2024\u202Fг."},
        {"H", "9"},
        {"Hm", "09:07"},
        {"Hms", "09:07:03"},
        {"j", "9"},
        {"jm", "09:07"},
        {"jms", "09:07:03"},
        {"ms", "07:03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuDateFormat::format(fridayMorning(), u8(c.pattern), moscow()), u8(c.expected)) << c.pattern;
}

// The run length chooses between number and name: M pads to its count up to two and again at six,
// while three to five give names. One, two or five letters c give the weekday number, 5 for
// Friday, and three or four give a name. Letters without a meaning here, such as h and a, pass
// through unchanged.
TEST(RuDateFormatPatterns, FieldsAndCounts)
{
    // Quoted text is literal and a doubled quote stands for one quote; a quote that is never
    // closed is printed itself, and what follows is still read as a pattern, so 'x d gives 'x 5.
    // In the case with a mark between two letters, the string literal is split because the hex
    // escape would otherwise take the following d as another digit.
    const Case cases[] = {
        {"", ""},
        {"MMMMM", "Я"},
        {"LLLLL", "Я"},
        {"EEEE, d MMMM", "пятница, 5 января"},
        {"ccc", "пт"},
        {"cccc", "пятница"},
        {"c", "5"},
        {"cc", "5"},
        {"ccccc", "5"},
        {"EE", "пт"},
        {"EEE", "пт"},
        {"EEEEE", "пятница"},
        {"HH:mm", "09:07"},
        {"HHH", "009"},
        {"dd", "05"},
        {"ddd", "005"},
        {"MM", "01"},
        {"MMMMMM", "000001"},
        {"yy", "24"},
        {"yyyy", "2024"},
        {"yyyyy", "02024"},
        {"ss", "03"},
        {"hh:mm a", "hh:07 a"},
        {"G k S K Q D v z ZZ", "G k S K Q D v z ZZ"},
        {"d 'of' MMMM", "5 of января"},
        {"''", "'"},
        {"'", "'"},
        {"'x d", "'x 5"},
        {"'d'", "d"},
        {"'It''s' d", "It's 5"},
        {"'o''clock'", "o'clock"},
        {"'''", "''"},
        {"d.M.y", "5.1.2024"},
        {"в H ч", "в 9 ч"},
        {"dd\xcc\x81", "5d\xcc\x81"},                // a letter with a mark is not a pattern letter
        {"d\xcc\x81" "d", "d\xcc\x81" "5"},
        {"\xf0\x9f\x8e\x82 d MMMM", "\xf0\x9f\x8e\x82 5 января"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RuDateFormat::format(fridayMorning(), u8(c.pattern), moscow()), u8(c.expected)) << c.pattern;
}

TEST(RuDateFormatPatterns, MonthFormsDifferForMarchAndMay)
{
    const Day march{2024, 3, 8};
    // Beside a day the month takes its genitive form, shortened with a dot for March. May is the
    // exception below: its short form is the full genitive, without a dot.
    EXPECT_EQ(RuDateFormat::format(march, u"d MMM"), u8("8 мар."));
    EXPECT_EQ(RuDateFormat::format(march, u"LLL"), u8("март"));
    EXPECT_EQ(RuDateFormat::format(march, u"MMM"), u8("март")); // the skeleton stands alone
    EXPECT_EQ(RuDateFormat::format(march, u"d MMMM"), u8("8 марта"));
    const Day may{2024, 5, 9};
    EXPECT_EQ(RuDateFormat::format(may, u"d MMM"), u8("9 мая"));
    EXPECT_EQ(RuDateFormat::format(may, u"LLL"), u8("май"));
    EXPECT_EQ(RuDateFormat::format(Day{2024, 9, 1}, u"LLLLL"), u8("С"));
}

TEST(RuDateFormatPatterns, YearsAndWeekdaysOfDays)
{
    // The sign of the year is not printed, and yy keeps the last two digits, padded: 2005 gives
    // 05.
    EXPECT_EQ(RuDateFormat::format(Day{-44, 3, 15}, u"y"), u"44");
    EXPECT_EQ(RuDateFormat::format(Day{-44, 3, 15}, u"yy"), u"44");
    EXPECT_EQ(RuDateFormat::format(Day{2005, 1, 1}, u"yy"), u"05");
    EXPECT_EQ(RuDateFormat::format(Day{5, 1, 1}, u"yyyy"), u"0005");
    // A Day carries no time, so the clock fields read as midnight.
    EXPECT_EQ(RuDateFormat::format(Day{2024, 1, 5}, u"HH:mm:ss"), u"00:00:00");

    struct WeekdayCase { Day day; const char* full; const char* shortName; };
    // The first seven rows are one full week and cover each weekday name. Two of the others lie
    // before 1970, where the day number is negative and a plain remainder by 7 could be negative
    // too.
    const WeekdayCase cases[] = {
        {{2024, 1, 1}, "понедельник", "пн"}, {{2024, 1, 2}, "вторник", "вт"},
        {{2024, 1, 3}, "среда", "ср"},       {{2024, 1, 4}, "четверг", "чт"},
        {{2024, 1, 5}, "пятница", "пт"},     {{2024, 1, 6}, "суббота", "сб"},
        {{2024, 1, 7}, "воскресенье", "вс"}, {{1969, 12, 31}, "среда", "ср"},
        {{1970, 1, 1}, "четверг", "чт"},     {{0, 1, 1}, "суббота", "сб"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuDateFormat::format(c.day, u"EEEE"), u8(c.full)) << c.day.description().toStdString();
        EXPECT_EQ(RuDateFormat::format(c.day, u"ccc"), u8(c.shortName)) << c.day.description().toStdString();
    }
}

TEST(RuDateFormatPatterns, LocalFieldsComeFromTheZone)
{
    // Midnight UTC on 5 January less four hours. At +3 it is still Thursday, 23:00; at +5:30 and
    // at Adelaide's summer +10:30 it is already Friday.
    const Date lateThursdayUtc{seconds(1704412800 - 4 * 3600)}; // 2024-01-04T20:00Z
    EXPECT_EQ(RuDateFormat::format(lateThursdayUtc, u"EEEE d, HH:mm", moscow()), u8("четверг 4, 23:00"));
    EXPECT_EQ(RuDateFormat::format(lateThursdayUtc, u"EEEE d, HH:mm", kolkata()), u8("пятница 5, 01:30"));
    EXPECT_EQ(RuDateFormat::format(lateThursdayUtc, u"EEEE d, HH:mm", adelaide()), u8("пятница 5, 06:30"));
    EXPECT_EQ(RuDateFormat::format(lateThursdayUtc, u"EEEE d, HH:mm", QTimeZone(-11 * 3600)),
              u8("четверг 4, 09:00"));
    // One microsecond before 1970 belongs to the last second of 1969, so fields must round down
    // rather than toward zero.
    EXPECT_EQ(RuDateFormat::format(Date{-1}, u"EEEE dd.MM.y HH:mm:ss", utcZone()), u8("среда 31.12.1969 23:59:59"));
}

TEST(RuDateFormatTokens, CutsLiteralsAndFields)
{
    using L = RuDateFormat::Literal;
    using F = RuDateFormat::Field;
    using T = RuDateFormat::Token;
    // Each field holds its letter and run length. The extra parentheses keep the macro from
    // splitting the braced list at its commas.
    EXPECT_EQ(RuDateFormat::tokens(u"dd.MM"), (std::vector<T>{F{u'd', 2}, L{"."}, F{u'M', 2}}));
    // Literals next to each other are not merged: the quoted word stays apart from the spaces
    // around it.
    EXPECT_EQ(RuDateFormat::tokens(u"d 'of' MMMM"),
              (std::vector<T>{F{u'd', 1}, L{" "}, L{"of"}, L{" "}, F{u'M', 4}}));
    EXPECT_EQ(RuDateFormat::tokens(u"''"), (std::vector<T>{L{"'"}}));
    EXPECT_EQ(RuDateFormat::tokens(u"'x"), (std::vector<T>{L{"'"}, L{"x"}}));
    EXPECT_EQ(RuDateFormat::tokens(u"yyyyMM"), (std::vector<T>{F{u'y', 4}, F{u'M', 2}}));
    EXPECT_TRUE(RuDateFormat::tokens(u"").empty());
}

TEST(RuDateFormatTables, NamesInOrder)
{
    EXPECT_EQ(RuDateFormat::months.size(), 12u);
    EXPECT_EQ(RuDateFormat::weekdays.size(), 7u);
    // Month tables start at index 0, so month 1 is entry 0; weekday tables start with Sunday. The
    // plain months are the genitive forms used beside a day, the standalone ones the nominative.
    EXPECT_EQ(RuDateFormat::months[0], u8("января"));
    EXPECT_EQ(RuDateFormat::months[11], u8("декабря"));
    EXPECT_EQ(RuDateFormat::standaloneMonths[4], u8("май"));
    EXPECT_EQ(RuDateFormat::shortMonths[1], u8("февр."));
    EXPECT_EQ(RuDateFormat::standaloneShortMonths[6], u8("июль"));
    EXPECT_EQ(RuDateFormat::weekdays[0], u8("воскресенье"));
    EXPECT_EQ(RuDateFormat::shortWeekdays[6], u8("сб"));
}

TEST(RuDateFormatRender, OddFieldsDoNotCrash)
{
    const DartDateTime::Fields odd{-5, 13, 0, 99, -1, 61, 0, 0};
    // Only 0 to 6 index the seven weekday names; the other values must not read outside the
    // tables.
    for (const int weekday : {-8, -1, 0, 7, 8, 1000}) {
        const QString text = RuDateFormat::render(u"EEEE ccc MMMM MMM LLLLL d H m s y yy", odd, weekday);
        EXPECT_FALSE(text.isEmpty());
    }
    // Month 13 has no name, so its number is printed instead.
    EXPECT_EQ(RuDateFormat::render(u"MMMM", odd, 1), u"13");
}

} // namespace
