/*
 * Adapts ChatListStore to the port the container uses: calls are forwarded to the owned store, and
 * its chatsChanged is repeated as the port's signal. The tasks returned are the store's own, so
 * their results and failures reach the caller unchanged.
 */
#include "Services/StoreChatList.h"

#include "ChatList/ChatListStore.h"

namespace qelt {

StoreChatList::StoreChatList(ChatsAPI& api, ChatStore& store, SocketEventSource& socket)
    : m_store(std::make_unique<ChatListStore>(api, store, socket))
{
    connect(m_store.get(), &ChatListStore::chatsChanged, this, &ChatListPort::chatsChanged);
}

// Defined here because the owning pointer needs the complete ChatListStore type, which the header
// only declares.
StoreChatList::~StoreChatList() = default;

std::optional<QString> StoreChatList::myId() const { return m_store->myId(); }

void StoreChatList::refreshSoon() { m_store->refreshSoon(); }

QMetaObject::Connection StoreChatList::subscribeInboxAccepted120(QObject* context, InboxAccepted handler)
{
    return connect(m_store.get(), &ChatListStore::inboxAccepted120, context, std::move(handler));
}

void StoreChatList::setMyIdSource(std::function<std::optional<QString>()> myId) { m_store->setMyId(std::move(myId)); }

QCoro::Task<void> StoreChatList::start() { return m_store->start(); }

QCoro::Task<void> StoreChatList::warmInbox() { return m_store->warmInbox120(); }

QCoro::Task<void> StoreChatList::refresh() { return m_store->refresh(); }

void StoreChatList::reset() { m_store->reset(); }

// A list the store does not have yet reads as an empty one, so callers cannot tell the two apart.
std::vector<ChatSummary> StoreChatList::chats() const { return m_store->chats().value_or(std::vector<ChatSummary>{}); }

std::optional<qint64> StoreChatList::appBadgeCount() const { return m_store->appBadgeCount(); }

} // namespace qelt
