/*
 * Applies changes to the store's chats and writes them to the database: favourites, a clear, a
 * removal, an edit of one row, an avatar. Ticketed actions run in order: beginAction084 records
 * the sign-in and marks the chats with a fresh revision, then commitLocally084 writes and
 * publishes only while that ticket holds. The others guard themselves with the session revision or
 * edit the published row before their first await. The store may be gone after an await, so a
 * QPointer is checked before its members are touched again.
 */
#include "ChatList/ChatListStore.h"

#include "Api/APIClient.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatsAPI.h"
#include "Support/Error.h"

#include <QtCore/QPointer>

namespace qelt {

QCoro::Task<ChatListStore::ActionSource084> ChatListStore::actionSource084()
{
    // The session and epoch are taken before the read, so that a sign-out while it runs
    // leaves a source that is no longer current.
    ActionSource084 source;
    source.session = client().requestSession();
    source.owner = ownerFor(source.session);
    source.epoch = m_sessionRevision;
    auto reading = m_store.sessionGeneration();
    source.generation = co_await std::move(reading);
    co_return source;
}

QCoro::Task<bool> ChatListStore::isSourceCurrent084(ActionSource084 source, TaskContext ctx)
{
    QPointer<ChatListStore> self(this);
    auto reading = m_store.sessionGeneration();
    const qint64 generation = co_await std::move(reading);
    if (!self)
        co_return false;
    // These are read after the await, so a sign-out or a change of owner during the generation's
    // read is caught too.
    co_return client().isCurrent(source.session) && generation == source.generation
        && m_sessionRevision == source.epoch && sameOwner(ownerFor(source.session), source.owner)
        && !ctx.isCancelled();
}

QCoro::Task<ChatListStore::ActionTicket084> ChatListStore::beginAction084(QStringList ids,
                                                                           std::optional<ActionSource084> source,
                                                                           TaskContext ctx)
{
    QPointer<ChatListStore> self(this);
    if (!source) {
        auto taking = actionSource084();
        source = co_await std::move(taking);
        if (!self)
            throw CancellationError();
    }
    ActionTicket084 ticket{source->session, source->generation, source->owner, source->epoch, ids,
                           QUuid::createUuid()};
    auto checking = isSourceCurrent084(*source, ctx);
    const bool current = co_await std::move(checking);
    if (!self)
        throw CancellationError();
    // A source that went stale still yields a ticket, but its revision is not entered, so
    // isTicketCurrent084 turns it down. An entry made here replaces that of an earlier action on
    // the same chat.
    if (current)
        for (const QString& id : ids)
            m_actionRevisions084.insert(id, ticket.revision);
    co_return ticket;
}

QCoro::Task<bool> ChatListStore::isTicketCurrent084(ActionTicket084 ticket, TaskContext ctx)
{
    QPointer<ChatListStore> self(this);
    auto checking = isSourceCurrent084(ticket.source(), ctx);
    const bool current = co_await std::move(checking);
    if (!self || !current)
        co_return false;
    // One overtaken chat voids the whole ticket: if it covers A and B, a later action on B alone
    // stops it for A as well.
    for (const QString& id : ticket.ids) {
        const auto it = m_actionRevisions084.constFind(id);
        if (it == m_actionRevisions084.cend() || *it != ticket.revision)
            co_return false;
    }
    co_return true;
}

QCoro::Task<std::vector<ChatSummary>> ChatListStore::commitLocally084(ActionTicket084 ticket,
                                                                      std::optional<QStringList> ids,
                                                                      std::optional<bool> favorite,
                                                                      std::function<void(ChatSummary&)> change,
                                                                      TaskContext ctx)
{
    QPointer<ChatListStore> self(this);
    auto checking = isTicketCurrent084(ticket, ctx);
    if (!co_await std::move(checking) || !self)
        throw CancellationError();
    // A chat outside the ticket refuses the commit before anything is written, since its revision
    // was not checked.
    const QStringList touched = ids ? *ids : ticket.ids;
    for (const QString& id : touched)
        if (!ticket.ids.contains(id))
            throw CancellationError();

    ChatStore::Expected expected(ticket.generation, ticket.owner, client().commitCapture(ticket.session));
    auto writing = m_store.chatRows().setFavorites(touched, favorite, std::move(change), std::move(expected));
    const std::optional<ChatRows::FavoritesChange> result = co_await std::move(writing);
    if (!self || !result)
        throw CancellationError();

    // Another action may have claimed one of these chats during the write, and this older result
    // must not cover it in the shown list. Throwing here does not undo the write.
    auto again = isTicketCurrent084(ticket, ctx);
    if (!co_await std::move(again) || !self)
        throw CancellationError();
    // A changed favourites set is published whole; otherwise each written row replaces the first
    // shown row of its id, and a chat not listed is passed over.
    if (result->favorites) {
        publishFavorites(*result->favorites);
    } else if (m_chats) {
        std::vector<ChatSummary> rows = *m_chats;
        for (const ChatSummary& after : result->after)
            for (ChatSummary& row : rows)
                if (row.id == after.id) {
                    row = after;
                    break;
                }
        publishChats(std::move(rows));
    }
    auto last = isTicketCurrent084(ticket, ctx);
    if (!co_await std::move(last) || !self)
        throw CancellationError();
    co_return result->before;
}

QCoro::Task<void> ChatListStore::clearLocally084(QString chatId, std::optional<Date> upTo,
                                                 APIRequestSession expectedSession, qint64 expectedGeneration,
                                                 std::optional<QString> expectedOwner, TaskContext ctx)
{
    QPointer<ChatListStore> self(this);
    // Raised before the first check, so it counts even when the clear is then refused.
    ++m_visibilityRevision120;
    const quint64 epoch = m_sessionRevision;
    if (!client().isCurrent(expectedSession) || ctx.isCancelled())
        throw CancellationError();
    ChatStore::Expected expected(expectedGeneration, expectedOwner, client().commitCapture(expectedSession));
    auto clearing = m_store.chatRows().clearChat(chatId, upTo, std::move(expected));
    const ChatRows::ClearOutcome outcome = co_await std::move(clearing);
    if (!self || !outcome.applied)
        throw CancellationError();
    // Follows the applied clear directly, ahead of the sign-in check below, so that a throw there
    // does not skip it.
    m_api.pins.invalidatePinsAfterClear121(chatId, expectedSession, ctx);

    auto reading = m_store.sessionGeneration();
    const qint64 generation = co_await std::move(reading);
    if (!self || !client().isCurrent(expectedSession) || generation != expectedGeneration
        || m_sessionRevision != epoch || ctx.isCancelled())
        throw CancellationError();
    if (!m_chats)
        co_return;
    std::vector<ChatSummary> rows = *m_chats;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (it->id != chatId)
            continue;
        // Without a summary the row goes altogether. Either way the loop has to end here: `rows`
        // is moved from, and an erase leaves `it` invalid.
        if (outcome.summary)
            *it = *outcome.summary;
        else
            rows.erase(it);
        publishChats(std::move(rows));
        co_return;
    }
}

