#include "Channels/ChannelsAPI.h"

#include "Api/APIPath.h"
#include "Feed/ChannelWeatherReader.h"
#include "ChatsApi/FileUploadAPI.h"
#include "Support/Error.h"
#include "Values/Trimming.h"

namespace qelt {

namespace {

QString channelPath(const QString& id)
{
    return APIPath::join({u"channels", id});
}

QString channelPath(const QString& id, QStringView tail)
{
    return APIPath::join({u"channels", id, tail});
}

VamoChannel channelOf(const JSONValue& answer)
{
    std::optional<VamoChannel> channel = VamoChannel::fromJSON(answer);
    if (!channel)
        throw ChannelsAPI::malformed();
    return std::move(*channel);
}

std::vector<VamoChannel> channelsOf(const JSONValue& answer)
{
    if (!answer.array())
        throw ChannelsAPI::malformed();
    return VamoChannel::list(answer);
}

ChannelMembershipUpdate membershipOf(const JSONValue& answer, const QString& id)
{
    std::optional<ChannelMembershipUpdate> update = ChannelMembershipUpdate::fromJSON(answer);
    if (!update || update->channelId != id || !update->subscribed || !update->pinned || !update->muted)
        throw ChannelsAPI::malformed();
    return std::move(*update);
}

std::optional<qint64> intOnly(const JSONValue& value)
{
    return value.kind() == JSONValue::Kind::Int ? value.intValue() : std::nullopt;
}

} // namespace

QCoro::Task<std::vector<VamoChannel>> ChannelsAPI::catalog(QString search, std::optional<QString> before,
                                                           TaskContext ctx)
{
    APIClient::Query query;
    query.insert(QStringLiteral("search"), search);
    if (before)
        query.insert(QStringLiteral("before"), *before);
    co_return channelsOf(co_await m_api->get(QStringLiteral("/channels"), query, ctx));
}

QCoro::Task<std::vector<VamoChannel>> ChannelsAPI::mine(std::optional<QString> before, TaskContext ctx)
{
    APIClient::Query query;
    if (before)
        query.insert(QStringLiteral("before"), *before);
    co_return channelsOf(co_await m_api->get(QStringLiteral("/channels/mine"), query, ctx));
}

QCoro::Task<VamoChannel> ChannelsAPI::detail(QString id, TaskContext ctx)
{
    APIClient& api = *m_api;
    const JSONDiskCache::Scope scope = api.cache().scope();
    const QString path = channelPath(id);
    const JSONValue answer = co_await api.get(path, {}, ctx);
    VamoChannel channel = channelOf(answer);
    if (!(api.cache().scope() == scope))
        throw CancellationError();
    if (channel.id != id)
        throw malformed();
    if (!channel.weather)
        api.cache().remove(weatherKey(id));
    else
        api.cache().write(weatherKey(id), channel.weather->raw, scope);
    co_return channel;
}

QCoro::Task<VamoChannel> ChannelsAPI::create(QString name, QString slug, QString description, TaskContext ctx)
{
    const JSONValue body = JSONValue::object({{QStringLiteral("name"), trimmed(name)},
                                              {QStringLiteral("slug"), slug},
                                              {QStringLiteral("description"), description}});
    co_return channelOf(co_await m_api->post(QStringLiteral("/channels"), body, true, ctx));
}

QCoro::Task<VamoChannel> ChannelsAPI::update(QString id, QString name, QString description, bool likesEnabled,
                                             bool commentsEnabled, TaskContext ctx)
{
    const QString path = channelPath(id);
    const JSONValue body = JSONValue::object({{QStringLiteral("name"), trimmed(name)},
                                              {QStringLiteral("description"), description},
                                              {QStringLiteral("likesEnabled"), likesEnabled},
                                              {QStringLiteral("commentsEnabled"), commentsEnabled}});
    co_return channelOf(co_await m_api->patch(path, body, ctx));
}

QCoro::Task<VamoChannel> ChannelsAPI::subscribe(QString id, bool enabled, TaskContext ctx)
{
    const QString path = channelPath(id, u"subscribe");
    if (enabled)
        co_return channelOf(co_await m_api->post(path, std::nullopt, true, ctx));
    co_return channelOf(co_await m_api->del(path, std::nullopt, ctx));
}

QCoro::Task<ChannelMembershipUpdate> ChannelsAPI::pin(QString id, bool pinned, TaskContext ctx)
{
    const QString path = channelPath(id, u"pin");
    const JSONValue body = JSONValue::object({{QStringLiteral("pinned"), pinned}});
    co_return membershipOf(co_await m_api->post(path, body, true, ctx), id);
}

QCoro::Task<ChannelMembershipUpdate> ChannelsAPI::mute(QString id, bool muted, TaskContext ctx)
{
    const QString path = channelPath(id, u"mute");
    const JSONValue body = JSONValue::object({{QStringLiteral("muted"), muted}});
    co_return membershipOf(co_await m_api->post(path, body, true, ctx), id);
}

QCoro::Task<void> ChannelsAPI::remove(QString id, TaskContext ctx)
{
    const QString path = channelPath(id);
    APIRequest request{HTTPMethod::Delete, path};
    co_await m_api->send(std::move(request), ctx);
}

QCoro::Task<std::vector<Post>> ChannelsAPI::posts(QString id, std::optional<Date> before, TaskContext ctx)
{
    const QString path = channelPath(id, u"posts");
    APIClient::Query query;
    if (before)
        query.insert(QStringLiteral("before"), ISODate::string(*before));
    const JSONValue answer = co_await m_api->get(path, query, ctx);
    co_return Post::list(answer);
}

QCoro::Task<Post> ChannelsAPI::publish(QString id, QString text, std::vector<ChannelMedia> media, TaskContext ctx)
{
    const QString path = channelPath(id, u"posts");
    JSONArray items;
    for (const ChannelMedia& item : media)
        items.push_back(item.jsonValue());
    const JSONValue body = JSONValue::object({{QStringLiteral("text"), trimmed(text)},
                                              {QStringLiteral("media"), JSONValue(std::move(items))}});
    const JSONValue answer = co_await m_api->post(path, body, true, ctx);
    std::optional<Post> post = Post::fromJSON(answer, Date::now());
    if (!post || !answer.object())
        throw malformed();
    co_return std::move(*post);
}

QCoro::Task<ChannelMedia> ChannelsAPI::upload(QString file, QString name, QString mime, QString kind, TaskContext ctx)
{
    FileUploadAPI uploads(*m_api);
    const JSONValue answer = co_await uploads.upload(QStringLiteral("/chats/upload"), file, name, mime, {}, ctx);
    const JSONValue& url = answer["url"];
    if (url.kind() != JSONValue::Kind::String || url.stringValue()->isEmpty())
        throw malformed();
    ChannelMedia media;
    media.kind = kind;
    media.url = *url.stringValue();
    if (answer["thumbUrl"].kind() == JSONValue::Kind::String)
        media.thumbUrl = answer["thumbUrl"].nonEmptyString();
    media.width = intOnly(answer["width"]);
    media.height = intOnly(answer["height"]);
    media.durationMs = intOnly(answer["durationMs"]);
    co_return media;
}

QCoro::Task<std::vector<ChannelBot>> ChannelsAPI::bots(QString id, TaskContext ctx)
{
    const QString path = channelPath(id, u"bots");
    const JSONValue answer = co_await m_api->get(path, {}, ctx);
    const JSONArray* array = answer.array();
    if (!array)
        throw malformed();
    std::vector<ChannelBot> bots;
    for (const JSONValue& element : *array) {
        if (std::optional<ChannelBot> bot = ChannelBot::fromJSON(element))
            bots.push_back(std::move(*bot));
    }
    co_return bots;
}

QCoro::Task<std::pair<ChannelBot, QString>> ChannelsAPI::createBot(QString id, QString name, TaskContext ctx)
{
    const QString path = channelPath(id, u"bots");
    const JSONValue body = JSONValue::object({{QStringLiteral("name"), trimmed(name)}});
    const JSONValue answer = co_await m_api->post(path, body, true, ctx);
    std::optional<ChannelBot> bot = ChannelBot::fromJSON(answer);
    const JSONValue& token = answer["token"];
    if (!bot || token.kind() != JSONValue::Kind::String || token.stringValue()->isEmpty())
        throw malformed();
    co_return std::pair<ChannelBot, QString>(std::move(*bot), *token.stringValue());
}

QCoro::Task<void> ChannelsAPI::revokeBot(QString id, QString botId, TaskContext ctx)
{
    const QString path = APIPath::join({u"channels", id, u"bots", botId});
    APIRequest request{HTTPMethod::Delete, path};
    co_await m_api->send(std::move(request), ctx);
}

std::optional<ChannelWeather> ChannelsAPI::savedWeather(const QString& id) const
{
    const std::optional<JSONValue> stored = m_api->cache().read(weatherKey(id), m_api->cache().scope());
    if (!stored)
        return std::nullopt;
    return ChannelWeatherReader::read(*stored, id, Date::now());
}

void ChannelsAPI::forgetWeather(const QString& id) const
{
    m_api->cache().remove(weatherKey(id));
}

} // namespace qelt
