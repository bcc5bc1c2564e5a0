#pragma once
// A birth date as the calendar day it is: year, month and day, with no time and
// no zone. Keeping the day rather than an instant is what stops a birthday from
// moving to the day before or after when the device's zone differs from the one
// the date was read or written in.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>

namespace qelt {

struct BirthDay {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to 31

    // The wire forms of a birth date: an ISO-8601 text in the lenient date-time
    // grammar, or an integer read as its decimal digits (19900305). A text with "Z"
    // or an offset names its day in UTC; a text without one names its own wall-clock
    // day, whatever zone the device is in. Anything else, or an unreadable text, is none.
    static std::optional<BirthDay> fromJSON(const JSONValue& json);

    // The calendar day on which the instant falls in the zone (the instant moved by
    // the zone's offset there), as CalendarMonth::Day::today gives it.
    static BirthDay fromDate(Date date, const QTimeZone& timeZone);
    // The first instant of the day in the zone; none outside the range of a wire date
    // and for a day the zone skipped.
    std::optional<Date> date(const QTimeZone& timeZone) const;

    // Noon UTC of the day in the extended ISO-8601 form with milliseconds:
    // 1990-03-05T12:00:00.000Z. Any reader, zone-aware or not, finds the same day
    // in it. None when the day lies outside the range of a wire date.
    std::optional<QString> wireString() const;

    friend auto operator<=>(const BirthDay&, const BirthDay&) = default;
};

} // namespace qelt

template<>
struct std::hash<qelt::BirthDay> {
    std::size_t operator()(const qelt::BirthDay& d) const noexcept
    {
        return (std::hash<int>{}(d.year) * 31 + std::hash<int>{}(d.month)) * 37 + std::hash<int>{}(d.day);
    }
};
