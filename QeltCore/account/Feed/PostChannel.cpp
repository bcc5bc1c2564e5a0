#include "Feed/PostChannel.h"

#include "Api/AppConfig.h"
#include "Feed/PostMedia.h"

#include <QtCore/QLocale>

#include <cmath>

namespace qelt {

namespace {

bool switchOf(const JSONValue& value)
{
    if (value.kind() == JSONValue::Kind::Bool)
        return *value.boolValue();
    if (const std::optional<bool> b = value.boolValue())
        return *b;
    return true;
}

// A positive number: an integer, a double or a text that reads as one once trimmed; truncated.
std::optional<qint64> positive(const JSONValue& value)
{
    double number = 0;
    switch (value.kind()) {
    case JSONValue::Kind::Int: number = double(*value.intValue()); break;
    case JSONValue::Kind::Double: number = *value.doubleValue(); break;
    case JSONValue::Kind::String: {
        bool ok = false;
        number = QLocale::c().toDouble(value.stringValue()->trimmed(), &ok);
        if (!ok)
            return std::nullopt;
        break;
    }
    default: return std::nullopt;
    }
    if (!std::isfinite(number) || number <= 0 || number >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(std::trunc(number));
}

} // namespace

std::optional<PostChannel> PostChannel::fromJSON(const JSONValue* json)
{
    if (!json || !json->object())
        return std::nullopt;
    const std::optional<QString> id = (*json)["id"].nonEmptyString();
    if (!id)
        return std::nullopt;
    PostChannel channel;
    channel.id = *id;
    channel.name = (*json)["name"].stringValue().value_or(QString());
    channel.avatarUrl = (*json)["avatarUrl"].nonEmptyString();
    channel.likesEnabled = switchOf((*json)["likesEnabled"]);
    channel.commentsEnabled = switchOf((*json)["commentsEnabled"]);
    return channel;
}

JSONValue PostChannel::jsonValue() const
{
    return JSONValue::object({{QStringLiteral("id"), id},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("avatarUrl"), avatarUrl ? JSONValue(*avatarUrl) : JSONValue()},
                              {QStringLiteral("likesEnabled"), likesEnabled},
                              {QStringLiteral("commentsEnabled"), commentsEnabled}});
}

std::optional<ChannelMedia> ChannelMedia::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const std::optional<QString> kind = json["kind"].stringValue();
    if (!kind
        || (*kind != QLatin1String("image") && *kind != QLatin1String("video") && *kind != QLatin1String("photo")))
        return std::nullopt;
    const std::optional<QString> url = json["url"].nonEmptyString();
    if (!url)
        return std::nullopt;
    ChannelMedia media;
    media.kind = *kind;
    media.url = *url;
    if (json["thumbUrl"].kind() == JSONValue::Kind::String)
        media.thumbUrl = json["thumbUrl"].nonEmptyString();
    media.width = positive(json["width"]);
    media.height = positive(json["height"]);
    media.durationMs = positive(json["durationMs"]);
    return media;
}

JSONValue ChannelMedia::jsonValue() const
{
    std::vector<JSONObject::Member> members{{QStringLiteral("kind"), kind}, {QStringLiteral("url"), url}};
    if (thumbUrl)
        members.emplace_back(QStringLiteral("thumbUrl"), *thumbUrl);
    if (width)
        members.emplace_back(QStringLiteral("width"), *width);
    if (height)
        members.emplace_back(QStringLiteral("height"), *height);
    if (durationMs)
        members.emplace_back(QStringLiteral("durationMs"), *durationMs);
    return JSONValue(JSONObject(std::move(members)));
}

std::vector<ChannelMedia> ChannelMedia::list(const JSONValue& media)
{
    std::vector<ChannelMedia> items;
    if (const JSONArray* array = media.array()) {
        for (const JSONValue& element : *array) {
            if (std::optional<ChannelMedia> item = fromJSON(element))
                items.push_back(std::move(*item));
        }
    }
    return items;
}

std::optional<QUrl> ChannelMediaURL::resolve(const std::optional<QString>& reference, QStringView baseURL)
{
    if (!reference || reference->trimmed().isEmpty())
        return std::nullopt;
    return PostMedia::resolveURL(*reference, baseURL);
}

std::optional<QUrl> ChannelMediaURL::resolve(const std::optional<QString>& reference)
{
    const QString base = AppConfig::apiBaseURL();
    if (!QUrl(base, QUrl::StrictMode).isValid())
        return std::nullopt;
    return resolve(reference, base);
}

} // namespace qelt
