/*
 * Turns server and cached JSON about chat members, common groups, avatars and message delivery
 * into plain values. Single records without a usable id are refused as nullopt, while the list
 * readers skip such entries and keep the rest. Optional texts pass through one helper that treats
 * an empty string like a missing one, so callers need to test for absence alone.
 */
#include "ChatsApi/ChatInfoValues.h"

#include "Account/User.h"
#include "Api/AppConfig.h"
#include "Chats/ChatRecordText.h"

#include <algorithm>

namespace qelt {

namespace {

// Folds a missing key, a value that yields no string and "" into nullopt.
std::optional<QString> nonEmptyText(const JSONValue& json, QStringView key)
{
    auto value = json[key].stringValue();
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

// A missing or unreadable date becomes nullopt and does not fail the record around it.
std::optional<Date> isoDate(const JSONValue& json, QStringView key)
{
    const auto value = json[key].stringValue();
    return value ? JSONValue::parseISODate(*value) : std::nullopt;
}

} // namespace

std::optional<ChatAvatarUpdate> ChatAvatarUpdate::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const JSONValue* chatId = json.find(u"chatId");
    // The kind test must stay before the dereference, which relies on the value being a string.
    if (!chatId || chatId->kind() != JSONValue::Kind::String || chatId->stringValue()->isEmpty())
        return std::nullopt;
    const JSONValue* avatar = json.find(u"avatarUrl");
    if (!avatar)
        return std::nullopt;
    // An explicit null is a real update to "no avatar", unlike a missing key.
    // {"chatId":"c1","avatarUrl":null} gives an update without an address, while {"chatId":"c1"}
    // gives nothing.
    if (avatar->isNull())
        return ChatAvatarUpdate{*chatId->stringValue(), std::nullopt};
    // An empty address is refused instead of being read as a removal.
    if (avatar->kind() != JSONValue::Kind::String || avatar->stringValue()->isEmpty())
        return std::nullopt;
    return ChatAvatarUpdate{*chatId->stringValue(), *avatar->stringValue()};
}

JSONValue ChatAvatarUpdate::json(const QString& chatId, const std::optional<QString>& avatarURL)
{
    // Writes null explicitly when there is no address. Leaving the key out would make fromJSON
    // refuse the object on the way back.
    return JSONValue::object({{QStringLiteral("chatId"), chatId},
                              {QStringLiteral("avatarUrl"), avatarURL ? JSONValue(*avatarURL) : JSONValue()}});
}

std::optional<ChatMember> ChatMember::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const auto id = nonEmptyText(json, u"id");
    if (!id)
        return std::nullopt;
    ChatMember member;
    member.id = *id;
    member.firstName = nonEmptyText(json, u"firstName");
    member.lastName = nonEmptyText(json, u"lastName");
    member.avatarUrl = nonEmptyText(json, u"avatarUrl");
    member.login = nonEmptyText(json, u"login");
    // The name falls back in steps: the trimmed "name", then one composed from the name parts,
    // then the login, then a fixed word. A "name" of blanks alone therefore moves on to the
    // composed name.
    member.name = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(json[u"name"].stringValue().value_or(QString()));
    if (member.name.isEmpty())
        member.name = User::composeFullName(json[u"lastName"].stringValue(), json[u"firstName"].stringValue(),
                                            json[u"middleName"].stringValue(), json[u"maidenName"].stringValue());
    if (member.name.isEmpty())
        member.name = member.login.value_or(QStringLiteral("Участник"));
    // Without a role in the answer the member keeps the default of its type.
    if (const auto role = nonEmptyText(json, u"role"))
        member.role = *role;
    return member;
}

// The stored avatarUrl stays as the server sent it; the address to load is worked out on demand.
std::optional<QString> ChatMember::avatarURL() const { return AppConfig::mediaURL(avatarUrl); }

ChatMembers ChatMembers::fromJSON(const JSONValue& json)
{
    ChatMembers out;
    out.myRole = nonEmptyText(json, u"myRole");
    // An answer without a "members" array gives an empty list, not a failure.
    if (const JSONArray* list = json[u"members"].array())
        for (const JSONValue& item : *list)
            if (auto member = ChatMember::fromJSON(item))
                out.members.push_back(std::move(*member));
    return out;
}

std::optional<CommonGroup> CommonGroup::fromJSON(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object || object->empty())
        return std::nullopt;
    const auto id = nonEmptyText(json, u"id");
    if (!id)
        return std::nullopt;
    CommonGroup group;
    group.id = *id;
    if (const auto type = nonEmptyText(json, u"type"))
        group.type = *type;
    // A blank title leaves the default title of the type in place.
    if (const QString title = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(json[u"title"].stringValue().value_or(QString()));
        !title.isEmpty())
        group.title = title;
    group.avatarUrl = nonEmptyText(json, u"avatarUrl");
    group.familyId = nonEmptyText(json, u"familyId");
    // Keeps the count at zero or above: a missing count and -3 both become 0.
    group.membersCount = std::max<qint64>(0, json[u"membersCount"].intValue().value_or(0));
    return group;
}

ChatRoute CommonGroup::route() const
{
    ChatRoute route;
    route.chatId = id;
    route.title = title;
    route.type = type;
    route.avatarURL = avatarUrl;
    route.familyId = familyId;
    return route;
}

MessageInfo MessageInfo::fromJSON(const JSONValue& json)
{
    MessageInfo info;
    // The flag is true just for a JSON true. Testing the kind first also makes the dereference
    // valid.
    info.direct = json[u"direct"].kind() == JSONValue::Kind::Bool && *json[u"direct"].boolValue();
    info.exact = json[u"exact"].kind() == JSONValue::Kind::Bool && *json[u"exact"].boolValue();
    if (const JSONArray* list = json[u"members"].array()) {
        for (const JSONValue& item : *list) {
            const auto userId = nonEmptyText(item, u"userId");
            // An entry without a user id is dropped, but a missing name is kept as an empty
            // string.
            if (!item.object() || !userId)
                continue;
            info.members.push_back(Member{*userId, item[u"name"].stringValue().value_or(QString()),
                                          nonEmptyText(item, u"avatarUrl"), isoDate(item, u"deliveredAt"),
                                          isoDate(item, u"readAt")});
        }
    }
    return info;
}

} // namespace qelt
