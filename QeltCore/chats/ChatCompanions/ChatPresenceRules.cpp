#include "ChatCompanions/ChatPresenceRules.h"

#include "Dates/DartDateTime.h"
#include "Dates/RuDateFormat.h"

namespace qelt {

namespace {

constexpr qint64 usPerDay = 86'400'000'000;

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The flag an event sets: true when its value counts as true, false for a JSON false,
// none (left alone) otherwise.
std::optional<bool> flagOf(const JSONValue& event, QStringView key)
{
    const JSONValue* value = event.find(key);
    if (!value)
        return std::nullopt;
    if (value->isTrue())
        return true;
    if (value->kind() == JSONValue::Kind::Bool)
        return false;
    return std::nullopt;
}

} // namespace

std::optional<PeerPresence> ChatPresenceRules::apply(const JSONValue& event, const std::optional<QString>& peerId,
                                                     const std::optional<PeerPresence>& current)
{
    if (!peerId || !event.object())
        return std::nullopt;
    const JSONValue* userId = event.find(u"userId");
    if (!userId || userId->kind() != JSONValue::Kind::String || *userId->stringValue() != *peerId)
        return std::nullopt;

    const std::optional<bool> hidden = flagOf(event, u"hidden");
    const std::optional<bool> blocked = flagOf(event, u"blockedByMe");
    const bool restricts = hidden == true || blocked == true;
    const PeerPresence base = current.value_or(PeerPresence{});

    PeerPresence next = base;
    if (hidden)
        next.hidden = *hidden;
    if (blocked)
        next.blockedByMe = *blocked;

    const JSONValue* online = event.find(u"online");
    if (!online || online->kind() != JSONValue::Kind::Bool) {
        if (restricts) {
            next.online = false;
            next.lastSeenAt.reset();
            return next;
        }
        // Without "online" an event only counts when it lifts a flag the peer had.
        const bool lifted = (base.hidden && !next.hidden) || (base.blockedByMe == true && next.blockedByMe == false);
        return lifted ? std::optional<PeerPresence>(next) : std::nullopt;
    }

    next.online = *online->boolValue();
    if (const JSONValue* lastSeen = event.find(u"lastSeenAt"); lastSeen && lastSeen->kind() == JSONValue::Kind::String) {
        if (const auto at = JSONValue::parseISODate(*lastSeen->stringValue()))
            next.lastSeenAt = at;
    }
    if (next.hidden || next.blockedByMe == true) {
        next.online = false;
        next.lastSeenAt.reset();
    }
    return next;
}

QString ChatPresenceRules::verb(const std::optional<QString>& gender)
{
    if (gender == u"male")
        return QStringLiteral("был");
    if (gender == u"female")
        return QStringLiteral("была");
    return QStringLiteral("был(а)");
}

std::optional<QString> ChatPresenceRules::label(const std::optional<PeerPresence>& presence, Date now,
                                                const QTimeZone& timeZone)
{
    if (!presence || presence->blockedByMe == true)
        return std::nullopt;
    const QString who = verb(presence->gender);
    if (presence->hidden)
        return who + QStringLiteral(" недавно");
    if (presence->online)
        return QStringLiteral("в сети");
    if (!presence->lastSeenAt)
        return std::nullopt;

    const Date seen = *presence->lastSeenAt;
    const qint64 seenWall = DartDateTime::wallMicroseconds(DartDateTime::microseconds(seen), timeZone);
    const qint64 nowWall = DartDateTime::wallMicroseconds(DartDateTime::microseconds(now), timeZone);
    const qint64 days = floorDiv(nowWall, usPerDay) - floorDiv(seenWall, usPerDay);
    const QString time = RuDateFormat::format(seen, u"H:mm", timeZone);
    if (days < 1)
        return who + QStringLiteral(" сегодня в ") + time;
    if (days == 1)
        return who + QStringLiteral(" вчера в ") + time;
    const QString dayAndMonth = RuDateFormat::format(seen, u"d MMM", timeZone);
    if (DartDateTime::civilFields(seenWall).year == DartDateTime::civilFields(nowWall).year)
        return who + u' ' + dayAndMonth + QStringLiteral(" в ") + time;
    return who + u' ' + dayAndMonth + u' ' + RuDateFormat::format(seen, u"y", timeZone);
}

} // namespace qelt
