/*
 * Decides whether the dark look applies, finds the next moment a schedule switches it, and stores
 * the appearance and the light and dark palette pair as compact JSON. Times of day are kept as
 * hour and minute and gain a meaning only with a time zone. Reading is forgiving about the two
 * schedule times but not about the mode or the palettes.
 */
#include "Appearance/ThemeAppearance.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace qelt {

QString rawValue(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system:
        return QStringLiteral("system");
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::schedule:
        return QStringLiteral("schedule");
    }
    return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromRawValue(QStringView raw)
{
    for (ThemeMode mode : allThemeModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

DayTime DayTime::fromDate(const QDateTime& date, const QTimeZone& zone)
{
    // Seconds are dropped, so 21:59:59 still counts as 21:59.
    const QTime time = date.toTimeZone(zone).time();
    return DayTime{time.hour(), time.minute()};
}

bool Appearance::isDark(bool systemDark, const DayTime& now) const
{
    switch (mode) {
    case ThemeMode::system:
        return systemDark;
    case ThemeMode::light:
        return false;
    case ThemeMode::dark:
        return true;
    case ThemeMode::schedule: {
        const int start = from.minutesOfDay();
        const int end = to.minutesOfDay();
        const int minute = now.minutesOfDay();
        // Equal times mean an empty schedule, never dark, rather than a full day.
        if (start == end)
            return false;
        // The start minute is dark and the end minute is light again.
        if (start < end)
            return minute >= start && minute < end;
        // The span crosses midnight. From 22:00 to 07:00, 23:30 passes the first test and 06:59
        // the second, while 07:00 passes neither.
        return minute >= start || minute < end;
    }
    }
    return false;
}

namespace {

QJsonObject dayTimeJSON(const DayTime& time)
{
    return QJsonObject{{QStringLiteral("hour"), time.hour}, {QStringLiteral("minute"), time.minute}};
}

std::optional<DayTime> dayTimeFrom(const QJsonValue& value)
{
    // toObject() gives an empty object for any other type, so an absent time fails the number
    // check below.
    const QJsonObject json = value.toObject();
    const QJsonValue hour = json.value(QStringLiteral("hour"));
    const QJsonValue minute = json.value(QStringLiteral("minute"));
    if (!hour.isDouble() || !minute.isDouble())
        return std::nullopt;
    // A fraction such as 7.5 is no whole number, so toInt() returns the -1 and the range check
    // rejects it.
    const DayTime time{hour.toInt(-1), minute.toInt(-1)};
    if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59)
        return std::nullopt;
    return time;
}

std::optional<QJsonObject> objectOf(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

QByteArray Appearance::toJSON() const
{
    const QJsonObject json{{QStringLiteral("mode"), rawValue(mode)},
                           {QStringLiteral("from"), dayTimeJSON(from)},
                           {QStringLiteral("to"), dayTimeJSON(to)}};
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::optional<Appearance> Appearance::fromJSON(const QByteArray& data)
{
    const auto json = objectOf(data);
    if (!json)
        return std::nullopt;
    // An absent or unknown mode rejects the whole value, while a bad time below only falls back to
    // its default.
    const auto mode = themeModeFromRawValue(json->value(QStringLiteral("mode")).toString());
    if (!mode)
        return std::nullopt;
    Appearance appearance;
    appearance.mode = *mode;
    appearance.from = dayTimeFrom(json->value(QStringLiteral("from"))).value_or(defaultFrom());
    appearance.to = dayTimeFrom(json->value(QStringLiteral("to"))).value_or(defaultTo());
    return appearance;
}

QDateTime DarkSchedule::nextChange(const QDateTime& after, const DayTime& from, const DayTime& to,
                                   const QTimeZone& zone)
{
    // The calendar day is that of the given zone, which can differ from the day in the zone of the
    // moment itself.
    const QDate today = after.toTimeZone(zone).date();
    QDateTime best;
    for (const DayTime& target : {from, to}) {
        const QTime time(target.hour, target.minute);
        // Two days cover every case; the third covers a day whose clock change skips the time.
        for (int day = 0; day <= 2; ++day) {
            // In a clock change Qt may shift a skipped time instead of calling it invalid, so the
            // time is read back and compared. The candidate must also be strictly later: at
            // exactly 22:00, a change due at 22:00 is looked for on the next day.
            const QDateTime candidate(today.addDays(day), time, zone);
            if (!candidate.isValid() || candidate.toTimeZone(zone).time() != time || candidate <= after)
                continue;
            if (!best.isValid() || candidate < best)
                best = candidate;
            // Days are tried in ascending order, so the first that fits is the earliest for this
            // target.
            break;
        }
    }
    // Stays an invalid QDateTime when no candidate fitted.
    return best;
}

// The palette fills the half of its own mode and a built-in one fills the other; the pair takes
// the palette's id as its key.
ThemePair ThemePair::single(const Palette& palette)
{
    if (palette.isDark())
        return ThemePair{palette.id, Palette::lightDefault(), palette};
    return ThemePair{palette.id, palette, Palette::darkDefault()};
}

QByteArray ThemePair::toJSON() const
{
    const QJsonObject json{
        {QStringLiteral("key"), key}, {QStringLiteral("light"), light.toJSON()}, {QStringLiteral("dark"), dark.toJSON()}};
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::optional<ThemePair> ThemePair::fromJSON(const QByteArray& data)
{
    const auto json = objectOf(data);
    if (!json)
        return std::nullopt;
    // A missing half becomes an empty object, which has no primary colour and so reads as none.
    // Both halves are required, but a missing key just becomes an empty text.
    const auto light = Palette::fromJSON(json->value(QStringLiteral("light")).toObject());
    const auto dark = Palette::fromJSON(json->value(QStringLiteral("dark")).toObject());
    if (!light || !dark)
        return std::nullopt;
    return ThemePair{json->value(QStringLiteral("key")).toString(), *light, *dark};
}

} // namespace qelt
