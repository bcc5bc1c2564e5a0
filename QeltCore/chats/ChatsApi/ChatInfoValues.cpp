#include "ChatsApi/ChatInfoValues.h"

#include "Account/User.h"
#include "Api/AppConfig.h"
#include "Chats/ChatRecordText.h"
#include "Values/Trimming.h"

#include <algorithm>
#include <iterator>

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
    // Text readings: a number gives its decimal text.
    const auto chatId = nonEmptyText(json, u"chatId");
    if (!chatId)
        return std::nullopt;
    const JSONValue* avatar = json.find(u"avatarUrl");
    if (!avatar)
        return std::nullopt;
    if (avatar->isNull())
        return ChatAvatarUpdate{*chatId, std::nullopt};
    const auto url = nonEmptyText(json, u"avatarUrl");
    if (!url)
        return std::nullopt;
    return ChatAvatarUpdate{*chatId, *url};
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
    member.firstName = nonEmptyText(json, u"firstName");
    member.lastName = nonEmptyText(json, u"lastName");
    member.avatarUrl = nonEmptyText(json, u"avatarUrl");
    member.login = nonEmptyText(json, u"login");
    member.name = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(json[u"name"].stringValue().value_or(QString()));
    if (member.name.isEmpty())
        member.name = User::composeFullName(json[u"lastName"].stringValue(), json[u"firstName"].stringValue(),
                                            json[u"middleName"].stringValue(), json[u"maidenName"].stringValue());
    if (member.name.isEmpty())
        member.name = member.login.value_or(QStringLiteral("Участник"));
    if (const auto role = nonEmptyText(json, u"role"))
        member.role = *role;
    return member;
}

std::optional<QString> ChatMember::avatarURL() const { return AppConfig::mediaURL(avatarUrl); }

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
    if (const QString title = ChatRecordText::trimmedWhiteSpaceAndLineBreaks(json[u"title"].stringValue().value_or(QString()));
        !title.isEmpty())
        group.title = title;
    group.avatarUrl = nonEmptyText(json, u"avatarUrl");
    group.familyId = nonEmptyText(json, u"familyId");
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
    info.direct = json[u"direct"].isTrue();
    info.exact = true;
    if (const JSONArray* list = json[u"members"].array()) {
        for (const JSONValue& item : *list) {
            const auto userId = nonEmptyText(item, u"userId");
            if (!item.object() || !userId)
                continue;
            const std::optional<Date> readAt = isoDate(item, u"readAt");
            const std::optional<Date> deliveredAt = isoDate(item, u"deliveredAt");
            info.members.push_back(Member{*userId, trimmed(item[u"name"].stringValue().value_or(QString())),
                                          nonEmptyText(item, u"avatarUrl"), deliveredAt ? deliveredAt : readAt,
                                          readAt});
        }
    }
    return info;
}

MessageInfo MessageInfo::fallback(Date createdAt, const std::optional<ChatReadState>& state, bool direct,
                                  const QString& peerName, const std::optional<QString>& peerAvatar)
{
    MessageInfo info;
    info.direct = direct;
    info.exact = false;
    if (!direct)
        return info;
    // A time before the message is about earlier messages.
    const auto reached = [&](const std::optional<Date>& at) -> std::optional<Date> {
        if (state && at && createdAt <= *at)
            return at;
        return std::nullopt;
    };
    const std::optional<Date> readAt = reached(state ? state->readAt : std::nullopt);
    const std::optional<Date> deliveredAt = reached(state ? state->deliveredAt : std::nullopt);
    info.members.push_back(
        Member{QStringLiteral("peer"), peerName, peerAvatar, deliveredAt ? deliveredAt : readAt, readAt});
    return info;
}

namespace {

using Members = std::vector<MessageInfo::Member>;

Members sortedBy(Members members, std::optional<Date> MessageInfo::Member::*time)
{
    std::stable_sort(members.begin(), members.end(),
                     [time](const MessageInfo::Member& a, const MessageInfo::Member& b) { return *(a.*time) < *(b.*time); });
    return members;
}

} // namespace

std::vector<MessageInfo::Member> MessageInfo::read() const
{
    Members out;
    std::copy_if(members.begin(), members.end(), std::back_inserter(out), [](const Member& m) { return m.readAt; });
    return sortedBy(std::move(out), &Member::readAt);
}

std::vector<MessageInfo::Member> MessageInfo::deliveredOnly() const
{
    Members out;
    std::copy_if(members.begin(), members.end(), std::back_inserter(out),
                 [](const Member& m) { return !m.readAt && m.deliveredAt; });
    return sortedBy(std::move(out), &Member::deliveredAt);
}

std::vector<MessageInfo::Member> MessageInfo::pending() const
{
    Members out;
    std::copy_if(members.begin(), members.end(), std::back_inserter(out),
                 [](const Member& m) { return !m.readAt && !m.deliveredAt; });
    return out;
}

ChatDelivery MessageInfo::delivery() const
{
    if (members.empty())
        return ChatDelivery::sent;
    if (std::all_of(members.begin(), members.end(), [](const Member& m) { return m.readAt.has_value(); }))
        return ChatDelivery::read;
    if (std::any_of(members.begin(), members.end(), [](const Member& m) { return !m.deliveredAt; }))
        return ChatDelivery::sent;
    return ChatDelivery::delivered;
}

} // namespace qelt
