#pragma once
// Whether the interface is drawn light or dark: the user's mode, the daily dark
// schedule and their JSON form, which the device and the user's server-side settings
// (read by the user's other devices) share.

#include "Values/EnumCases.h"
#include "Values/JSONValue.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QTimeZone>

#include <array>
#include <compare>
#include <optional>

namespace qelt {

enum class ThemeMode { system, light, dark, schedule };
template <>
inline constexpr std::array<ThemeMode, 4> allCases<ThemeMode>{ThemeMode::system, ThemeMode::light, ThemeMode::dark,
                                                           ThemeMode::schedule};
QString rawValue(ThemeMode mode);
// Exactly one of the four raw values; no trimming, case-sensitive.
template <>
std::optional<ThemeMode> fromRawValue<ThemeMode>(QStringView raw);
QString title(ThemeMode mode);
QString shortTitle(ThemeMode mode);

struct DayTime {
    int hour = 0;   // 0...23
    int minute = 0; // 0...59

    // Clamps both fields into their ranges.
    static DayTime make(int hour, int minute);
    // The local hour and minute of the moment in the zone.
    static DayTime fromDate(const QDateTime& date, const QTimeZone& zone);
    // "H:M" with one or more digits each and an optional sign, blanks allowed only at
    // both ends; none for anything else or a field out of range (no clamping).
    static std::optional<DayTime> parse(const std::optional<QString>& text);

    int minutes() const { return hour * 60 + minute; }
    // "HH:MM".
    QString text() const;

    friend bool operator==(const DayTime&, const DayTime&) = default;
    friend std::strong_ordering operator<=>(const DayTime& a, const DayTime& b) { return a.minutes() <=> b.minutes(); }
};

struct Appearance {
    // The member of the user's server-side settings that holds the appearance.
    static inline const QString settingsKey = QStringLiteral("appearance");

    ThemeMode mode = ThemeMode::system;
    DayTime from = defaultFrom();
    DayTime to = defaultTo();

    static constexpr DayTime defaultFrom() { return DayTime{21, 0}; }
    static constexpr DayTime defaultTo() { return DayTime{7, 0}; }

    bool isDark(bool systemDark, const DayTime& now) const;

    // {"mode": raw value, "from": "HH:MM", "to": "HH:MM"}.
    JSONValue json() const;
    // None unless an object with one of the four modes; a time that is missing or
    // unreadable takes its default. Times written by earlier versions of this program
    // as {"hour": h, "minute": m} are still read.
    static std::optional<Appearance> fromJSON(const std::optional<JSONValue>& json);
    // The member "appearance" of a settings dictionary.
    static std::optional<Appearance> fromSettings(const std::optional<JSONObject>& settings);

    friend bool operator==(const Appearance&, const Appearance&) = default;
};

namespace DarkSchedule {
// Dark from `from` (inclusive) to `to` (exclusive), across midnight when `from` is
// later; never when the two are equal.
bool isDark(const DayTime& now, const DayTime& from, const DayTime& to);
// The earlier of the next moments after `after` at which the local time in the zone
// is `from` or `to`, seconds zero. A local time that a clock change skips is taken as
// the first moment after the gap; a repeated one at its first occurrence.
QDateTime nextChange(const QDateTime& after, const DayTime& from, const DayTime& to, const QTimeZone& zone);
} // namespace DarkSchedule

} // namespace qelt
