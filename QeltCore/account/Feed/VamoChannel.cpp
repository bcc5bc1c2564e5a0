#include "Feed/VamoChannel.h"

#include "Feed/ChannelWeatherReader.h"

#include <cmath>

namespace qelt {

namespace {

// 2001-01-01T00:00:00Z in microseconds since 1970.
constexpr qint64 storedEpochMicroseconds = 978'307'200'000'000LL;

std::optional<Date> dateOf(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text ? JSONValue::parseISODate(*text) : std::nullopt;
}

// The id of a record the server sends: none for anything but a non-empty object with a
// non-empty "id".
std::optional<QString> idOfRecord(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object || object->size() == 0)
        return std::nullopt;
    return json["id"].nonEmptyString();
}

bool flagOr(const JSONValue& value, bool fallback)
{
    return value.boolValue().value_or(fallback);
}

JSONValue storedDate(const std::optional<Date>& date)
{
    return date ? JSONValue(ChannelStoredDate::seconds(*date)) : JSONValue();
}

std::optional<Date> storedDateOf(const JSONValue* value)
{
    if (!value || (value->kind() != JSONValue::Kind::Int && value->kind() != JSONValue::Kind::Double))
        return std::nullopt;
    return ChannelStoredDate::date(*value->doubleValue());
}

std::optional<QString> storedString(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    return value->stringValue();
}

std::optional<bool> storedBool(const JSONValue& json, QStringView key)
{
    const JSONValue* value = json.find(key);
    if (!value || value->kind() != JSONValue::Kind::Bool)
        return std::nullopt;
    return value->boolValue();
}

JSONObject withoutNulls(std::vector<JSONObject::Member> members)
{
    std::erase_if(members, [](const JSONObject::Member& m) { return m.second.kind() == JSONValue::Kind::Null; });
    return JSONObject(std::move(members));
}

} // namespace

double ChannelStoredDate::seconds(Date date)
{
    return double(date.microsecondsSinceEpoch - storedEpochMicroseconds) / 1e6;
}

Date ChannelStoredDate::date(double seconds)
{
    return Date::fromMicroseconds(qint64(std::llround(seconds * 1e6)) + storedEpochMicroseconds);
}

std::optional<ChannelLastPost> ChannelLastPost::fromJSON(const JSONValue& json)
{
    const std::optional<QString> id = idOfRecord(json);
    if (!id)
        return std::nullopt;
    return ChannelLastPost{*id, json["text"].stringValue().value_or(QString()), dateOf(json["createdAt"])};
}

std::optional<Date> VamoChannel::activityAt() const
{
    if (lastPost && lastPost->createdAt)
        return lastPost->createdAt;
    return createdAt;
}

QString VamoChannel::preview() const
{
    if (lastPost)
        return lastPost->text;
    return QStringLiteral("Канал · @") + slug;
}

std::optional<VamoChannel> VamoChannel::fromJSON(const JSONValue& json, Date now)
{
    const std::optional<QString> id = idOfRecord(json);
    if (!id)
        return std::nullopt;
    VamoChannel channel;
    channel.id = *id;
    channel.ownerId = json["ownerId"].stringValue().value_or(QString());
    channel.name = json["name"].stringValue().value_or(QString());
    channel.slug = json["slug"].stringValue().value_or(QString());
    channel.description = json["description"].stringValue().value_or(QString());
    channel.avatarUrl = json["avatarUrl"].nonEmptyString();
    channel.subscribed = json["subscribed"].isTrue();
    channel.role = json["role"].nonEmptyString();
    channel.pinned = flagOr(json["pinned"], false);
    channel.muted = flagOr(json["muted"], false);
    channel.subscribers = std::max<qint64>(0, json["_count"]["members"].intValue().value_or(0));
    channel.commentsEnabled = flagOr(json["commentsEnabled"], true);
    channel.likesEnabled = flagOr(json["likesEnabled"], true);
    channel.createdAt = dateOf(json["createdAt"]);
    channel.lastPost = ChannelLastPost::fromJSON(json["lastPost"]);
    channel.weather = ChannelWeatherReader::read(json["weather"], channel.id, now);
    return channel;
}

std::vector<VamoChannel> VamoChannel::list(const JSONValue& json, Date now)
{
    std::vector<VamoChannel> channels;
    if (const JSONArray* array = json.array()) {
        channels.reserve(array->size());
        for (const JSONValue& element : *array) {
            if (std::optional<VamoChannel> channel = fromJSON(element, now))
                channels.push_back(std::move(*channel));
        }
    }
    return channels;
}

