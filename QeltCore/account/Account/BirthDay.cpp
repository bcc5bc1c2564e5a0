#include "Account/BirthDay.h"

#include "Dates/DartDateTime.h"

#include <QtCore/QTimeZone>

namespace qelt {

std::optional<BirthDay> BirthDay::fromJSON(const JSONValue& json)
{
    // Read in UTC: a zoned text gives its true instant, a text without a zone gives
    // its wall clock counted as UTC, so the day's fields come out as written and no
    // local gap or overlap can move them.
    const auto parsed = DartDateTime::tryParseJSON(json, QTimeZone::utc());
    if (!parsed)
        return std::nullopt;
    const DartDateTime::Fields f = DartDateTime::civilFields(parsed->microsecondsSinceEpoch);
    // The wire range keeps the year within ±300 000, so it fits an int.
    return BirthDay{int(f.year), int(f.month), int(f.day)};
}

std::optional<QString> BirthDay::wireString() const
{
    const auto noon = DartDateTime::utc(year, month, day, 12);
    if (!noon)
        return std::nullopt;
    return noon->toIso8601String(QTimeZone::utc());
}

} // namespace qelt
