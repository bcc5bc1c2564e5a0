#include "ChatsApi/PeerPresence.h"

#include "Dates/DartDateTime.h"
#include "Dates/RuDateFormat.h"

namespace qelt {

std::optional<PeerPresence> ChatPresence::parse(const std::optional<JSONValue>& json)
{
    if (!json || !json->object())
        return std::nullopt;
    const JSONValue& value = *json;
    PeerPresence presence;
    presence.online = value[u"online"].isTrue();
    if (const auto text = value[u"lastSeenAt"].stringValue(); text && value[u"lastSeenAt"].kind() == JSONValue::Kind::String)
        presence.lastSeenAt = JSONValue::parseISODate(*text);
    presence.hidden = value[u"hidden"].isTrue();
    if (const JSONValue* gender = value.find(u"gender"); gender && gender->kind() == JSONValue::Kind::String) {
        const QString text = *gender->stringValue();
        if (text == u"male" || text == u"female")
            presence.gender = text;
    }
    if (const JSONValue* blocked = value.find(u"blockedByMe"); blocked && !blocked->isNull())
        presence.blockedByMe = blocked->isTrue();
    return presence;
}

JSONValue ChatPresence::json(const PeerPresence& presence)
{
    return JSONValue::object({
        {QStringLiteral("online"), presence.online},
        {QStringLiteral("hidden"), presence.hidden},
        {QStringLiteral("lastSeenAt"), presence.lastSeenAt ? JSONValue(ISODate::string(*presence.lastSeenAt)) : JSONValue()},
        {QStringLiteral("gender"), presence.gender ? JSONValue(*presence.gender) : JSONValue()},
    });
}

namespace {

constexpr qint64 usPerDay = 86'400'000'000;

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Whether an event raises a flag: its value passes the truth test.
bool raises(const JSONValue& event, QStringView key)
{
    const JSONValue* value = event.find(key);
    return value && value->isTrue();
}

} // namespace

std::optional<PeerPresence> ChatPresence::apply(const JSONValue& event, const std::optional<QString>& peerId,
                                                const std::optional<PeerPresence>& current)
{
    if (!peerId || !event.object())
        return std::nullopt;
    const JSONValue* userId = event.find(u"userId");
    if (!userId || userId->kind() != JSONValue::Kind::String || *userId->stringValue() != *peerId)
        return std::nullopt;

    // An event only ever raises these flags: an unhide or an unblock is believed from a
    // fetched presence, never from the socket.
    const bool hidden = raises(event, u"hidden");
    const bool blocked = raises(event, u"blockedByMe");
    PeerPresence next = current.value_or(PeerPresence{});
    if (hidden)
        next.hidden = true;
    if (blocked)
        next.blockedByMe = true;

    const JSONValue* online = event.find(u"online");
    if (!online || online->kind() != JSONValue::Kind::Bool) {
        if (!hidden && !blocked)
            return std::nullopt;
        next.online = false;
        next.lastSeenAt.reset();
        return next;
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

QString ChatPresence::verb(const std::optional<QString>& gender)
{
    if (gender == u"male")
        return QStringLiteral("был");
    if (gender == u"female")
        return QStringLiteral("была");
    return QStringLiteral("был(а)");
}

std::optional<QString> ChatPresence::label(const std::optional<PeerPresence>& presence, Date now,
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
