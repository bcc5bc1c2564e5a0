#pragma once
// The signed-in user's channels beside the chats of the chat list: loaded page by page,
// remembered per user ("channels-mine-v1") and shown from there right after sign-in;
// the pin, mute and leave row actions, shown at once and reconciled with the server's
// answers and the live membership events, so that a slow answer never overwrites
// newer knowledge; and the catalog search of the search window. Main thread only.

#include "Cache/JSONDiskCache.h"
#include "Channels/ChannelRules.h"
#include "ChatListActions/ChannelSwipeRules.h"
#include "Channels/ChannelsAPI.h"
#include "SocketRouting/RoutedEvent.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class SocketEventRouter;

class ChannelDiscoveryStore final : public QObject {
    Q_OBJECT
public:
    static inline const QString cacheKey = QStringLiteral("channels-mine-v1");
    static constexpr int pageSize = 30;
    // A server that keeps sending full pages of new channels is cut off here and the
    // refresh fails as a repeated cursor does.
    static constexpr int maxChannels = 10'000;
    static constexpr int maxPages = 400;

    // One account's (none: nobody's, which fetches nothing): made with the account and
    // ended with it, so that what is still on its way when it goes lands nowhere. Shows
    // the account's remembered list at once.
    ChannelDiscoveryStore(ChannelsAPI api, SocketEventRouter* events, std::optional<QString> userId,
                          QObject* parent = nullptr);
    ~ChannelDiscoveryStore() override;

    const std::vector<VamoChannel>& mine() const { return m_mine; }
    bool mineLoading() const { return m_mineLoading; }
    const std::optional<QString>& mineError() const { return m_mineError; }
    const QSet<QString>& rowsInFlight() const { return m_rowsInFlight; }
    const std::optional<QString>& userId() const { return m_userId; }
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible) { m_isVisible = visible; }

    void refreshSoon();
    QCoro::Task<void> refreshMine();
    // The failure text when the action failed, none otherwise (also when not started).
    QCoro::Task<std::optional<QString>> perform(ChannelSwipeAction action, QString channelId);
    // The catalog's first page for a search, each channel reconciled with what is known
    // here of its membership (kept even when not subscribed).
    QCoro::Task<std::vector<VamoChannel>> searchCatalog(QString query, TaskContext ctx = {});
    void receive(const FeedEvent& value);
    // The membership a channel shows among the search's loaded results, if it is there:
    // a live update for a channel not among the user's own is completed from it.
    using ShownResult = std::function<std::optional<ChannelMembershipUpdate>(const QString& channelId)>;
    void setShownResults(ShownResult lookup) { m_shownResult = std::move(lookup); }

Q_SIGNALS:
    void mineChanged();
    void rowsInFlightChanged();
    // Every membership the store comes to know, for the channels a search shows.
    void membershipApplied(const ChannelMembershipUpdate& update);

private:
    using Revisions = QHash<QString, quint64>;
    VamoChannel reconciled(VamoChannel channel, const Revisions& snapshot) const;
    void applyMembership(const ChannelMembershipUpdate& update, const std::optional<QString>& user);
    void saveMine(const std::optional<QString>& user, std::optional<quint64> generation);
    bool cacheBelongsToUser() const;
    const VamoChannel* findMine(const QString& id) const;
    void setMine(std::vector<VamoChannel> mine);

    ChannelsAPI m_api;
    std::vector<VamoChannel> m_mine;
    bool m_mineLoading = false;
    std::optional<QString> m_mineError;
    QSet<QString> m_rowsInFlight;
    bool m_isVisible = false;
    std::optional<QString> m_userId;
    bool m_hasLoadedMine = false;
    quint64 m_mineGeneration = 0;
    Revisions m_memberRevision;
    QHash<QString, ChannelMembershipUpdate> m_memberOverrides;
    QHash<QString, QHash<QString, quint64>> m_fieldRevision;
    std::vector<QMetaObject::Connection> m_subscriptions;
    ShownResult m_shownResult;
};

} // namespace qelt
