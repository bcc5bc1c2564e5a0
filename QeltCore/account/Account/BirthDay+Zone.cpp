#include "Account/BirthDay.h"

#include "Dates/DartDateTime.h"

namespace qelt {

BirthDay BirthDay::fromDate(Date date, const QTimeZone& timeZone)
{
    const DartDateTime::Fields f =
        DartDateTime::civilFields(DartDateTime::wallMicroseconds(date.microsecondsSinceEpoch, timeZone));
    return BirthDay{int(f.year), int(f.month), int(f.day)};
}

std::optional<Date> BirthDay::date(const QTimeZone& timeZone) const
{
    const auto noon = DartDateTime::utc(year, month, day, 12);
    if (!noon)
        return std::nullopt;
    // Midnight on the zone's wall clock; where the zone skips midnight (a change of
    // offset at 00:00) the day begins at the first instant after the gap.
    const qint64 wallMidnight = noon->microsecondsSinceEpoch - 12LL * 3600 * 1'000'000;
    qint64 guess = wallMidnight - DartDateTime::offsetMicroseconds(timeZone, wallMidnight);
    guess = wallMidnight - DartDateTime::offsetMicroseconds(timeZone, guess);
    while (fromDate(Date{guess}, timeZone) < *this)
        guess += 15LL * 60 * 1'000'000;
    while (true) {
        const qint64 earlier = guess - 15LL * 60 * 1'000'000;
        if (!(fromDate(Date{earlier}, timeZone) == *this))
            break;
        guess = earlier;
    }
    // A day the zone skipped altogether (Samoa's 30 December 2011) has no start.
    if (!(fromDate(Date{guess}, timeZone) == *this))
        return std::nullopt;
    return Date{guess};
}

} // namespace qelt
