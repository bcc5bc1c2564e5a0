/*
 * Gives the chat list a row copy of the discovery store's channels. Each change in the store
 * rebuilds the copy before mineChanged is passed on, so listeners already read the new rows. Once
 * the store is gone, its guarded pointer turns requests into empty answers.
 */
#include "Services/ChannelServices.h"

#include "ChannelDiscovery/ChannelDiscoveryRules.h"

namespace qelt {

StoreChatListChannels::StoreChatListChannels(ChannelDiscoveryStore& store, std::function<void()> refresh,
                                             QObject* parent)
    : ChatListChannels(parent), m_store(&store), m_refresh(std::move(refresh))
{
    // setVisible and refreshSoon call m_refresh without a check, so it must never stay empty. The
    // fallback captures the guarded store pointer, not this object.
    if (!m_refresh)
        m_refresh = [store = m_store] {
            if (store)
                store->refreshSoon();
        };
    takeMine();
    connect(&store, &ChannelDiscoveryStore::mineChanged, this, [this] {
        takeMine();
        Q_EMIT mineChanged();
    });
    connect(&store, &ChannelDiscoveryStore::rowsInFlightChanged, this, &ChatListChannels::rowsInFlightChanged);
}

const QSet<QString>& StoreChatListChannels::rowsInFlight() const
{
    // The method returns a reference, so the empty answer needs storage that outlives the call.
    static const QSet<QString> none;
    return m_store ? m_store->rowsInFlight() : none;
}

void StoreChatListChannels::takeMine()
{
    std::vector<ListChannel> rows;
    if (m_store) {
        // The channels the chat list's merge takes: its search text is empty.
        const std::vector<VamoChannel> listed = ChannelDiscoveryRules::listed(m_store->mine(), QString());
        rows.reserve(listed.size());
        for (const VamoChannel& channel : listed)
            rows.push_back(ListChannel::of(channel));
    }
    m_rows = std::move(rows);
}

void StoreChatListChannels::setVisible(bool visible)
{
    if (m_store)
        m_store->setVisible(visible);
    if (visible)
        m_refresh();
}

QCoro::Task<std::optional<QString>> StoreChatListChannels::perform(ChannelSwipeAction action, QString channelId)
{
    if (!m_store)
        co_return std::nullopt;
    co_return co_await m_store->perform(action, std::move(channelId));
}

} // namespace qelt
