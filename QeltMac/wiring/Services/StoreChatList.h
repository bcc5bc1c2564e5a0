#pragma once
// The chat list store as the container drives it, with its companions: the strict
// reading of live messages into the database, and the push targets, which go to the
// inbox prefetch until a push-target sync exists. The prefetch is the signed-in
// account's, bound by its scope (setAccountInbox120).

#include "Services/ServicePorts.h"

#include "ChatList/ChatListPorts.h"

#include <memory>

namespace qelt {

class ChatListStore;
class ChatStore;
class ChatsAPI;
class PushMessageReaders076;
class SocketEventRouter;

class StoreChatList final : public ChatListPort {
public:
    struct Companions {
        // Without them no live message is written into the database.
        std::shared_ptr<const PushMessageReaders076> readers;
    };

    StoreChatList(ChatsAPI& api, ChatStore& store, SocketEventRouter& events, Companions companions = {});
    ~StoreChatList() override;

    ChatListStore& store() const { return *m_store; }

    std::optional<QString> myId() const override;
    void refreshSoon() override;
    QMetaObject::Connection subscribeInboxAccepted120(QObject* context, InboxAccepted handler) override;
    ChatPendingAPI::ConfirmSent sentConfirmation() override;
    void setMyIdSource(std::function<std::optional<QString>()> myId) override;
    QCoro::Task<void> start() override;
    QCoro::Task<void> warmInbox() override;
    QCoro::Task<void> refresh() override;
    void reset() override;
    void setAccountInbox120(ChatInboxSync120* inbox) override;
    void followAccount(AccountLifetime account) override;
    const std::vector<ChatSummary>& chats() const override;
    const ChatSummary* chat(const QString& chatId) const override;
    bool chatsLoaded() const override;
    std::optional<qint64> appBadgeCount() const override;
    QCoro::Task<bool> markLocalRead(QString chatId, APIRequestSession expectedSession, QString expectedOwner) override;
    QCoro::Task<bool> isDirectRoom(QString chatId) override;

private:
    std::unique_ptr<ChatListStore> m_store;
};

} // namespace qelt
