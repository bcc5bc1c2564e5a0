#pragma once
// The container's side of the account's channel stores, which its scope owns: the
// refresh of the user's channels behind the container's port, and the chat list's rows
// over them.

#include "AccountScope/AccountScope.h"
#include "ChannelDiscovery/ChannelDiscoveryStore.h"
#include "ChatListPane/ChatListChannels.h"
#include "Services/ServicePorts.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>

namespace qelt {

// Refreshes the channels of the account signed in when asked; nothing while nobody is.
class ScopeChannelDiscovery final : public ChannelDiscoveryPort {
public:
    explicit ScopeChannelDiscovery(std::function<AccountScope*()> scope) : m_scope(std::move(scope)) {}
    void refreshSoon() override
    {
        if (AccountScope* scope = m_scope ? m_scope() : nullptr)
            scope->channelDiscovery().refreshSoon();
    }

private:
    std::function<AccountScope*()> m_scope;
};

// The chat list's view of the user's channels: the discovery store's, as rows. Its
// refreshes go through `refresh` when given (the container's, which waits for the first
// frame), else straight to the store. The account's page that shows it may outlive the
// store by a turn: it then has no rows.
class StoreChatListChannels final : public ChatListChannels {
    Q_OBJECT
public:
    explicit StoreChatListChannels(ChannelDiscoveryStore& store, std::function<void()> refresh = {},
                                   QObject* parent = nullptr);

    const std::vector<ListChannel>& mine() const override { return m_rows; }
    const QSet<QString>& rowsInFlight() const override;
    void setVisible(bool visible) override;
    void refreshSoon() override { m_refresh(); }
    QCoro::Task<std::optional<QString>> perform(ChannelSwipeAction action, QString channelId) override;

private:
    void takeMine();

    QPointer<ChannelDiscoveryStore> m_store;
    std::function<void()> m_refresh;
    std::vector<ListChannel> m_rows;
};

} // namespace qelt
