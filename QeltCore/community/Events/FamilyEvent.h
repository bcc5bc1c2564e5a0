#pragma once
// The records of a family's events: an event as the lists, the calendar and the badge see
// it, one event's details with its members' answers, and the three answers. Read leniently
// from the server's JSON: only an object with a non-empty "id" makes a record.

#include "CommunityKit/CommunityJSON.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <array>
#include <optional>
#include <utility>

namespace qelt {

enum class EventRSVP { going, maybe, declined };

inline constexpr std::array<EventRSVP, 3> eventRSVPCases{EventRSVP::going, EventRSVP::maybe, EventRSVP::declined};
QString rawValue(EventRSVP rsvp);
std::optional<EventRSVP> eventRSVPFromRawValue(QStringView raw);
// The member's own answer: "Пойду", "Возможно", "Не смогу".
QString choiceLabel(EventRSVP rsvp);
// Those who answered so: "Пойдут", "Возможно", "Не смогут".
QString groupLabel(EventRSVP rsvp);

struct FamilyEvent {
    QString id;
    QString title;
    std::optional<QString> description;
    std::optional<QString> location;
    Date startsAt;
    std::optional<Date> endsAt;
    std::optional<QString> familyId;
    std::optional<QString> familyName;
    qint64 participantsCount = 0;
    // The server's wire value, unchanged.
    std::optional<QString> myRsvp;
    std::optional<QString> creatorId;
    bool isPendingModeration = false;
    std::optional<Date> createdAt;

    // None unless the value is an object with a non-empty "id"; a start that does not read is now.
    static std::optional<FamilyEvent> fromJSON(const JSONValue& json, Date now);
    // The same with the zone already read (a list reads it once for all its events).
    static std::optional<FamilyEvent> fromJSON(const JSONValue& json, Date now, const QTimeZone& zone);
    // The readable elements of an array answer, in order; any other answer is empty.
    static QList<FamilyEvent> list(const JSONValue& json, Date now);

    std::optional<EventRSVP> myChoice() const;
    QString dayText(const QTimeZone& timeZone) const;
    QString monthText(const QTimeZone& timeZone) const;
    // "18:30 · место"; the time alone without a location.
    QString timeAndPlaceText(const QTimeZone& timeZone) const;
    std::optional<QString> visibleDescription() const;

    friend bool operator==(const FamilyEvent&, const FamilyEvent&) = default;
};

struct EventParticipantInfo {
    QString name;
    // The answer's wire value, unchanged.
    QString rsvp;

    static EventParticipantInfo fromJSON(const JSONValue& json);
    friend bool operator==(const EventParticipantInfo&, const EventParticipantInfo&) = default;
};

struct EventDetails {
    QString id;
    QString title;
    std::optional<QString> description;
    std::optional<QString> location;
    Date startsAt;
    std::optional<Date> endsAt;
    std::optional<QString> familyName;
    QString creatorName;
    std::optional<Date> createdAt;
    QList<EventParticipantInfo> participants;

    struct Group {
        EventRSVP rsvp;
        QList<EventParticipantInfo> people;
        friend bool operator==(const Group&, const Group&) = default;
    };

    static std::optional<EventDetails> fromJSON(const JSONValue& json, Date now);

    // going, maybe, declined, each only when someone answered so.
    QList<Group> groups() const;
    QString startsText(const QTimeZone& timeZone) const;
    std::optional<QString> endsText(const QTimeZone& timeZone) const;
    std::optional<QString> createdText(const QTimeZone& timeZone) const;
    QString creatorText() const;
    QString answersHeader() const;
    static QString groupHeader(EventRSVP rsvp, qint64 count);
    std::optional<QString> visibleLocation() const;
    std::optional<QString> visibleDescription() const;

    friend bool operator==(const EventDetails&, const EventDetails&) = default;
};


} // namespace qelt
