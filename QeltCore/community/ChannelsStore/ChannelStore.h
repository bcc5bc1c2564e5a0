#pragma once
// One open channel: its record, its posts newest first in pages of 20 (or the weather
// channel's forecast instead), and everything a member or the owner does to it:
// subscribing, muting, settings, deletion, reactions, posts, publishing and bots.
// Every change runs through one guarded procedure, one at a time, reporting failures
// only through `error`. Answers of a superseded refresh, of an earlier sign-in or of
// a store that was invalidated change nothing. Main thread only.

#include "Channels/ChannelsAPI.h"
#include "FeedApi/FeedAPI.h"
#include "FeedStore/FeedCommentsStore.h"
#include "Presentation/FetchState.h"
#include "Realtime/SocketEvent.h"
#include "SocketRouting/RoutedEvent.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class ChannelStore final : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    using OnListChanged = std::function<void()>;

    ChannelStore(QString id, ChannelsAPI api, FeedAPI feed, std::optional<VamoChannel> seed,
                 OnListChanged onListChanged, QObject* parent = nullptr);
    ~ChannelStore() override;

    // MARK: Published (stateChanged on every change)
    const QString& id() const { return m_id; }
    const std::optional<VamoChannel>& channel() const { return m_channel; }
    const FetchState<std::vector<Post>>& state() const { return m_state; }
    const std::optional<QString>& error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool loadingMore() const { return m_loadingMore; }
    bool reachedEnd() const { return m_reachedEnd; }
    const QSet<QString>& likesInFlight() const { return m_likesInFlight; }
    const FetchState<std::vector<ChannelBot>>& botsState() const { return m_botsState; }
    const std::optional<QString>& botSecret() const { return m_botSecret; }
    const std::optional<ChannelWeather>& weather() const { return m_weather; }
    bool weatherIsFallback() const { return m_weatherIsFallback; }
    bool isActive() const { return m_active; }

    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible) { m_isVisible = visible; }

    std::vector<Post> posts() const { return m_state.value().value_or(std::vector<Post>()); }
    std::vector<ChannelBot> bots() const { return m_botsState.value().value_or(std::vector<ChannelBot>()); }
    bool weatherWidgetOnly() const;
    ChannelsAPI& api() { return m_api; }

    // MARK: Loading
    QCoro::Task<void> refresh();
    QCoro::Task<void> loadMore();
    void invalidate();
    void clearError();
    void forgetSecret();

    // MARK: Changes (true when the server took it and the store applied it)
    QCoro::Task<bool> subscribe();
    QCoro::Task<bool> toggleMute();
    QCoro::Task<bool> saveSettings(QString name, QString description, bool likesEnabled, bool commentsEnabled);
    QCoro::Task<bool> deleteChannel();

    // MARK: Posts
    bool canDeletePost(const Post& post) const;
    static inline const QString deleteRefusedText = QStringLiteral("Удаление публикации недоступно");
    static inline const QString reactRefusedText =
        QStringLiteral("Реакции недоступны. Проверьте подписку и настройки канала");
    // Refused without the right: `error` says so and nothing is sent. The post is taken as
    // given, so that one shown outside the list (opened from a link) acts like the others.
    QCoro::Task<bool> deletePost(Post post);
    // The same reaction again takes it back (the list's copy tells, else the one given).
    // The failure's text when it was refused or failed; none when it was applied, or
    // ignored (another one of the post running, the store ended, the answer stale).
    QCoro::Task<std::optional<QString>> react(Post post, FeedReaction type);
    // A thread of one post whose counts follow into this store's list; its holder keeps
    // it, the store only remembers it weakly.
    std::shared_ptr<FeedCommentsStore> openComments(const QString& postId);

    // MARK: Publishing and bots
    QCoro::Task<bool> publish(QString text, std::vector<ChannelMedia> media);
    // None without the right to publish or when the store was left meanwhile; a failed
    // upload throws its failure for the caller to word.
    QCoro::Task<std::optional<ChannelMedia>> upload(QString file, QString name, QString mime, QString kind);
    QCoro::Task<void> loadBots();
    QCoro::Task<bool> createBot(QString name);
    QCoro::Task<bool> revokeBot(QString botId);
    // The rule the bot button follows: a name that is not blank once trimmed, at most 100 characters.
    static bool validBotName(const QString& name);

    // MARK: Live events
    void receive(const SocketEvent& event, const FeedEvent& value);

Q_SIGNALS:
    void stateChanged();

private:
    using Request = std::function<QCoro::Task<JSONValue>()>;
    using Apply = std::function<void(const JSONValue&)>;
    QCoro::Task<bool> performGuarded(Request request, Apply apply);
    void setPosts(std::vector<Post> posts);
    void changed() { Q_EMIT stateChanged(); }
    bool scopeHolds() const { return m_api.sessionScope() == m_sessionScope; }
    std::vector<QPointer<FeedCommentsStore>> threadsOf(const QString& postId) const;

    QString m_id;
    std::optional<VamoChannel> m_channel;
    FetchState<std::vector<Post>> m_state = FetchState<std::vector<Post>>::idle();
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_loadingMore = false;
    bool m_reachedEnd = false;
    QSet<QString> m_likesInFlight;
    FetchState<std::vector<ChannelBot>> m_botsState = FetchState<std::vector<ChannelBot>>::idle();
    std::optional<QString> m_botSecret;
    std::optional<ChannelWeather> m_weather;
    bool m_weatherIsFallback = false;
    bool m_isVisible = false;
    ChannelsAPI m_api;
    FeedAPI m_feed;
    OnListChanged m_onListChanged;
    bool m_active = true;
    quint64 m_lifetime = 0;
    quint64 m_refreshGeneration = 0;
    quint64 m_secretGeneration = 0;
    std::vector<QPointer<FeedCommentsStore>> m_comments;
    QSet<QString> m_countedComments;
    JSONDiskCache::Scope m_sessionScope;
};

} // namespace qelt
