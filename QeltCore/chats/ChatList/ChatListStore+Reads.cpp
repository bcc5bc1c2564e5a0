/*
 * Marks chats as read or unread locally and keeps the records that let a newer action on a chat
 * overrule an older one still waiting. Beginning a read or an unread mark raises the chat's intent
 * number; coroutines remember the number and give up once it has moved on. A local read goes to
 * the database first, then to the shown row and the confirmed reads. The list load compares the
 * revisions of these records with those it noted when it asked, so an older server answer does not
 * undo them.
 */
#include "ChatList/ChatListStore.h"

#include "Api/APIClient.h"
#include "ChatStore/ChatMessageLookups.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "Support/Error.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace qelt {

// The first call for a chat gives 1, the next 2, and work still holding 1 is then out of date.
// Both records belong to the earlier intent, so they go with it.
qint64 ChatListStore::advanceReadIntent(const QString& chatId)
{
    const qint64 intent = ++m_readIntents121[chatId];
    m_confirmedReads121.remove(chatId);
    m_manualUnread122.remove(chatId);
    return intent;
}

// The intent number stays: starting it over would let work holding an old number match again.
void ChatListStore::forgetReadBookkeeping(const QString& chatId)
{
    m_confirmedReads121.remove(chatId);
    m_manualUnread122.remove(chatId);
}

// The number is raised before the tail is made, so the tail carries the new one. It stays raised
// even when no tail comes back.
QCoro::Task<std::optional<ChatReadTail121>> ChatListStore::beginReadIntent121(QString chatId)
{
    advanceReadIntent(chatId);
    auto making = makeReadTail121(chatId, std::nullopt);
    co_return co_await std::move(making);
}

// Gives nothing when the chat is neither shown nor stored, when its latest ids cannot be read, or
// when the session changes during a wait. A given window saves the database lookup of the ids.
QCoro::Task<std::optional<ChatReadTail121>>
ChatListStore::makeReadTail121(QString chatId, std::optional<ChatReadWindow121> window)
{
    QPointer<ChatListStore> self(this);
    // The intent belongs to the moment the tail is asked for; a read begun meanwhile wins.
    const qint64 intent = readIntent121(chatId);
    const quint64 epoch = m_sessionRevision;
    std::optional<ChatSummary> row;
    if (const ChatSummary* published = publishedRow(chatId)) {
        // Copied, because the published list can be replaced during the waits below.
        row = *published;
    } else {
        auto reading = m_store.chatRows().loadChats();
        const std::vector<ChatSummary> stored = co_await std::move(reading);
        if (!self || m_sessionRevision != epoch)
            co_return std::nullopt;
        for (const ChatSummary& candidate : stored)
            if (candidate.id == chatId) {
                row = candidate;
                break;
            }
    }
    if (!row)
        co_return std::nullopt;
    ChatReadTail121 tail;
    tail.value = *row;
    tail.intent = intent;
    if (window) {
        tail.knownIDs = std::move(window->ids);
        tail.localBoundary = window->newest;
    } else {
        auto reading = m_store.lookups().latestMessageIds(chatId);
        const std::optional<ChatMessageLookups::LatestIds> latest = co_await std::move(reading);
        if (!self || !latest || m_sessionRevision != epoch)
            co_return std::nullopt;
        tail.knownIDs = latest->ids;
        tail.localBoundary = latest->newest;
    }
    co_return tail;
}

QCoro::Task<bool> ChatListStore::markLocalRead(QString chatId, std::optional<APIRequestSession> expectedSession,
                                               std::optional<qint64> expectedGeneration,
                                               std::optional<QString> expectedOwner, TaskContext ctx)
{
    // Without a tail, the read runs under the chat's current intent and does not raise it.
    auto marking = markLocalRead(std::move(chatId), std::optional<ChatReadTail121>(), std::move(expectedSession),
                                 expectedGeneration, std::move(expectedOwner), std::move(ctx));
    co_return co_await std::move(marking);
}

