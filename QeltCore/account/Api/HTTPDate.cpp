/*
 * Checks the text's shape with a regular expression, then the calendar, weekday and clock values,
 * and converts the result to seconds by day arithmetic, with no time zone involved.
 */
#include "Api/HTTPDate.h"

#include <QtCore/QDate>
#include <QtCore/QRegularExpression>

#include <array>

namespace qelt {

namespace {

// Monday first, to match QDate::dayOfWeek(), which counts from 1.
constexpr std::array<const char*, 7> weekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

std::optional<qint64> exactHTTPDateSeconds(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "\\A([A-Z][a-z]{2}), ([0-9]{2}) ([A-Z][a-z]{2}) ([0-9]{4,}) ([0-9]{2}):([0-9]{2}):([0-9]{2}) GMT\\z"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (match.capturedView(3) == QLatin1String(months[i]))
            month = i + 1;
    }
    const QString yearText = match.captured(4);
    // Zero padding beyond four digits is refused: "0999" passes, "02024" does not.
    if (month == 0 || (yearText.size() > 4 && yearText.startsWith(u'0')))
        return std::nullopt;
    bool ok = false;
    const int year = yearText.toInt(&ok);
    const int day = match.capturedView(2).toInt();
    const QDate date(year, month, day);
    // A year too large for int clears ok.
    if (!ok || year < 1 || !date.isValid())
        return std::nullopt;
    if (match.capturedView(1) != QLatin1String(weekdays[date.dayOfWeek() - 1]))
        return std::nullopt;
    const int hours = match.capturedView(5).toInt();
    const int minutes = match.capturedView(6).toInt();
    const int seconds = match.capturedView(7).toInt();
    if (hours >= 24 || minutes >= 60 || seconds >= 60)
        return std::nullopt;
    // "Fri, 02 Jan 1970 01:00:05 GMT" gives 1 * 86400 + 3600 + 5 = 90005; dates before 1970 come
    // out negative. Julian days are 64-bit, so large years do not overflow.
    return (date.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * 86400 + hours * 3600 + minutes * 60 + seconds;
}

} // namespace qelt
