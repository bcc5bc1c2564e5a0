/*
 * Holds the rules of the create form and the day arithmetic for events. A draft starts from make,
 * gets its start from combine, is checked on its trimmed title and becomes JSON in body. The
 * calendar functions pass the event's start to shared day helpers, while the badge counts compare
 * local day numbers, so midnight in the given zone separates the days, not 24 elapsed hours.
 */
#include "Events/EventDraft.h"

#include "Dates/DartDateTime.h"
#include "Dates/RuDateFormat.h"
#include "Values/Trimming.h"

namespace qelt {

namespace {

constexpr qint64 secondMicros = 1'000'000;
constexpr qint64 dayMicros = 86'400 * secondMicros;

// C++ division rounds toward zero, which would put instants just before 1970 on day 0. With a = -1
// and b = dayMicros the quotient is 0 and the remainder -1; the signs differ, so the result
// becomes -1.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The local day number of an instant: 0 is 1970-01-01.
qint64 localDayNumber(Date date, const QTimeZone& timeZone)
{
    return floorDiv(DartDateTime::wallMicroseconds(date.microsecondsSinceEpoch, timeZone), dayMicros);
}

} // namespace

EventDraft EventDraft::make(std::optional<QString> initialTitle, std::optional<QString> familyId, Date now)
{
    EventDraft draft;
    draft.title = initialTitle.value_or(QString());
    // Adds 86,400 elapsed seconds, so across a clock change the proposed wall time can differ from
    // the present one.
    draft.startsAt = Date{now.microsecondsSinceEpoch + dayMicros};
    draft.familyId = std::move(familyId);
    return draft;
}

std::optional<QString> EventDraft::titleError() const
{
    if (trimmed(title).isEmpty())
        return QStringLiteral("Укажите название");
    return std::nullopt;
}

bool EventDraft::isValid() const { return !titleError(); }

QString EventDraft::startsText(const QTimeZone& timeZone) const
{
    return RuDateFormat::format(startsAt, u"dd MMMM yyyy, HH:mm", timeZone);
}

std::pair<Date, Date> EventDraft::pickerRange(Date now)
{
    return {now, Date{now.microsecondsSinceEpoch + 3650 * dayMicros}};
}

Date EventDraft::combine(Date day, qint64 hour, qint64 minute, const QTimeZone& timeZone)
{
    // Only the year, month and day are kept from `day`; its own time is dropped. Hour 25 with
    // minute 70 gives 02:10 on the next day.
    const DartDateTime::Fields civil =
        DartDateTime::civilFields(DartDateTime::wallMicroseconds(day.microsecondsSinceEpoch, timeZone));
    // Hours and minutes out of range carry by plain arithmetic; the local-time rule
    // settles gaps and overlaps.
    const std::optional<DartDateTime> local =
        DartDateTime::local(civil.year, civil.month, civil.day, hour, minute, 0, 0, 0, timeZone);
    return local ? local->date() : day;
}

JSONValue EventDraft::body() const
{
    std::vector<JSONObject::Member> members;
    members.emplace_back(QStringLiteral("title"), JSONValue(trimmed(title)));
    // The start is written in UTC, so the text does not depend on the device's zone.
    members.emplace_back(QStringLiteral("startsAt"),
                         JSONValue(DartDateTime::fromDate(startsAt, true).toIso8601String(QTimeZone::utc())));
    const QString trimmedDescription = trimmed(description);
    // A description or location of blanks alone is left out of the body, whereas familyId is sent
    // whenever it is set, even if empty.
    if (!trimmedDescription.isEmpty())
        members.emplace_back(QStringLiteral("description"), JSONValue(trimmedDescription));
    const QString trimmedLocation = trimmed(location);
    if (!trimmedLocation.isEmpty())
        members.emplace_back(QStringLiteral("location"), JSONValue(trimmedLocation));
    if (familyId)
        members.emplace_back(QStringLiteral("familyId"), JSONValue(*familyId));
    return JSONValue(JSONObject(std::move(members)));
}

QList<FamilyEvent> EventsCalendar::eventsOn(const CalendarMonth::Day& day, const QList<FamilyEvent>& events,
                                            const QTimeZone& timeZone)
{
    const std::vector<FamilyEvent> on =
        CalendarDayEvents::on(day, events, CalendarDayEvents::startsAtMember<FamilyEvent>, timeZone);
    return QList<FamilyEvent>(on.begin(), on.end());
}

std::unordered_map<CalendarMonth::Day, qint64> EventsCalendar::countsByDay(const QList<FamilyEvent>& events,
                                                                           const QTimeZone& timeZone)
{
    return CalendarDayEvents::counts(events, CalendarDayEvents::startsAtMember<FamilyEvent>, timeZone);
}

QString EventsCalendar::dayHeader(const CalendarMonth::Day& day, qint64 count)
{
    QString text = RuDateFormat::format(day, u"d MMMM, EEEE");
    if (count >= 1)
        text += QStringLiteral(" · ") + QString::number(count);
    return text;
}

EventDayCounts EventDayCounts::compute(const QList<FamilyEvent>& events, qint64 windowDays, Date now,
                                       const QTimeZone& timeZone)
{
    EventDayCounts counts;
    const qint64 today = localDayNumber(now, timeZone);
    for (const FamilyEvent& event : events) {
        // Day numbers are compared, not durations: at 23:50 an event at 00:10 is 20 minutes away
        // but has diff 1, so it counts as tomorrow. An event from earlier today still has diff 0.
        const qint64 diff = localDayNumber(event.startsAt, timeZone) - today;
        if (diff == 0)
            ++counts.today;
        else if (diff == 1)
            ++counts.tomorrow;
        else if (diff == 2)
            ++counts.dayAfter;
        // The window overlaps the three day counts. With 14 days, diffs 0 to 13 count and 14 does
        // not; with 1 day, tomorrow's event raises only the tomorrow count.
        if (diff >= 0 && diff < windowDays)
            ++counts.window;
    }
    return counts;
}

} // namespace qelt
