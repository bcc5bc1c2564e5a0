#include "ChatStore/StoredTime.h"

#include "Chats/StoredForm.h"

namespace qelt::StoredTime {

double seconds1970(Date date) { return double(date.microsecondsSinceEpoch) / 1e6; }

std::optional<Date> from1970(double seconds)
{
    // The 2001 reading keeps the fraction's precision; shift its result back.
    const auto since2001 = StoredDate::fromSeconds(seconds);
    if (!since2001)
        return std::nullopt;
    return Date{since2001->microsecondsSinceEpoch - StoredDate::referenceMicroseconds};
}

double seconds2001(Date date)
{
    return double(date.microsecondsSinceEpoch - StoredDate::referenceMicroseconds) / 1e6;
}

std::optional<Date> from2001(double seconds) { return StoredDate::fromSeconds(seconds); }

} // namespace qelt::StoredTime
