/*
 * Does day and month arithmetic for a Monday-first month grid by turning dates into UTC midnights
 * and back, so a zone matters only when an instant is mapped to its local day. Moving by days,
 * finding the ends of a month and laying out weeks all rely on the normalising done in
 * fromYearMonthDay. The grid starts at the first visible Monday, and its row count comes from the
 * distance to the closing Sunday.
 */
#include "Dates/CalendarMonth.h"

#include <limits>

namespace qelt {

namespace {

constexpr qint64 usPerDay = 86'400'000'000;

qint64 floorMod(qint64 a, qint64 b)
{
    // The % operator keeps the sign of the dividend: -4 % 7 is -4, which becomes 3 here.
    const qint64 r = a % b;
    return r < 0 ? r + b : r;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // A sum can overflow only when both operands have the same sign, so the sign of b alone tells
    // which end was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return sum;
}

CalendarMonth::Day dayOf(qint64 microseconds)
{
    const DartDateTime::Fields f = DartDateTime::civilFields(microseconds);
    return CalendarMonth::Day{f.year, f.month, f.day};
}

} // namespace

// Midnight UTC of the wall date is in range exactly when the day number is, so the
// wire date arithmetic does the carrying and the range check.
CalendarMonth::Day CalendarMonth::Day::fromYearMonthDay(qint64 year, qint64 month, qint64 day)
{
    if (const auto midnight = DartDateTime::utc(year, month, day))
        return dayOf(midnight->microsecondsSinceEpoch);
    return Day{};
}

CalendarMonth::Day CalendarMonth::Day::today(Date now, const QTimeZone& timeZone)
{
    return dayOf(DartDateTime::wallMicroseconds(DartDateTime::microseconds(now), timeZone));
}

qint64 CalendarMonth::Day::dayNumber() const
{
    // Midnight is an exact multiple of a day, so the division has no remainder to round, before
    // 1970 as well.
    if (const auto midnight = DartDateTime::utc(year, month, day))
        return midnight->microsecondsSinceEpoch / usPerDay;
    return 0;
}

CalendarMonth::Day CalendarMonth::Day::adding(qint64 days) const
{
    return fromYearMonthDay(year, month, saturatingAdd(day, days));
}

int CalendarMonth::Day::weekday() const
{
    // Day 0 was a Thursday: 0 + 3 gives 3, plus 1 is 4. Day -4, a Sunday, gives floorMod(-1, 7) =
    // 6 and so 7.
    return int(floorMod(dayNumber() + 3, 7)) + 1;
}

QString CalendarMonth::Day::description() const
{
    return QString::asprintf("%04lld-%02lld-%02lld", static_cast<long long>(year),
                             static_cast<long long>(month), static_cast<long long>(day));
}

CalendarMonth CalendarMonth::adding(qint64 months) const
{
    // Months are counted from January of year 0 in 128 bits, so no step overflows. January 2024
    // minus one month is 24287, which splits into year 2023 and remainder 11, December.
    const __int128 total = __int128(year) * 12 + (month - 1) + months;
    __int128 y = total / 12;
    __int128 m = total % 12;
    // Division truncates toward zero, so a negative total borrows a year: -1 becomes December of
    // year -1.
    if (m < 0) {
        m += 12;
        y -= 1;
    }
    const __int128 maxYear = std::numeric_limits<qint64>::max();
    const __int128 minYear = std::numeric_limits<qint64>::min();
    return CalendarMonth{qint64(std::clamp(y, minYear, maxYear)), qint64(m) + 1};
}

bool CalendarMonth::hasPrevious() const
{
    return *this > first;
}

bool CalendarMonth::hasNext() const
{
    return *this < last;
}

CalendarMonth::Day CalendarMonth::firstDay() const
{
    return Day::fromYearMonthDay(year, month, 1);
}

CalendarMonth::Day CalendarMonth::lastDay() const
{
    // Stepping back from the first of the next month avoids a table of month lengths and handles
    // leap years: for February 2024 it is 1 March minus one day, the 29th.
    return adding(1).firstDay().adding(-1);
}

CalendarMonth::Day CalendarMonth::firstVisibleDay() const
{
    const Day first = firstDay();
    // 1 March 2024 is a Friday, weekday 5, so the grid starts four days earlier, on 26 February.
    return first.adding(-(first.weekday() - 1));
}

int CalendarMonth::rowCount() const
{
    const Day last = lastDay();
    // Both ends are whole weeks: 26 February to 31 March 2024 is 35 days, which gives 5 rows.
    const Day sunday = last.adding(7 - last.weekday());
    const qint64 rows = (sunday.dayNumber() - firstVisibleDay().dayNumber() + 1) / 7;
    // At the very ends of the day range one end of the month falls back to
    // 1970-01-01; the count must still be a usable size.
    return int(std::clamp<qint64>(rows, 0, 6));
}

std::vector<std::array<CalendarMonth::Day, 7>> CalendarMonth::weeks() const
{
    std::vector<std::array<Day, 7>> rows(static_cast<std::size_t>(rowCount()));
    Day day = firstVisibleDay();
    for (auto& week : rows) {
        for (Day& cell : week) {
            cell = day;
            day = day.adding(1);
        }
    }
    return rows;
}

} // namespace qelt
