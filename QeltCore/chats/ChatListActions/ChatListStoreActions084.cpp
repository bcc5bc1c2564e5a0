/*
 * Passes the chat list actions' calls on to the chat list store and adds no rule of its own. An
 * action's data starts as a source from actionSource084; beginAction084 turns ids and that source
 * into a ticket, and commitLocally084 and settleManualUnread122 take the ticket. The task methods
 * put the store's task in a local and then await it, so their own task ends after the store's has.
 * The rest are plain calls that return without waiting.
 */
#include "ChatListActions/ChatListStoreActions084.h"

#include "ChatList/ChatListStore.h"

namespace qelt {

QCoro::Task<ActionSource084> ChatListStoreActions084::actionSource084()
{
    auto taking = m_store.actionSource084();
    co_return co_await std::move(taking);
}

QCoro::Task<bool> ChatListStoreActions084::isSourceCurrent084(ActionSource084 source)
{
    auto checking = m_store.isSourceCurrent084(std::move(source));
    co_return co_await std::move(checking);
}

QCoro::Task<ActionTicket084> ChatListStoreActions084::beginAction084(QStringList ids, ActionSource084 source)
{
    // Coroutine parameters taken by value live in the frame across a suspension, so they can be
    // moved on here without tying the caller's own strings to the wait.
    auto beginning = m_store.beginAction084(std::move(ids), std::move(source));
    co_return co_await std::move(beginning);
}

QCoro::Task<bool> ChatListStoreActions084::isTicketCurrent084(ActionTicket084 ticket)
{
    auto checking = m_store.isTicketCurrent084(std::move(ticket));
    co_return co_await std::move(checking);
}

QCoro::Task<std::vector<ChatSummary>> ChatListStoreActions084::commitLocally084(
    ActionTicket084 ticket, std::optional<QStringList> ids, std::optional<bool> favorite,
    std::function<void(ChatSummary&)> change)
{
    auto committing = m_store.commitLocally084(std::move(ticket), std::move(ids), favorite, std::move(change));
    co_return co_await std::move(committing);
}

QCoro::Task<void> ChatListStoreActions084::clearLocally084(QString chatId, std::optional<Date> upTo,
                                                           ActionSource084 source)
{
    // The store's call takes the session, generation and owner one by one, so the source is taken
    // apart here; upTo goes on as given, also when it is empty.
    auto clearing = m_store.clearLocally084(std::move(chatId), upTo, source.session, source.generation, source.owner);
    co_await std::move(clearing);
}

void ChatListStoreActions084::refreshSoon()
{
    // Nothing is awaited, so the caller doesn't learn from this call when a refresh has ended.
    m_store.refreshSoon();
}

QCoro::Task<void> ChatListStoreActions084::reloadList(APIRequestSession)
{
    // The caller checks its session again once the load has ended.
    auto loading = m_store.refresh();
    co_await std::move(loading);
}

std::vector<ChatSummary> ChatListStoreActions084::chats() const
{
    // A store without a list and a store with an empty one both give an empty vector, so callers
    // can't tell the two apart here. The result is the caller's own copy.
    return m_store.chats().value_or(std::vector<ChatSummary>());
}

QSet<QString> ChatListStoreActions084::favorites() const
{
    return m_store.favorites();
}

QCoro::Task<std::optional<ChatReadTail121>> ChatListStoreActions084::beginReadIntent121(QString chatId)
{
    auto beginning = m_store.beginReadIntent121(std::move(chatId));
    co_return co_await std::move(beginning);
}

QCoro::Task<bool> ChatListStoreActions084::markLocalRead(QString chatId, std::optional<ChatReadTail121> tail,
                                                         ActionSource084 source)
{
    auto marking = m_store.markLocalRead(std::move(chatId), std::move(tail), source.session, source.generation,
                                         source.owner);
    co_return co_await std::move(marking);
}

qint64 ChatListStoreActions084::readIntent121(const QString& chatId) const { return m_store.readIntent121(chatId); }

qint64 ChatListStoreActions084::noteManualUnread122(const QString& chatId)
{
    return m_store.noteManualUnread122(chatId);
}

bool ChatListStoreActions084::isUnreadMarkCurrent122(const QString& chatId, qint64 intent) const
{
    return m_store.isUnreadMarkCurrent122(chatId, intent);
}

QCoro::Task<void> ChatListStoreActions084::settleManualUnread122(QString chatId, qint64 intent,
                                                                 ActionTicket084 ticket)
{
    auto settling = m_store.settleManualUnread122(std::move(chatId), intent, std::move(ticket));
    co_await std::move(settling);
}

} // namespace qelt
