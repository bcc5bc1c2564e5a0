#include "ChatsApi/ChatInfoValues.h"

#include "Chats/ChatRecordText.h"

namespace qelt {

namespace {

std::optional<QString> nonEmptyText(const JSONValue& json, QStringView key)
{
    auto value = json[key].stringValue();
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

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
    if (!chatId || chatId->kind() != JSONValue::Kind::String || chatId->stringValue()->isEmpty())
        return std::nullopt;
    const JSONValue* avatar = json.find(u"avatarUrl");
    if (!avatar)
        return std::nullopt;
    if (avatar->isNull())
        return ChatAvatarUpdate{*chatId->stringValue(), std::nullopt};
    if (avatar->kind() != JSONValue::Kind::String || avatar->stringValue()->isEmpty())
        return std::nullopt;
    return ChatAvatarUpdate{*chatId->stringValue(), *avatar->stringValue()};
}

JSONValue ChatAvatarUpdate::json(const QString& chatId, const std::optional<QString>& avatarURL)
{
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
    member.name = json[u"name"].stringValue().value_or(QString());
    member.firstName = json[u"firstName"].stringValue();
    member.lastName = json[u"lastName"].stringValue();
    member.avatarUrl = nonEmptyText(json, u"avatarUrl");
    member.login = json[u"login"].stringValue();
    member.role = nonEmptyText(json, u"role");
    return member;
}

ChatMembers ChatMembers::fromJSON(const JSONValue& json)
{
    ChatMembers out;
    out.myRole = nonEmptyText(json, u"myRole");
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
    if (const auto title = json[u"title"].stringValue(); title && !ChatRecordText::isBlank(*title))
        group.title = *title;
    group.avatarUrl = nonEmptyText(json, u"avatarUrl");
    group.familyId = nonEmptyText(json, u"familyId");
    group.membersCount = json[u"membersCount"].intValue();
    return group;
}

MessageInfo MessageInfo::fromJSON(const JSONValue& json)
{
    MessageInfo info;
    info.direct = json[u"direct"].kind() == JSONValue::Kind::Bool && *json[u"direct"].boolValue();
    info.exact = json[u"exact"].kind() == JSONValue::Kind::Bool && *json[u"exact"].boolValue();
    if (const JSONArray* list = json[u"members"].array()) {
        for (const JSONValue& item : *list) {
            const auto userId = nonEmptyText(item, u"userId");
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
