#pragma once
// Times in the columns of the message database: floating seconds since 1970 in most
// tables, since 2001 in readState (and inside the stored records). One place for both
// epochs, so that a column never gets the other one.

#include "Values/Date.h"

#include <optional>

namespace qelt::StoredTime {

double seconds1970(Date date);
// None for a number that is not finite or lies outside the range of a date.
std::optional<Date> from1970(double seconds);

double seconds2001(Date date);
std::optional<Date> from2001(double seconds);

} // namespace qelt::StoredTime
