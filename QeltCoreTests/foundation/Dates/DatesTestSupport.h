/*
 * Builds QTimeZone values by database name or fixed offset, and scales whole seconds to the
 * microseconds that Date holds.
 */
#pragma once
// Zones and instants shared by the date tests.

#include <QtCore/QByteArray>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace qelt::testing {

// An unknown id fails the running test without stopping it, and the invalid zone is still
// returned.
inline QTimeZone zone(const char* id)
{
    const QTimeZone tz{QByteArray(id)};
    EXPECT_TRUE(tz.isValid()) << id << " missing from the time-zone database";
    return tz;
}

inline QTimeZone utcZone() { return QTimeZone::utc(); }
inline QTimeZone moscow() { return zone("Europe/Moscow"); }
inline QTimeZone berlin() { return zone("Europe/Berlin"); }
inline QTimeZone kolkata() { return zone("Asia/Kolkata"); }
inline QTimeZone adelaide() { return zone("Australia/Adelaide"); }
inline QTimeZone threeHoursEast() { return QTimeZone(3 * 3600); }

constexpr qint64 seconds(qint64 s) { return s * 1'000'000; }

} // namespace qelt::testing
