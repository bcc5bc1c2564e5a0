/*
 * Turns server JSON into events, their details and participants, and builds the Russian texts
 * shown for them. A list is read with one time zone, one current time and one cache of repeated
 * texts for all its elements; each element goes through readEvent, which gathers the members in a
 * single walk and then converts them. An event without a usable id is rejected, while other
 * members fall back to a default or stay empty. Answers are kept as raw strings and matched to the
 * enum when a choice or a grouping is asked for.
 */
#include "Events/FamilyEvent.h"

#include "Dates/HumanDate.h"
#include "Dates/RuDateFormat.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace qelt {


using namespace CommunityJSON;

// The wire spelling of an answer. eventRSVPFromRawValue and groups() compare against it, so
// changing a word here changes both reading and grouping.
QString rawValue(EventRSVP rsvp)
{
    switch (rsvp) {
    case EventRSVP::going: return QStringLiteral("going");
    case EventRSVP::maybe: return QStringLiteral("maybe");
    case EventRSVP::declined: return QStringLiteral("declined");
    }
    return {};
}

// Searches by way of rawValue, so the two directions cannot drift apart. The match is exact:
// "Going" gives nothing.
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

// The short texts that repeat through a list (the family, the creator, the answer) made
// once per distinct bytes: a list of a family's events names the same few again and again.
class RepeatedTexts {
public:
    // Gives the same string as stringValue would, but a repeated short text comes from the cache.
    // The copies share one buffer, as QString is implicitly shared, so 200 events of one family
    // hold its name once.
    std::optional<QString> text(const JSONValue* value)
    {
        if (!value)
            return std::nullopt;
        const std::optional<std::string_view> bytes = value->documentUTF8();
        // Texts above 64 bytes, and values that offer no document bytes, skip the cache and are
        // made afresh.
        if (!bytes || bytes->size() > 64)
            return value->stringValue();
        if (const auto found = m_made.find(*bytes); found != m_made.end())
            return found->second;
        std::optional<QString> made = value->stringValue();
        // Once 256 texts are held, new ones are still returned but no longer remembered, which
        // bounds the map.
        if (made && m_made.size() < 256)
            m_made.emplace(*bytes, *made);
        return made;
    }

private:
    // The bytes are the document's, which outlives the list's reading.
    std::unordered_map<std::string_view, QString> m_made;
};

std::optional<QString> plainText(const JSONValue* value)
{
    return value ? value->stringValue() : std::nullopt;
}

// The key against a literal of the same length, unit for unit (the length is checked first).
template<std::size_t N>
bool isKey(const QString& key, const char16_t (&literal)[N])
{
    // N counts the literal's terminator, so u"id" has N = 3 and 2 units, 4 bytes, are compared. A
    // shorter key would be read past its end, hence the switch on size before the calls.
    return std::memcmp(key.utf16(), literal, (N - 1) * sizeof(char16_t)) == 0;
}

// The members an event is read from, found in one walk over the object's members.
struct EventMembers {
    const JSONValue* id = nullptr;
    const JSONValue* title = nullptr;
    const JSONValue* description = nullptr;
    const JSONValue* location = nullptr;
    const JSONValue* startsAt = nullptr;
    const JSONValue* endsAt = nullptr;
    const JSONValue* family = nullptr;
    const JSONValue* familyId = nullptr;
    const JSONValue* count = nullptr;
    const JSONValue* myRsvp = nullptr;
    const JSONValue* creatorId = nullptr;
    const JSONValue* approvedAt = nullptr;
    const JSONValue* createdAt = nullptr;

    // Keeps pointers into the object, which must outlive this struct. An absent member stays null,
    // while one present as JSON null gets a pointer; readEvent relies on that difference for
    // approvedAt.
    explicit EventMembers(const JSONObject& object)
    {
        for (const JSONObject::Member& member : object) {
            const QString& key = member.first;
            const JSONValue* value = &member.second;
            // The length picks the few candidates: a key such as "updatedAt", of 9 units, costs
            // two comparisons, and a key of 7 units costs none.
            switch (key.size()) {
            case 2:
                if (isKey(key, u"id"))
                    id = value;
                break;
            case 5:
                if (isKey(key, u"title"))
                    title = value;
                break;
            case 6:
                if (isKey(key, u"family"))
                    family = value;
                else if (isKey(key, u"endsAt"))
                    endsAt = value;
                else if (isKey(key, u"myRsvp"))
                    myRsvp = value;
                else if (isKey(key, u"_count"))
                    count = value;
                break;
            case 8:
                if (isKey(key, u"location"))
                    location = value;
                else if (isKey(key, u"startsAt"))
                    startsAt = value;
                else if (isKey(key, u"familyId"))
                    familyId = value;
                break;
            case 9:
                if (isKey(key, u"creatorId"))
                    creatorId = value;
                else if (isKey(key, u"createdAt"))
                    createdAt = value;
                break;
            case 10:
                if (isKey(key, u"approvedAt"))
                    approvedAt = value;
                break;
            case 11:
                if (isKey(key, u"description"))
                    description = value;
                break;
            default: break;
            }
        }
    }
};

