#pragma once
// The create-event form's model (its checks, the start picked as day and time, the body it
// sends), the placing of events on local calendar days, and the upcoming-events counts.
// Every local day is the wall-clock day in the given zone at the instant's own offset.

#include "Dates/CalendarMonth.h"
#include "Events/FamilyEvent.h"

#include <QtCore/QHash>
#include <QtCore/QList>

#include <unordered_map>

namespace qelt {

struct EventDraft {
    QString title;
    QString location;
    QString description;
    Date startsAt;
    std::optional<QString> familyId;

    // Starts one day after now.
    static EventDraft make(std::optional<QString> initialTitle, std::optional<QString> familyId, Date now);

    // "Укажите название" while the trimmed title is empty.
    std::optional<QString> titleError() const;
    bool isValid() const;
    QString startsText(const QTimeZone& timeZone) const;
    // From now to 3650 days of 86,400 seconds later.
    static std::pair<Date, Date> pickerRange(Date now);
    // hour:minute:00 on the local day of `day`; out-of-range hours and minutes carry over,
    // a time in a daylight-saving gap is settled as the local-time rule does. `day`
    // unchanged when the result lies beyond the representable range.
    static Date combine(Date day, qint64 hour, qint64 minute, const QTimeZone& timeZone);
    JSONValue body() const;

    friend bool operator==(const EventDraft&, const EventDraft&) = default;
};

struct EventsCalendar {
    static constexpr int maxMarkers = 4;

    // The events starting on the local day, earliest first (ties in list order).
    static QList<FamilyEvent> eventsOn(const CalendarMonth::Day& day, const QList<FamilyEvent>& events,
                                       const QTimeZone& timeZone);
    static std::unordered_map<CalendarMonth::Day, qint64> countsByDay(const QList<FamilyEvent>& events,
                                                                       const QTimeZone& timeZone);
    // "5 марта, четверг", with " · 3" for a count of one or more.
    static QString dayHeader(const CalendarMonth::Day& day, qint64 count);
};

struct EventDayCounts {
    qint64 today = 0;
    qint64 tomorrow = 0;
    qint64 dayAfter = 0;
    // Starting within windowDays days, today included.
    qint64 window = 0;

    static EventDayCounts compute(const QList<FamilyEvent>& events, qint64 windowDays, Date now,
                                  const QTimeZone& timeZone);
    friend bool operator==(const EventDayCounts&, const EventDayCounts&) = default;
};

} // namespace qelt