QCoro::Task<void> ChatListStore::setFavorite(QStringList chatIds, bool favorite)
{
    if (chatIds.isEmpty())
        co_return;
    QPointer<ChatListStore> self(this);
    const quint64 epoch = m_sessionRevision;
    auto writing = m_store.chatRows().setFavorite(chatIds, favorite);
    co_await std::move(writing);
    if (!self)
        co_return;
    auto reading = m_store.chatRows().loadFavorites();
    QSet<QString> favorites = co_await std::move(reading);
    // A sign-out meanwhile already published the empty set; the old account's must not return.
    if (!self || m_sessionRevision != epoch)
        co_return;
    publishFavorites(std::move(favorites));
}

QCoro::Task<void> ChatListStore::removeLocally(QString chatId)
{
    QPointer<ChatListStore> self(this);
    const quint64 epoch = m_sessionRevision;
    // These three steps come before the first await, so they are already in force while the
    // messages are being deleted.
    ++m_visibilityRevision120;
    forgetReadBookkeeping(chatId);
    ++m_readIntents121[chatId];
    auto deleting = m_store.messageRows().deleteMessages(chatId);
    co_await std::move(deleting);
    if (!self || m_sessionRevision != epoch || !m_chats)
        co_return;
    std::vector<ChatSummary> rows = *m_chats;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (it->id == chatId) {
            rows.erase(it);
            // Published from a copy, as the same rows are then moved into the save; the list does
            // not wait for the database.
            publishChats(rows);
            auto saving = m_store.chatRows().saveChats(std::move(rows));
            co_await std::move(saving);
            co_return;
        }
    }
}

QCoro::Task<void> ChatListStore::updateLocally(QString chatId, std::function<void(ChatSummary&)> change)
{
    ChatSummary* row = publishedRowMutable(chatId);
    if (!row)
        co_return;
    // A copy, because `change` may rewrite the id; if it does, the list's ids can no longer be
    // taken as unique.
    const QString id = row->id;
    change(*row);
    if (row->id != id)
        m_chatsIdsUnique = false;
    announceChangedRow(*row);
    auto saving = m_store.chatRows().saveChats(*m_chats);
    co_await std::move(saving);
}

QCoro::Task<void> ChatListStore::updateAvatar(QString chatId, std::optional<QString> avatarURL)
{
    // QCoro tasks start at once, so everything up to the save runs in the caller's turn, also for
    // applyChatUpdate, which does not await it.
    ++m_avatarRevisions[chatId];
    const ChatAvatarUpdate update{chatId, avatarURL};
    m_api.members.rememberAvatar(update);
    QHash<QString, ChatAvatarUpdate> updates = m_avatarUpdates;
    updates.insert(chatId, update);
    publishAvatarUpdates(std::move(updates));
    // Looked up only after the updates are published, so that the pointer is not held across that
    // call. An unlisted chat has its avatar remembered but nothing saved here.
    ChatSummary* row = publishedRowMutable(chatId);
    if (!row)
        co_return;
    row->avatarURL = avatarURL;
    announceChangedRow(*row);
    auto saving = m_store.chatRows().saveChats(*m_chats);
    co_await std::move(saving);
}

// An update without a URL is still an answer, unlike the empty return for a chat with no known
// update.
std::optional<ChatAvatarUpdate> ChatListStore::avatarUpdate(const QString& chatId) const
{
    const auto it = m_avatarUpdates.constFind(chatId);
    if (it != m_avatarUpdates.cend())
        return *it;
    return m_api.members.rememberedAvatar(chatId);
}

} // namespace qelt
