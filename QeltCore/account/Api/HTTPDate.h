#pragma once
// The fixed HTTP-date form "EEE, dd MMM yyyy HH:mm:ss 'GMT'" (English names, UTC).

#include <QtCore/QString>

#include <optional>

namespace qelt {

// Seconds since 1970 of a text in that form, read strictly: only a text that formats
// back to itself (right weekday, two-digit day, real calendar date) is a date.
std::optional<qint64> exactHTTPDateSeconds(const QString& text);

} // namespace qelt
