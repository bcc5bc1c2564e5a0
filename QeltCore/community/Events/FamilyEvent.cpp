/*
 * Turns JSON values into event records and those records into the Russian texts shown for them.
 * Reading is tolerant: an event or its details need an id, while the other members fall back to a
 * default or stay absent. A list read shares one time zone and one set of lookup places among its
 * elements, and a single read makes its own. Answers are kept as wire words and become EventRSVP
 * values only when a choice or a grouping is asked for. The text methods take a time zone from the
 * caller and change nothing in the record.
 */
#include "Events/FamilyEvent.h"

#include "Dates/RuDateFormat.h"

namespace qelt {


using namespace CommunityJSON;

// The switch has no default, so a compiler can warn when a new answer is not handled. The empty
// return is reached only by a value outside the enumeration.
QString rawValue(EventRSVP rsvp)
{
    switch (rsvp) {
    case EventRSVP::going: return QStringLiteral("going");
    case EventRSVP::maybe: return QStringLiteral("maybe");
    case EventRSVP::declined: return QStringLiteral("declined");
    }
    return {};
}

// Searches through rawValue instead of keeping a second table, so both directions agree. The match
// is exact: "maybe" is found, "Maybe" is not. A new answer must also be put into eventRSVPCases or
// it will not be recognised here.
std::optional<EventRSVP> eventRSVPFromRawValue(QStringView raw)
{
    for (EventRSVP rsvp : eventRSVPCases)
        if (raw == rawValue(rsvp))
            return rsvp;
    return std::nullopt;
}

QString choiceLabel(EventRSVP rsvp)
{
    switch (rsvp) {
    case EventRSVP::going: return QStringLiteral("Пойду");
    case EventRSVP::maybe: return QStringLiteral("Возможно");
    case EventRSVP::declined: return QStringLiteral("Не смогу");
    }
    return {};
}

QString groupLabel(EventRSVP rsvp)
{
    switch (rsvp) {
    case EventRSVP::going: return QStringLiteral("Пойдут");
    case EventRSVP::maybe: return QStringLiteral("Возможно");
    case EventRSVP::declined: return QStringLiteral("Не смогут");
    }
    return {};
}

std::optional<FamilyEvent> FamilyEvent::fromJSON(const JSONValue& json, Date now)
{
    return fromJSON(json, now, QTimeZone::systemTimeZone());
}

namespace {

// One event read into `event` with its members looked up where the list's event before
// had them; false, and `event` untouched, unless the value makes a record.
bool readEvent(const JSONValue& json, Date now, const QTimeZone& zone, JSONMemberPlaces& places, FamilyEvent& event)
{
    // Has to precede the first lookup, because a list passes the same places object for one
    // element after another.
    places.startRecord();
    // The id comes before any assignment, which is what leaves the event untouched on refusal.
    std::optional<QString> id = recordId(json, places);
    if (!id)
        return false;
    event.id = std::move(*id);
    event.title = text(json, u"title", places).value_or(QString());
    event.description = text(json, u"description", places);
    event.location = text(json, u"location", places);
    event.startsAt = date(json, u"startsAt", zone, places).value_or(now);
    event.endsAt = date(json, u"endsAt", zone, places);
    const JSONValue* family = member(json, u"family", places);
    event.familyId = text(json, u"familyId", places);
    // The event's own "familyId" wins and the nested family's id only fills a gap. With familyId
    // "a" and family {id "b", name "N"}, the record gets id "a" and name "N".
    const std::optional<QString> familyId = family ? text(*family, u"id", places) : std::nullopt;
    if (!event.familyId)
        event.familyId = familyId;
    event.familyName = family ? text(*family, u"name", places) : std::nullopt;
    const JSONValue* count = member(json, u"_count", places);
    // A missing "_count", or one without a readable "participants", counts as zero.
    event.participantsCount = (count ? integer(*count, u"participants", places) : std::nullopt).value_or(0);
    event.myRsvp = text(json, u"myRsvp", places);
    event.creatorId = text(json, u"creatorId", places);
    const JSONValue* approvedAt = member(json, u"approvedAt", places);
    // Only an explicit null means the event is waiting for approval. An answer that leaves
    // "approvedAt" out gives false.
    event.isPendingModeration = approvedAt && approvedAt->isNull();
    event.createdAt = date(json, u"createdAt", zone, places);
    return true;
}

} // namespace

std::optional<FamilyEvent> FamilyEvent::fromJSON(const JSONValue& json, Date now, const QTimeZone& zone)
{
    JSONMemberPlaces places;
    FamilyEvent event;
    if (!readEvent(json, now, zone, places, event))
        return std::nullopt;
    return event;
}

QList<FamilyEvent> FamilyEvent::list(const JSONValue& json, Date now)
{
    QList<FamilyEvent> events;
    if (const JSONArray* array = json.array()) {
        // The list never holds more records than the array has elements, so this one reservation
        // is enough and the records are not moved by growth.
        events.reserve(qsizetype(array->size()));
        const QTimeZone zone = QTimeZone::systemTimeZone();
        // The list's records are kept together: their texts share buffers.
        JSONStreamTexts texts;
        // Declared after the texts it is built on, so it is destroyed before them.
        JSONMemberPlaces places(texts);
        // Read in place at the end of the list: a record is not moved.
        for (const JSONValue& element : *array) {
            // The blank record is added first and taken off again if the element does not read.
            // With three elements of which the second has no id, the list ends with the first and
            // the third.
            events.emplace_back();
            if (!readEvent(element, now, zone, places, events.back()))
                events.removeLast();
        }
    }
    return events;
}

// None stands both for no answer and for a word this code does not know; myRsvp still tells the
// two apart.
std::optional<EventRSVP> FamilyEvent::myChoice() const
{
    return myRsvp ? eventRSVPFromRawValue(*myRsvp) : std::nullopt;
}

// The zone decides the day: a start at 22:30 UTC on the 4th is already the 5th at UTC+3. Pass the
// same zone to monthText and timeAndPlaceText so the parts agree.
QString FamilyEvent::dayText(const QTimeZone& timeZone) const { return RuDateFormat::format(startsAt, u"dd", timeZone); }

QString FamilyEvent::monthText(const QTimeZone& timeZone) const
{
    return RuDateFormat::format(startsAt, u"MMM", timeZone);
}

QString FamilyEvent::timeAndPlaceText(const QTimeZone& timeZone) const
{
    QString text = RuDateFormat::format(startsAt, u"HH:mm", timeZone);
    if (location)
        text += QStringLiteral(" · ") + *location;
    return text;
}

std::optional<QString> FamilyEvent::visibleDescription() const
{
    // An empty description is treated like an absent one, but one made of spaces still counts as
    // text.
    return description && !description->isEmpty() ? description : std::nullopt;
}

// Never refuses a value: anything unreadable becomes a nameless participant who is going. An
// unknown answer word is kept as it came.
EventParticipantInfo EventParticipantInfo::fromJSON(const JSONValue& json)
{
    const QString fallback = QStringLiteral("Участник");
    const JSONObject* object = json.object();
    if (!object || object->empty())
        return {fallback, QStringLiteral("going")};
    return {text(json, u"name").value_or(fallback), text(json, u"rsvp").value_or(QStringLiteral("going"))};
}

std::optional<EventDetails> EventDetails::fromJSON(const JSONValue& json, Date now)
{
    // Checked first, so nothing else is read for a value that makes no record.
    std::optional<QString> id = recordId(json);
    if (!id)
        return std::nullopt;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    EventDetails details;
    details.id = *id;
    details.title = text(json, u"title").value_or(QString());
    details.description = text(json, u"description");
    details.location = text(json, u"location");
    details.startsAt = date(json, u"startsAt", zone).value_or(now);
    details.endsAt = date(json, u"endsAt", zone);
    // Here the family's name is a direct member of the answer, while a listed event takes it from
    // the nested "family" object.
    details.familyName = text(json, u"familyName");
    details.creatorName = text(json, u"creatorName").value_or(QStringLiteral("Участник"));
    details.createdAt = date(json, u"createdAt", zone);
    // Each array element adds one participant, so the number of participants equals the length of
    // the array. A missing or different value leaves the list empty.
    if (const JSONArray* people = json[u"participants"].array())
        for (const JSONValue& person : *people)
            details.participants.push_back(EventParticipantInfo::fromJSON(person));
    return details;
}

// Goes through the people once per answer, which keeps their order inside a group. People whose
// word matches none of the three answers are in no group, though answersHeader counts them:
// "going", "declined" and "later" give two groups and a header of 3.
QList<EventDetails::Group> EventDetails::groups() const
{
    QList<Group> groups;
    for (EventRSVP rsvp : eventRSVPCases) {
        Group group{rsvp, {}};
        const QString wire = rawValue(rsvp);
        for (const EventParticipantInfo& person : participants)
            if (person.rsvp == wire)
                group.people.push_back(person);
        if (!group.people.isEmpty())
            groups.push_back(std::move(group));
    }
    return groups;
}

QString EventDetails::startsText(const QTimeZone& timeZone) const
{
    return RuDateFormat::format(startsAt, u"d MMMM yyyy, EEEE, HH:mm", timeZone);
}

std::optional<QString> EventDetails::endsText(const QTimeZone& timeZone) const
{
    if (!endsAt)
        return std::nullopt;
    return QStringLiteral("до ") + RuDateFormat::format(*endsAt, u"d MMM yyyy, HH:mm", timeZone);
}

std::optional<QString> EventDetails::createdText(const QTimeZone& timeZone) const
{
    if (!createdAt)
        return std::nullopt;
    return QStringLiteral("Создано: ") + RuDateFormat::format(*createdAt, u"d MMM yyyy, HH:mm", timeZone);
}

QString EventDetails::creatorText() const { return QStringLiteral("Создал: ") + creatorName; }

QString EventDetails::answersHeader() const
{
    return QStringLiteral("Ответы участников (%1)").arg(participants.size());
}

QString EventDetails::groupHeader(EventRSVP rsvp, qint64 count)
{
    // The count is the caller's, not taken from a record: going with 3 gives "Пойдут · 3".
    return groupLabel(rsvp) + QStringLiteral(" · ") + QString::number(count);
}

std::optional<QString> EventDetails::visibleLocation() const
{
    return location && !location->isEmpty() ? location : std::nullopt;
}

std::optional<QString> EventDetails::visibleDescription() const
{
    return description && !description->isEmpty() ? description : std::nullopt;
}

} // namespace qelt
