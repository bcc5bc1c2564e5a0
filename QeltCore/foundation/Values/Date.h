/*
 * Wraps one signed count of microseconds since the Unix epoch, so ordering and equality are plain
 * integer comparisons.
 */
#pragma once
// A point in time with microsecond precision.

#include <QtCore/QDateTime>
#include <QtCore/QtGlobal>

#include <chrono>
#include <compare>

namespace qelt {

struct Date {
    qint64 microsecondsSinceEpoch = 0; // since 1970-01-01T00:00:00Z

    static constexpr Date fromMicroseconds(qint64 us) { return Date{us}; }
    static constexpr Date fromMilliseconds(qint64 ms) { return Date{ms * 1000}; }
    static Date now()
    {
        using namespace std::chrono;
        return Date{duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()};
    }

    // Whole milliseconds, rounded toward negative infinity.
    constexpr qint64 milliseconds() const
    {
        // Integer division truncates toward zero, so negative counts are negated and rounded up
        // first: -1 gives -(1000 / 1000) = -1, where plain division would give 0, while -1000
        // stays -1.
        return microsecondsSinceEpoch >= 0 ? microsecondsSinceEpoch / 1000
                                           : -((-microsecondsSinceEpoch + 999) / 1000);
    }
    QDateTime toUTCDateTime() const { return QDateTime::fromMSecsSinceEpoch(milliseconds(), Qt::UTC); }

    friend constexpr auto operator<=>(const Date&, const Date&) = default;
};

} // namespace qelt
