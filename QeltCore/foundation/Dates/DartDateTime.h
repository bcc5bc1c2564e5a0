#pragma once
// The wire date-time: the instant in microseconds plus whether it is read and
// written as UTC or as local wall-clock time. Every local-time question is
// answered against the zone the caller passes.

#include "Values/Date.h"

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QTimeZone>
#include <QtCore/QtGlobal>

#include <cstddef>
#include <functional>
#include <optional>

namespace qelt {

class JSONValue;

struct DartDateTime {
    qint64 microsecondsSinceEpoch = 0; // the true instant, whatever isUtc says
    bool isUtc = false;

    // Largest magnitude of a value made by utc, local or tryParse: 100 000 000 days.
    static constexpr qint64 maxMicroseconds = 8'640'000'000'000'000'000;

    struct Fields {
        qint64 year = 0;
        qint64 month = 0; // 1 to 12
        qint64 day = 0;   // 1 to 31
        qint64 hour = 0;
        qint64 minute = 0;
        qint64 second = 0;
        qint64 millisecond = 0;
        qint64 microsecond = 0;

        friend bool operator==(const Fields&, const Fields&) = default;
    };

    static DartDateTime fromDate(Date date, bool isUtc);
    static qint64 microseconds(Date date) { return date.microsecondsSinceEpoch; }

    Date date() const { return Date{microsecondsSinceEpoch}; }
    DartDateTime toUtc() const { return {microsecondsSinceEpoch, true}; }
    DartDateTime toLocal() const { return {microsecondsSinceEpoch, false}; }

    Fields fields(const QTimeZone& timeZone) const;

    static std::optional<DartDateTime> utc(qint64 year, qint64 month, qint64 day, qint64 hour = 0,
                                           qint64 minute = 0, qint64 second = 0,
                                           qint64 millisecond = 0, qint64 microsecond = 0);
    static std::optional<DartDateTime> local(qint64 year, qint64 month, qint64 day, qint64 hour,
                                             qint64 minute, qint64 second, qint64 millisecond,
                                             qint64 microsecond, const QTimeZone& timeZone);

    static std::optional<DartDateTime> tryParse(QStringView text, const QTimeZone& timeZone);
    // A string is parsed; an int is parsed as its decimal text (20240105 is a date).
    static std::optional<DartDateTime> tryParseJSON(const JSONValue& json, const QTimeZone& timeZone);

    // Local values are written as wall-clock time without an offset.
    QString toIso8601String(const QTimeZone& timeZone) const;
    QString description() const;

    // Calendar helpers shared by the day texts and the month calendar.
    static Fields civilFields(qint64 microseconds);
    static qint64 epochDay(qint64 januaryFirstOfYear);

    // The zone's offset from GMT, in microseconds, at floor(microseconds / 10^6) seconds.
    static qint64 offsetMicroseconds(const QTimeZone& timeZone, qint64 microseconds);
    // The instant moved by the zone's offset there: the wall clock read as if it were UTC.
    // Saturates at the ends of the 64-bit range.
    static qint64 wallMicroseconds(qint64 microseconds, const QTimeZone& timeZone);

    friend bool operator==(const DartDateTime&, const DartDateTime&) = default;
};

} // namespace qelt

template<>
struct std::hash<qelt::DartDateTime> {
    std::size_t operator()(const qelt::DartDateTime& v) const noexcept
    {
        return std::hash<qint64>{}(v.microsecondsSinceEpoch) * 31 + (v.isUtc ? 1 : 0);
    }
};

template<>
struct std::hash<qelt::DartDateTime::Fields> {
    std::size_t operator()(const qelt::DartDateTime::Fields& f) const noexcept
    {
        std::size_t h = 0;
        for (qint64 v : {f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond, f.microsecond})
            h = h * 1'000'003 ^ std::hash<qint64>{}(v);
        return h;
    }
};
