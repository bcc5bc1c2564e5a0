#pragma once
// The chat list store as an open chat sees it: the list and the room meet here, and the
// application only hands the one to the other.

#include "ChatCompanions/ChatRoomChatList.h"

#include <functional>
#include <optional>

namespace qelt {

class ChatListStore;

class StoreRoomChatList final : public ChatRoomChatList {
public:
    StoreRoomChatList(ChatListStore& store, std::function<std::optional<QString>()> myId);

    std::optional<std::vector<ChatSummary>> chats() const override;
    void refreshSoon() override;
    QCoro::Task<std::optional<ChatReadTail121>>
    makeReadTail121(QString chatId, std::optional<ChatReadWindow121> window) override;
    qint64 readIntent(const QString& chatId) const override;
    std::optional<PushTargetReadiness076> pushTargetReadiness076() const override;
    QCoro::Task<bool> markLocalRead(QString chatId, ChatReadTail121 tail, APIRequestSession expectedSession,
                                    qint64 expectedGeneration, std::optional<QString> expectedOwner) override;
    std::optional<QString> myId() const override;
    QMetaObject::Connection subscribeLiveChanges(QObject* context,
                                                 std::function<void(const ChatLiveChanges&)> handler) override;
    void showComingAhead(const QString& messageId) override;
    ChatPendingAPI::ConfirmSent sentConfirmation() override;
    ConfirmChange changeConfirmation() override;

private:
    ChatListStore& m_store;
    std::function<std::optional<QString>()> m_myId;
};

} // namespace qelt
