/*
 * Builds the two channel stores over one API client and one event router, and adapts them to the
 * session's ports and to the chat list. The list store reports back to the discovery store through
 * a callback, which asks it to refresh soon. The chat list reads converted rows that are rebuilt
 * whenever the discovery store's own channels change. The port adapters hold plain references, so
 * they must not outlive the services that made them.
 */
#include "Services/ChannelServices.h"

#include "Api/APIClient.h"
#include "FeedApi/FeedAPI.h"
#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

namespace {

class StoreChannelDiscovery final : public ChannelDiscoveryPort {
public:
    explicit StoreChannelDiscovery(ChannelDiscoveryStore& store) : m_store(store) {}
    void setUser(std::optional<QString> userId) override { m_store.setUser(std::move(userId)); }
    void refreshSoon() override { m_store.refreshSoon(); }

private:
    ChannelDiscoveryStore& m_store;
};

class StoreChannels final : public ChannelsPort {
public:
    explicit StoreChannels(ChannelsStore& store) : m_store(store) {}
    void reset() override { m_store.reset(); }

private:
    ChannelsStore& m_store;
};

} // namespace

ChannelServices::ChannelServices(APIClient& api, SocketEventRouter& events)
    : m_discovery(std::make_unique<ChannelDiscoveryStore>(ChannelsAPI(api), &events))
{
    // The raw pointer stays valid for the callback: m_discovery is declared before m_list, so the
    // list store is destroyed first.
    ChannelDiscoveryStore* discovery = m_discovery.get();
    m_list = std::make_unique<ChannelsStore>(ChannelsAPI(api), FeedAPI(api), &events,
                                             [discovery] { discovery->refreshSoon(); });
}

ChannelServices::~ChannelServices() = default;

std::unique_ptr<ChannelDiscoveryPort> ChannelServices::discoveryPort()
{
    return std::make_unique<StoreChannelDiscovery>(*m_discovery);
}

std::unique_ptr<ChannelsPort> ChannelServices::listPort()
{
    return std::make_unique<StoreChannels>(*m_list);
}

StoreChatListChannels::StoreChatListChannels(ChannelDiscoveryStore& store, std::function<void()> refresh,
                                             QObject* parent)
    : ChatListChannels(parent), m_store(store), m_refresh(std::move(refresh))
{
    if (!m_refresh)
        m_refresh = [&store] { store.refreshSoon(); };
    takeMine();
    // The rows are replaced before the signal goes on, so a listener that calls mine() from its
    // slot already reads the new ones.
    connect(&store, &ChannelDiscoveryStore::mineChanged, this, [this] {
        takeMine();
        Q_EMIT mineChanged();
    });
    connect(&store, &ChannelDiscoveryStore::rowsInFlightChanged, this, &ChatListChannels::rowsInFlightChanged);
}

void StoreChatListChannels::takeMine()
{
    std::vector<ListChannel> rows;
    rows.reserve(m_store.mine().size());
    for (const VamoChannel& channel : m_store.mine())
        rows.push_back(ListChannel::of(channel));
    m_rows = std::move(rows);
}

// Only becoming visible asks for a refresh; hiding just tells the store.
void StoreChatListChannels::setVisible(bool visible)
{
    m_store.setVisible(visible);
    if (visible)
        m_refresh();
}

QCoro::Task<std::optional<QString>> StoreChatListChannels::perform(ChannelSwipeAction action, QString channelId)
{
    co_return co_await m_store.perform(action, std::move(channelId));
}

} // namespace qelt