std::optional<Date> dateOf(const JSONValue* value, const QTimeZone& zone)
{
    // JSON null, booleans, objects and the like count as no date before the parser sees them.
    if (!value || (value->kind() != JSONValue::Kind::String && value->kind() != JSONValue::Kind::Int))
        return std::nullopt;
    return HumanDate::parseServerDate(value, zone);
}

std::optional<FamilyEvent> readEvent(const JSONValue& json, Date now, const QTimeZone& zone, RepeatedTexts& repeated)
{
    const JSONObject* object = json.object();
    if (!object || object->empty())
        return std::nullopt;
    const EventMembers m(*object);
    std::optional<QString> id = plainText(m.id);
    if (!id || id->isEmpty())
        return std::nullopt;
    FamilyEvent event;
    event.id = std::move(*id);
    event.title = plainText(m.title).value_or(QString());
    event.description = plainText(m.description);
    event.location = plainText(m.location);
    // An absent or unreadable start becomes the caller's now, so the event stays in the list; an
    // unreadable end stays empty instead.
    event.startsAt = dateOf(m.startsAt, zone).value_or(now);
    event.endsAt = dateOf(m.endsAt, zone);
    event.familyId = repeated.text(m.familyId);
    if (m.family) {
        // The event's own familyId wins; the nested family's id fills in only when that gives no
        // text. The name comes from the nested object alone.
        if (!event.familyId)
            event.familyId = repeated.text(m.family->find(u"id"));
        event.familyName = repeated.text(m.family->find(u"name"));
    }
    if (m.count)
        event.participantsCount = integer(*m.count, u"participants").value_or(0);
    event.myRsvp = repeated.text(m.myRsvp);
    event.creatorId = repeated.text(m.creatorId);
    // Pending means that approvedAt is present and null. An answer that leaves the member out
    // gives false.
    event.isPendingModeration = m.approvedAt && m.approvedAt->isNull();
    event.createdAt = dateOf(m.createdAt, zone);
    return event;
}

} // namespace

std::optional<FamilyEvent> FamilyEvent::fromJSON(const JSONValue& json, Date now, const QTimeZone& zone)
{
    RepeatedTexts repeated;
    return readEvent(json, now, zone, repeated);
}

// Anything but an array gives an empty list, and an unreadable element is skipped, so the result
// can be shorter than the array: three elements with one lacking an id give two events, in their
// order.
QList<FamilyEvent> FamilyEvent::list(const JSONValue& json, Date now)
{
    QList<FamilyEvent> events;
    if (const JSONArray* array = json.array()) {
        events.reserve(qsizetype(array->size()));
        const QTimeZone zone = QTimeZone::systemTimeZone();
        // Declared outside the loop so that the texts carry over from element to element.
        RepeatedTexts repeated;
        for (const JSONValue& element : *array)
            if (std::optional<FamilyEvent> event = readEvent(element, now, zone, repeated))
                events.push_back(std::move(*event));
    }
    return events;
}

std::optional<EventRSVP> FamilyEvent::myChoice() const
{
    // An answer word outside the known cases reads as no choice, while myRsvp keeps the raw text.
    return myRsvp ? eventRSVPFromRawValue(*myRsvp) : std::nullopt;
}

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
    return description && !description->isEmpty() ? description : std::nullopt;
}

// Rejects no element: one that is no object, or an empty object, still gives a participant with
// the default name and answer, so participants are as many as the array's elements.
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
    details.familyName = text(json, u"familyName");
    details.creatorName = text(json, u"creatorName").value_or(QStringLiteral("Участник"));
    details.createdAt = date(json, u"createdAt", zone);
    if (const JSONArray* people = json[u"participants"].array())
        for (const JSONValue& person : *people)
            details.participants.push_back(EventParticipantInfo::fromJSON(person));
    return details;
}

QList<EventDetails::Group> EventDetails::groups() const
{
    QList<Group> groups;
    // The outer loop orders the groups as eventRSVPCases does, and people keep their order within
    // one. Answers going, declined, going give a group of two and a group of one; maybe has nobody
    // and is left out.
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
    // Counts every participant, also one whose answer matches no group.
    return QStringLiteral("Ответы участников (%1)").arg(participants.size());
}

// For going and 3 this gives "Пойдут · 3".
QString EventDetails::groupHeader(EventRSVP rsvp, qint64 count)
{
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
