#pragma once
// How the application picks between the light and the dark palette: the mode, the
// daily dark schedule and the pair of palettes of one theme group.

#include "Appearance/Palette.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QTimeZone>

#include <array>
#include <optional>

namespace qelt {

enum class ThemeMode { system, light, dark, schedule };
inline constexpr std::array<ThemeMode, 4> allThemeModes{ThemeMode::system, ThemeMode::light, ThemeMode::dark,
                                                        ThemeMode::schedule};
QString rawValue(ThemeMode mode);
std::optional<ThemeMode> themeModeFromRawValue(QStringView raw);

struct DayTime {
    int hour = 0;
    int minute = 0;

    // The local hour and minute of the moment in the zone.
    static DayTime fromDate(const QDateTime& date, const QTimeZone& zone);
    int minutesOfDay() const { return hour * 60 + minute; }

    friend bool operator==(const DayTime&, const DayTime&) = default;
};

struct Appearance {
    ThemeMode mode = ThemeMode::system;
    DayTime from = defaultFrom();
    DayTime to = defaultTo();

    static constexpr DayTime defaultFrom() { return DayTime{21, 0}; }
    static constexpr DayTime defaultTo() { return DayTime{7, 0}; }

    // Schedule: dark from `from` (inclusive) to `to` (exclusive), across midnight when
    // `from` is later; never when the two are equal.
    bool isDark(bool systemDark, const DayTime& now) const;

    QByteArray toJSON() const;
    // None when the bytes are no appearance object or name no known mode.
    static std::optional<Appearance> fromJSON(const QByteArray& data);

    friend bool operator==(const Appearance&, const Appearance&) = default;
};

namespace DarkSchedule {
// The earlier of the next moments after `after` at which the local time in the zone
// is `from` or `to`, seconds zero. A local time that a clock change skips on some day
// is taken on the next day that has it.
QDateTime nextChange(const QDateTime& after, const DayTime& from, const DayTime& to, const QTimeZone& zone);
} // namespace DarkSchedule

struct ThemePair {
    QString key;
    Palette light;
    Palette dark;

    // The palette on the side of its own mode, the built-in default on the other.
    static ThemePair single(const Palette& palette);

    QByteArray toJSON() const;
    static std::optional<ThemePair> fromJSON(const QByteArray& data);

    friend bool operator==(const ThemePair&, const ThemePair&) = default;
};

} // namespace qelt
