#pragma once
// Civil months and days of the events calendar, the date pickers and the family
// tree forms: no time, no zone, weeks from Monday to Sunday.

#include "Dates/DartDateTime.h"
#include "Values/Date.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QtCore/QtGlobal>

#include <algorithm>
#include <array>
#include <compare>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <ranges>
#include <unordered_map>
#include <vector>

namespace qelt {

struct CalendarMonth {
    qint64 year = 0;
    qint64 month = 1; // 1 to 12

    struct Day {
        qint64 year = 1970;
        qint64 month = 1;
        qint64 day = 1;

        // Normalised: the month is carried into the year, then the day counts from the
        // first of that month (day 0 is the last day of the month before). Outside the
        // range of 100 000 000 days around 1970 the answer is 1970-01-01.
        static Day fromYearMonthDay(qint64 year, qint64 month, qint64 day);
        // The local date of a point in time in the zone.
        static Day today(Date now, const QTimeZone& timeZone);

        qint64 dayNumber() const; // 0 is 1970-01-01; 0 outside the range
        Day adding(qint64 days) const;
        int weekday() const; // 1 is Monday, 7 is Sunday
        bool isWeekend() const { return weekday() >= 6; }
        QString description() const; // 2024-01-05

        friend auto operator<=>(const Day&, const Day&) = default;
    };

    static const CalendarMonth first;
    static const CalendarMonth last;

    static CalendarMonth fromDay(const Day& day) { return CalendarMonth{day.year, day.month}; }

    CalendarMonth adding(qint64 months) const; // not held within first..last
    bool hasPrevious() const;
    bool hasNext() const;

    Day firstDay() const;
    Day lastDay() const;
    Day firstVisibleDay() const; // the Monday on or before the first
    int rowCount() const;        // 4, 5 or 6
    std::vector<std::array<Day, 7>> weeks() const;

    friend auto operator<=>(const CalendarMonth&, const CalendarMonth&) = default;
};

inline constexpr CalendarMonth CalendarMonth::first{2020, 1};
inline constexpr CalendarMonth CalendarMonth::last{2035, 12};

// Which events start on a day, and how many start on each day. Only the start
// counts: an event spanning several days belongs to its first local day alone.
// The start is read by the function passed in; the forms without one read a
// `startsAt` point in time (the family event's start).
struct CalendarDayEvents {
    // Reads `startsAt` whether the event keeps it as a field or answers it from a method.
    template<typename Event>
    static constexpr auto startsAtMember = [](const Event& event) -> Date {
        if constexpr (requires { { event.startsAt() } -> std::convertible_to<Date>; })
            return event.startsAt();
        else
            return event.startsAt;
    };

    template<std::ranges::input_range Events, typename StartsAt>
        requires std::invocable<const StartsAt&, const std::ranges::range_value_t<Events>&>
    static std::vector<std::ranges::range_value_t<Events>> on(const CalendarMonth::Day& day,
                                                              const Events& events, StartsAt startsAt,
                                                              const QTimeZone& timeZone)
    {
        using Event = std::ranges::range_value_t<Events>;
        std::vector<std::pair<Date, const Event*>> matching;
        for (const Event& event : events) {
            const Date start = std::invoke(startsAt, event);
            if (CalendarMonth::Day::today(start, timeZone) == day)
                matching.emplace_back(start, &event);
        }
        std::stable_sort(matching.begin(), matching.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Event> result;
        result.reserve(matching.size());
        for (const auto& [start, event] : matching)
            result.push_back(*event);
        return result;
    }

    template<std::ranges::input_range Events, typename StartsAt>
        requires std::invocable<const StartsAt&, const std::ranges::range_value_t<Events>&>
    static std::unordered_map<CalendarMonth::Day, qint64> counts(const Events& events, StartsAt startsAt,
                                                                 const QTimeZone& timeZone);

    template<std::ranges::input_range Events>
    static auto on(const CalendarMonth::Day& day, const Events& events, const QTimeZone& timeZone)
    {
        return on(day, events, startsAtMember<std::ranges::range_value_t<Events>>, timeZone);
    }

    template<std::ranges::input_range Events>
    static auto counts(const Events& events, const QTimeZone& timeZone)
    {
        return counts(events, startsAtMember<std::ranges::range_value_t<Events>>, timeZone);
    }
};

} // namespace qelt

template<>
struct std::hash<qelt::CalendarMonth> {
    std::size_t operator()(const qelt::CalendarMonth& m) const noexcept
    {
        return std::hash<qint64>{}(m.year) * 31 + std::hash<qint64>{}(m.month);
    }
};

template<>
struct std::hash<qelt::CalendarMonth::Day> {
    std::size_t operator()(const qelt::CalendarMonth::Day& d) const noexcept
    {
        return (std::hash<qint64>{}(d.year) * 31 + std::hash<qint64>{}(d.month)) * 37
            + std::hash<qint64>{}(d.day);
    }
};

namespace qelt {

template<std::ranges::input_range Events, typename StartsAt>
    requires std::invocable<const StartsAt&, const std::ranges::range_value_t<Events>&>
std::unordered_map<CalendarMonth::Day, qint64> CalendarDayEvents::counts(const Events& events,
                                                                         StartsAt startsAt,
                                                                         const QTimeZone& timeZone)
{
    std::unordered_map<CalendarMonth::Day, qint64> result;
    for (const auto& event : events)
        ++result[CalendarMonth::Day::today(std::invoke(startsAt, event), timeZone)];
    return result;
}

} // namespace qelt