// True means that the read was stored and was still current afterwards.
QCoro::Task<bool> ChatListStore::markLocalRead(QString chatId, std::optional<ChatReadTail121> tail,
                                               std::optional<APIRequestSession> expectedSession,
                                               std::optional<qint64> expectedGeneration,
                                               std::optional<QString> expectedOwner, TaskContext ctx)
{
    QPointer<ChatListStore> self(this);
    const APIRequestSession session = expectedSession ? *expectedSession : (ctx.session ? *ctx.session : currentSession());
    // A read or an unread mark of the chat begun while this one waits takes its place.
    const qint64 intent = tail ? tail->intent : readIntent121(chatId);
    const quint64 epoch = m_sessionRevision;
    // A list load that is applied sets this to its request number plus one. If it is 4 here and
    // request 6 is applied during the waits, it becomes 7, and the difference at the end asks for
    // another load.
    const quint64 appliedLists = m_appliedListRequest122;
    const std::optional<QString> owner = expectedOwner ? expectedOwner : ownerFor(session);
    qint64 generation = -1;
    if (expectedGeneration) {
        generation = *expectedGeneration;
    } else {
        auto reading = m_store.sessionGeneration();
        generation = co_await std::move(reading);
        if (!self)
            co_return false;
    }
    if (!client().isCurrent(session) || ctx.isCancelled() || m_sessionRevision != epoch)
        co_return false;

    std::optional<ChatSummary> row;
    if (const ChatSummary* published = publishedRow(chatId))
        row = *published;
    if (tail) {
        // The tail was made earlier, so a newer action may have raised the intent or the shown row
        // may no longer fit it. A chat that is not shown skips the row check.
        if (readIntent121(chatId) != tail->intent)
            co_return false;
        if (row && !tail->stillHolds(*row))
            co_return false;
    }
    // The write gets the caller's tail alone. The one made below is for the confirmed read; if it
    // cannot be made, the read is still stored but leaves no such record.
    const std::optional<ChatReadTail121> given = tail;
    std::optional<ChatReadTail121> recorded = tail;
    if (!recorded) {
        auto making = makeReadTail121(chatId, std::nullopt);
        recorded = co_await std::move(making);
        if (!self || !client().isCurrent(session) || ctx.isCancelled() || m_sessionRevision != epoch)
            co_return false;
    }

    // The lease is taken inside the database's write, after the database access began.
    ChatStore::Expected expected(generation, owner, client().commitCapture(session));
    bool applied = false;
    try {
        auto writing = m_store.chatRows().saveChat(chatId, row, given, std::move(expected));
        applied = co_await std::move(writing);
    } catch (const std::exception&) {
        // A write that throws counts as one that was refused.
        applied = false;
    }
    if (!self || !applied)
        co_return false;

    auto reading = m_store.sessionGeneration();
    const qint64 generationNow = co_await std::move(reading);
    // Giving up here does not take back the write; it leaves the shown row and the records as they
    // are.
    if (!self || !client().isCurrent(session) || generationNow != generation || m_sessionRevision != epoch
        || ctx.isCancelled() || readIntent121(chatId) != intent)
        co_return false;
    m_manualUnread122.remove(chatId);
    // A list load that noted revision 5 when it asked sees this read as 6 and keeps the chat read,
    // provided the intent and the tail still fit the answer's row.
    ++m_readRevision121;
    if (recorded) {
        m_confirmedReads121.insert(chatId, ConfirmedRead{m_readRevision121, *recorded});
        trimConfirmedReads();
    }
    // Looked up anew, since the row copied earlier may no longer be the one shown.
    if (ChatSummary* shown = publishedRowMutable(chatId)) {
        shown->unread = 0;
        shown->markedUnread = false;
        announceChangedRow(*shown);
    }
    // A list answer stored meanwhile or still on its way was asked before the server
    // had the read and may have stored the chat unread; the next load stores the read.
    if (m_refreshTask || m_appliedListRequest122 != appliedLists)
        refreshSoon(session);
    co_return true;
}

