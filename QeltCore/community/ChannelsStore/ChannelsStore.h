#pragma once
// The channel catalog: one paged, searchable list (pages of 30), channel creation,
// and the registry of open channel stores, the one road by which a channel is opened.
// The registry holds the stores weakly; live events and a sign-out reach each of them.
// Main thread only.

#include "Channels/ChannelsAPI.h"
#include "ChannelsStore/ChannelStore.h"
#include "FeedApi/FeedAPI.h"
#include "Presentation/FetchState.h"

#include <QtCore/QObject>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class SocketEventRouter;

class ChannelsStore final : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = 30;
    static inline const QString invalidCreateText = QStringLiteral("Проверьте название и адрес канала");

    ChannelsStore(ChannelsAPI api, FeedAPI feed, SocketEventRouter* events, ChannelStore::OnListChanged onListChanged,
                  QObject* parent = nullptr);
    ~ChannelsStore() override;

    const FetchState<std::vector<VamoChannel>>& state() const { return m_state; }
    std::vector<VamoChannel> channels() const { return m_state.value().value_or(std::vector<VamoChannel>()); }
    bool loadingMore() const { return m_loadingMore; }
    bool reachedEnd() const { return m_reachedEnd; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& search() const { return m_search; }
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible) { m_isVisible = visible; }

    QCoro::Task<void> load(std::optional<QString> search = std::nullopt);
    QCoro::Task<void> loadMore();
    QCoro::Task<std::optional<VamoChannel>> create(QString name, QString slug, QString description);
    // A new store every call, seeded with the given channel or the listed one.
    std::shared_ptr<ChannelStore> open(const QString& id, std::optional<VamoChannel> seed = std::nullopt);
    void reset();
    void refreshVisible();

    // The open stores still alive, in opening order.
    std::vector<std::shared_ptr<ChannelStore>> openStores() const;
    void receive(const SocketEvent& event, const FeedEvent& value);

Q_SIGNALS:
    void stateChanged();

private:
    void refreshChannel(const QString& channelId);
    void reloadDetached();

    FetchState<std::vector<VamoChannel>> m_state = FetchState<std::vector<VamoChannel>>::idle();
    bool m_loadingMore = false;
    bool m_reachedEnd = false;
    std::optional<QString> m_error;
    bool m_isVisible = false;
    QString m_search;
    ChannelsAPI m_api;
    FeedAPI m_feed;
    ChannelStore::OnListChanged m_onListChanged;
    std::vector<std::weak_ptr<ChannelStore>> m_children;
    // Moves with every first page asked for and every reset: an older page is dropped.
    quint64 m_loadRevision = 0;
    quint64 m_accountGeneration = 0;
    std::vector<QMetaObject::Connection> m_subscriptions;
};

} // namespace qelt
