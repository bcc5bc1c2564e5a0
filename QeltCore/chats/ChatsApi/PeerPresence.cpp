#include "ChatsApi/PeerPresence.h"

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

} // namespace qelt