// The hash has no order by age, so each round searches for the lowest revision. The newest entry
// has the highest and outlasts the others.
void ChatListStore::trimConfirmedReads()
{
    while (m_confirmedReads121.size() > confirmedReadLimit) {
        auto oldest = m_confirmedReads121.begin();
        for (auto it = m_confirmedReads121.begin(); it != m_confirmedReads121.end(); ++it)
            if (it->revision < oldest->revision)
                oldest = it;
        m_confirmedReads121.erase(oldest);
    }
}

// The mark starts as pending, and while its intent is current it wins over list answers whatever
// its revision. The returned intent is what settleManualUnread122 needs to find this entry again.
qint64 ChatListStore::noteManualUnread122(const QString& chatId)
{
    const qint64 intent = advanceReadIntent(chatId);
    ++m_manualUnreadRevision122;
    m_manualUnread122.insert(chatId, ManualUnread{m_manualUnreadRevision122, intent, true, true});
    trimManualUnread122();
    return intent;
}

// The number alone is not enough: markLocalRead removes the entry without raising the intent.
bool ChatListStore::isUnreadMarkCurrent122(const QString& chatId, qint64 intent) const
{
    const auto it = m_manualUnread122.constFind(chatId);
    return readIntent121(chatId) == intent && it != m_manualUnread122.cend() && it->intent == intent;
}

std::optional<ChatListStore::ManualUnread> ChatListStore::manualUnread122(const QString& chatId) const
{
    const auto it = m_manualUnread122.constFind(chatId);
    if (it == m_manualUnread122.cend())
        return std::nullopt;
    return *it;
}

// Ends the pending state of a mark. With a current ticket the entry stays, now holding the row's
// own unread flag; otherwise it is removed and list answers count again.
QCoro::Task<void> ChatListStore::settleManualUnread122(QString chatId, qint64 intent, ActionTicket084 ticket)
{
    QPointer<ChatListStore> self(this);
    const auto entry = m_manualUnread122.constFind(chatId);
    if (entry == m_manualUnread122.cend() || entry->intent != intent)
        co_return;
    auto checking = isTicketCurrent084(ticket);
    const bool ticketCurrent = co_await std::move(checking);
    if (!self)
        co_return;
    std::optional<ChatSummary> row;
    if (const ChatSummary* published = publishedRow(chatId)) {
        row = *published;
    } else if (ticketCurrent && isUnreadMarkCurrent122(chatId, intent)) {
        // The stored list is read only when its row will be used; in the other case the entry is
        // dropped anyway.
        auto reading = m_store.chatRows().loadChats();
        const std::vector<ChatSummary> stored = co_await std::move(reading);
        if (!self)
            co_return;
        for (const ChatSummary& candidate : stored)
            if (candidate.id == chatId) {
                row = candidate;
                break;
            }
    }
    // Looked at after every wait: a newer read or mark of the chat has taken the entry over.
    const auto again = m_manualUnread122.constFind(chatId);
    if (again == m_manualUnread122.cend() || again->intent != intent)
        co_return;
    if (ticketCurrent && isUnreadMarkCurrent122(chatId, intent)) {
        // A load that noted revision 3 sees 4 here and still yields to the mark. A load begun
        // later notes 4, which is not exceeded, and takes the server's value.
        ++m_manualUnreadRevision122;
        m_manualUnread122.insert(chatId, ManualUnread{m_manualUnreadRevision122, intent, false,
                                                      row ? row->markedUnread : false});
        trimManualUnread122();
    } else {
        m_manualUnread122.remove(chatId);
    }
}

// Pending marks are never dropped, so the table can stay above the limit while no settled entry is
// left. The end iterator stands for none found.
void ChatListStore::trimManualUnread122()
{
    while (m_manualUnread122.size() > manualUnreadLimit) {
        auto oldest = m_manualUnread122.end();
        for (auto it = m_manualUnread122.begin(); it != m_manualUnread122.end(); ++it)
            if (!it->pending && (oldest == m_manualUnread122.end() || it->revision < oldest->revision))
                oldest = it;
        if (oldest == m_manualUnread122.end())
            return;
        m_manualUnread122.erase(oldest);
    }
}

} // namespace qelt