JSONValue VamoChannel::storedJSON() const
{
    JSONValue last;
    if (lastPost) {
        last = JSONValue(withoutNulls({{QStringLiteral("id"), lastPost->id},
                                       {QStringLiteral("text"), lastPost->text},
                                       {QStringLiteral("createdAt"), storedDate(lastPost->createdAt)}}));
    }
    return JSONValue(withoutNulls({
        {QStringLiteral("id"), id},
        {QStringLiteral("ownerId"), ownerId},
        {QStringLiteral("name"), name},
        {QStringLiteral("slug"), slug},
        {QStringLiteral("description"), description},
        {QStringLiteral("avatarUrl"), avatarUrl ? JSONValue(*avatarUrl) : JSONValue()},
        {QStringLiteral("subscribed"), subscribed},
        {QStringLiteral("pinned"), pinned},
        {QStringLiteral("muted"), muted},
        {QStringLiteral("role"), role ? JSONValue(*role) : JSONValue()},
        {QStringLiteral("subscribers"), subscribers},
        {QStringLiteral("commentsEnabled"), commentsEnabled},
        {QStringLiteral("likesEnabled"), likesEnabled},
        {QStringLiteral("createdAt"), storedDate(createdAt)},
        {QStringLiteral("lastPost"), last},
        {QStringLiteral("weather"), weather ? weather->raw : JSONValue()},
    }));
}

std::optional<VamoChannel> VamoChannel::fromStoredJSON(const JSONValue& json, Date now)
{
    if (!json.object())
        return std::nullopt;
    VamoChannel channel;
    const auto id = storedString(json, u"id");
    const auto ownerId = storedString(json, u"ownerId");
    const auto name = storedString(json, u"name");
    const auto slug = storedString(json, u"slug");
    const auto description = storedString(json, u"description");
    const auto subscribed = storedBool(json, u"subscribed");
    const auto comments = storedBool(json, u"commentsEnabled");
    const auto likes = storedBool(json, u"likesEnabled");
    const JSONValue* subscribers = json.find(u"subscribers");
    if (!id || id->isEmpty() || !ownerId || !name || !slug || !description || !subscribed || !comments || !likes
        || !subscribers || subscribers->kind() != JSONValue::Kind::Int)
        return std::nullopt;
    channel.id = *id;
    channel.ownerId = *ownerId;
    channel.name = *name;
    channel.slug = *slug;
    channel.description = *description;
    channel.avatarUrl = storedString(json, u"avatarUrl");
    channel.subscribed = *subscribed;
    channel.pinned = storedBool(json, u"pinned").value_or(false);
    channel.muted = storedBool(json, u"muted").value_or(false);
    channel.role = storedString(json, u"role");
    channel.subscribers = *subscribers->intValue();
    channel.commentsEnabled = *comments;
    channel.likesEnabled = *likes;
    channel.createdAt = storedDateOf(json.find(u"createdAt"));
    if (const JSONValue* last = json.find(u"lastPost")) {
        const auto lastId = storedString(*last, u"id");
        const auto lastText = storedString(*last, u"text");
        if (!lastId || !lastText)
            return std::nullopt;
        channel.lastPost = ChannelLastPost{*lastId, *lastText, storedDateOf(last->find(u"createdAt"))};
    }
    if (const JSONValue* weather = json.find(u"weather"))
        channel.weather = ChannelWeatherReader::read(*weather, channel.id, now);
    return channel;
}

std::optional<ChannelBot> ChannelBot::fromJSON(const JSONValue& json)
{
    const std::optional<QString> id = idOfRecord(json);
    if (!id)
        return std::nullopt;
    return ChannelBot{*id, json["name"].stringValue().value_or(QString()),
                      json["channelId"].stringValue().value_or(QString()), dateOf(json["createdAt"])};
}

ChannelMembershipUpdate ChannelMembershipUpdate::ofChannel(const VamoChannel& channel)
{
    return {channel.id, channel.pinned, channel.muted, channel.subscribed};
}

std::optional<ChannelMembershipUpdate> ChannelMembershipUpdate::fromJSON(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object || object->size() == 0)
        return std::nullopt;
    const std::optional<QString> id = json["channelId"].nonEmptyString();
    const JSONValue& subscribed = json["subscribed"];
    if (!id || subscribed.kind() != JSONValue::Kind::Bool)
        return std::nullopt;
    auto strictFlag = [&](const char* key) -> std::optional<bool> {
        const JSONValue& value = json[key];
        return value.kind() == JSONValue::Kind::Bool ? value.boolValue() : std::nullopt;
    };
    return ChannelMembershipUpdate{*id, strictFlag("pinned"), strictFlag("muted"), *subscribed.boolValue()};
}

VamoChannel ChannelMembershipUpdate::applying(VamoChannel channel) const
{
    channel.subscribed = subscribed;
    if (subscribed) {
        if (pinned)
            channel.pinned = *pinned;
        if (muted)
            channel.muted = *muted;
    } else {
        channel.pinned = false;
        channel.muted = false;
        if (!channel.owner())
            channel.role.reset();
    }
    return channel;
}

} // namespace qelt
