/*
 * Gives an open chat its view of the chat list by passing each call to one shared ChatListStore,
 * and keeps no list state of its own. The user id is the exception: it comes from a callback given
 * at construction. The store is held by reference, so it must outlive this object.
 */
#include "ChatList/StoreRoomChatList.h"

#include "ChatList/ChatListStore.h"

namespace qelt {

StoreRoomChatList::StoreRoomChatList(ChatListStore& store, std::function<std::optional<QString>()> myId)
    : m_store(store)
    , m_myId(std::move(myId))
{
}

std::optional<std::vector<ChatSummary>> StoreRoomChatList::chats() const { return m_store.chats(); }

void StoreRoomChatList::refreshSoon() { m_store.refreshSoon(); }

QCoro::Task<std::optional<ChatReadTail121>>
StoreRoomChatList::makeReadTail121(QString chatId, std::optional<ChatReadWindow121> window)
{
    // Hands back the store's task directly; this method is not a coroutine itself, so the
    // arguments are moved straight on.
    return m_store.makeReadTail121(std::move(chatId), std::move(window));
}

qint64 StoreRoomChatList::readIntent(const QString& chatId) const { return m_store.readIntent121(chatId); }

std::optional<PushTargetReadiness076> StoreRoomChatList::pushTargetReadiness076() const
{
    return m_store.targetReadiness076();
}

QCoro::Task<bool> StoreRoomChatList::markLocalRead(QString chatId, ChatReadTail121 tail,
                                                   APIRequestSession expectedSession, qint64 expectedGeneration,
                                                   std::optional<QString> expectedOwner)
{
    // The store takes these as optionals. Wrapping them means a read mark from a room carries a
    // tail, a session and a generation every time, while only the owner may be absent.
    return m_store.markLocalRead(std::move(chatId), std::optional<ChatReadTail121>(std::move(tail)),
                                 std::optional<APIRequestSession>(std::move(expectedSession)),
                                 std::optional<qint64>(expectedGeneration), std::move(expectedOwner));
}

// Asks the callback on each call, so a changed id is seen at once; an empty callback gives no id
// instead of throwing std::bad_function_call.
std::optional<QString> StoreRoomChatList::myId() const { return m_myId ? m_myId() : std::nullopt; }

QMetaObject::Connection StoreRoomChatList::subscribeLiveChanges(QObject* context,
                                                                std::function<void(const ChatLiveChanges&)> handler)
{
    // The context bounds the subscription: Qt drops the connection when the context or the store
    // is destroyed, and runs the handler in the context's thread.
    return QObject::connect(&m_store, &ChatListStore::liveChangesCommitted, context, std::move(handler));
}

void StoreRoomChatList::showComingAhead(const QString& messageId) { m_store.showComingAhead(messageId); }

ChatPendingAPI::ConfirmSent StoreRoomChatList::sentConfirmation() { return m_store.sentConfirmation(); }

ConfirmChange StoreRoomChatList::changeConfirmation() { return m_store.changeConfirmation(); }

} // namespace qelt
