#pragma once
// The channel stores of the process behind the container's ports: the discovery store
// (the user's channels for the chat list, its row actions, the catalog search) and the
// catalog's list store with its open channel stores. Made once, with the container.

#include "ChannelDiscovery/ChannelDiscoveryStore.h"
#include "ChannelsStore/ChannelsStore.h"
#include "ChatListPane/ChatListChannels.h"
#include "Services/ServicePorts.h"

#include <functional>
#include <memory>

namespace qelt {

class APIClient;
class SocketEventRouter;

class ChannelServices final {
public:
    ChannelServices(APIClient& api, SocketEventRouter& events);
    ~ChannelServices();

    ChannelDiscoveryStore& discovery() const { return *m_discovery; }
    ChannelsStore& list() const { return *m_list; }
    // The ports the session drives at sign-in and sign-out.
    std::unique_ptr<ChannelDiscoveryPort> discoveryPort();
    std::unique_ptr<ChannelsPort> listPort();

private:
    std::unique_ptr<ChannelDiscoveryStore> m_discovery;
    std::unique_ptr<ChannelsStore> m_list;
};

// The chat list's view of the user's channels: the discovery store's, as rows. Its
// refreshes go through `refresh` when given (the container's, which waits for the first
// frame), else straight to the store.
class StoreChatListChannels final : public ChatListChannels {
    Q_OBJECT
public:
    explicit StoreChatListChannels(ChannelDiscoveryStore& store, std::function<void()> refresh = {},
                                   QObject* parent = nullptr);

    const std::vector<ListChannel>& mine() const override { return m_rows; }
    const QSet<QString>& rowsInFlight() const override { return m_store.rowsInFlight(); }
    void setVisible(bool visible) override;
    void refreshSoon() override { m_refresh(); }
    QCoro::Task<std::optional<QString>> perform(ChannelSwipeAction action, QString channelId) override;

private:
    void takeMine();

    ChannelDiscoveryStore& m_store;
    std::function<void()> m_refresh;
    std::vector<ListChannel> m_rows;
};

} // namespace qelt
