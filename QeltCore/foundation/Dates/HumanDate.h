#pragma once
// The fixed Russian date stamps of the feed, sessions, chat list and day
// separators, and the reading of the server's date fields. Every local-time
// question is answered in the zone the caller passes.

#include "Values/Date.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QtCore/QtGlobal>

#include <optional>

namespace qelt {

class JSONValue;

struct HumanDate {
    static QString feedStamp(Date date, const QTimeZone& timeZone);    // 05 янв., 09:07
    static QString sessionStamp(Date date, const QTimeZone& timeZone); // 05.01.2024 09:07
    static QString chatListStamp(Date date, Date now, const QTimeZone& timeZone);
    // Now's calendar day and year in the zone: a list making many stamps within one day
    // keeps it, and each stamp then reads its own date's local time alone.
    struct Today {
        qint64 day = 0;
        qint64 year = 0;
    };
    static Today today(Date now, const QTimeZone& timeZone);
    static QString chatListStamp(Date date, const Today& today, const QTimeZone& timeZone);
    static QString daySeparatorLabel(Date date, Date now, const QTimeZone& timeZone);

    static bool sameDay(Date a, Date b, const QTimeZone& timeZone);
    // Calendar days in the zone from date to now, not 24-hour spans.
    static qint64 localDayDifference(Date date, Date now, const QTimeZone& timeZone);
    // The magnitude of the year with zeros in front up to width digits; no sign.
    static QString zeroPadded(qint64 year, int width = 4);

    // Absent gives none; a string is read as a wire date, an int as its decimal text.
    // Texts without a zone are local times of the given zone.
    static std::optional<Date> parseServerDate(const JSONValue* json, const QTimeZone& timeZone);
    // Absent and empty texts give none.
    static std::optional<Date> parseServerDate(const std::optional<QString>& text, const QTimeZone& timeZone);
    static Date parseServerDateOr(const std::optional<QString>& text, Date fallback, const QTimeZone& timeZone);
};

} // namespace qelt
