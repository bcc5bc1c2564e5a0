/*
 * Declares the port implementation that owns a ChatListStore and gives direct access to it besides
 * the port's calls.
 */
#pragma once
// The chat list store as the container drives it.

#include "Services/ServicePorts.h"

#include <memory>

namespace qelt {

class ChatListStore;
class ChatStore;
class ChatsAPI;
class SocketEventSource;

class StoreChatList final : public ChatListPort {
public:
    StoreChatList(ChatsAPI& api, ChatStore& store, SocketEventSource& socket);
    ~StoreChatList() override;

    // The reference is valid only as long as this object lives.
    ChatListStore& store() const { return *m_store; }

    std::optional<QString> myId() const override;
    void refreshSoon() override;
    QMetaObject::Connection subscribeInboxAccepted120(QObject* context, InboxAccepted handler) override;
    void setMyIdSource(std::function<std::optional<QString>()> myId) override;
    QCoro::Task<void> start() override;
    QCoro::Task<void> warmInbox() override;
    QCoro::Task<void> refresh() override;
    void reset() override;
    std::vector<ChatSummary> chats() const override;
    std::optional<qint64> appBadgeCount() const override;

private:
    // Created in the constructor and not replaced by reset, which clears through the store itself.
    std::unique_ptr<ChatListStore> m_store;
};

} // namespace qelt
