#pragma once
// The client of the channel endpoints over the one APIClient: the catalog and the
// user's channels, one channel, its settings and membership, its posts, publishing,
// uploads and bots. Answers are taken only in the shape asked for (never unwrapped);
// a successful answer of another shape fails as a server error (500, so the user
// reads the network text). Every id reaches a path as one escaped segment. The
// weather channel's last forecast is remembered per sign-in.

#include "Api/APIClient.h"
#include "Feed/VamoChannel.h"
#include "Feed/Post.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class ChannelsAPI {
public:
    explicit ChannelsAPI(APIClient& api) : m_api(&api) {}
    APIClient& api() const { return *m_api; }

    QCoro::Task<std::vector<VamoChannel>> catalog(QString search, std::optional<QString> before, TaskContext ctx = {});
    QCoro::Task<std::vector<VamoChannel>> mine(std::optional<QString> before, TaskContext ctx = {});
    // Remembers the channel's forecast (or forgets it) for the sign-in the request began
    // in; CancellationError when the sign-in changed meanwhile.
    QCoro::Task<VamoChannel> detail(QString id, TaskContext ctx = {});
    QCoro::Task<VamoChannel> create(QString name, QString slug, QString description, TaskContext ctx = {});
    QCoro::Task<VamoChannel> update(QString id, QString name, QString description, bool likesEnabled,
                                    bool commentsEnabled, TaskContext ctx = {});
    QCoro::Task<VamoChannel> subscribe(QString id, bool enabled, TaskContext ctx = {});
    QCoro::Task<ChannelMembershipUpdate> pin(QString id, bool pinned, TaskContext ctx = {});
    QCoro::Task<ChannelMembershipUpdate> mute(QString id, bool muted, TaskContext ctx = {});
    QCoro::Task<void> remove(QString id, TaskContext ctx = {});
    QCoro::Task<std::vector<Post>> posts(QString id, std::optional<Date> before, TaskContext ctx = {});
    QCoro::Task<Post> publish(QString id, QString text, std::vector<ChannelMedia> media, TaskContext ctx = {});
    // The kind of the result is the given one; the answer does not decide it.
    QCoro::Task<ChannelMedia> upload(QString file, QString name, QString mime, QString kind, TaskContext ctx = {});
    QCoro::Task<std::vector<ChannelBot>> bots(QString id, TaskContext ctx = {});
    // The bot and its token, which is handed over once and kept nowhere here.
    QCoro::Task<std::pair<ChannelBot, QString>> createBot(QString id, QString name, TaskContext ctx = {});
    QCoro::Task<void> revokeBot(QString id, QString botId, TaskContext ctx = {});

    JSONDiskCache::Scope sessionScope() const { return m_api->cache().scope(); }
    std::optional<ChannelWeather> savedWeather(const QString& id) const;
    void forgetWeather(const QString& id) const;
    static QString weatherKey(const QString& id) { return QStringLiteral("channel-weather-") + id; }

    // A failure of a successful answer of the wrong shape.
    static APIError malformed() { return APIError::http(500, JSONValue()); }

private:
    APIClient* m_api;
};

} // namespace qelt
