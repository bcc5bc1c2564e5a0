/*
 * Reads and writes the chat list, the favourite chats and the starred media as jobs on the store's
 * database queue. Plain loads and saves catch database errors, log them and hand back an empty,
 * missing or failed result. Guarded writes first compare the stored account with the caller's
 * Expected inside the write itself, refuse without touching a row when it differs, and let errors
 * through to the awaiting caller. Summaries are stored as encoded blobs beside their id and
 * position, so each change to one is a decode, an edit and a re-encode.
 */
#include "ChatStore/ChatRows.h"

#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatMessageLookups.h"
#include "ChatStore/ChatMessageRows.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

namespace qelt {

// Defined in ChatStore.cpp, so these warnings appear under the store's own category.
Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

// Together with decodedChat the one place here that knows the blob format; both must change
// together, or rows already stored stop decoding.
QByteArray encodedChat(const ChatSummary& chat) { return chat.storedEncoded(); }
ChatSummary decodedChat(const QByteArray& data) { return ChatSummary::fromStored(JSONValue::fromData(data)); }

// None means only that the chat has no row. A blob that does not decode throws instead, which
// loadChat turns into none and the guarded writes let through.
std::optional<ChatSummary> storedChat(Database& db, const QString& chatId)
{
    Statement s = db.statement(QStringLiteral("SELECT data FROM chat WHERE id = ?"));
    s.bind(1, chatId);
    if (!s.step())
        return std::nullopt;
    return decodedChat(s.blob(0)); // a row that does not decode fails the guarded write
}

// Must run inside the caller's transaction: the old list is gone after the first statement, and
// only a rollback brings it back if a later insert fails.
void replaceList(Database& db, const std::vector<ChatSummary>& chats, bool showInbox)
{
    db.execute(QStringLiteral("DELETE FROM chat"));
    for (std::size_t i = 0; i < chats.size(); ++i) {
        // The index becomes the position, so a list of three chats is stored as 0, 1, 2, and
        // storedChats returns them in that order.
        db.execute(QStringLiteral("INSERT INTO chat (id, position, data) VALUES (?, ?, ?)"), chats[i].id, qint64(i),
                   encodedChat(chats[i]));
        // Listing a chat again unhides its inbox window; a chat without a window row matches
        // nothing here and gets none.
        if (showInbox)
            db.execute(QStringLiteral("UPDATE historyInbox120 SET hidden = 0 WHERE chatId = ?"), chats[i].id);
    }
}

// The query must give the id as text in its first column.
QSet<QString> idSet(Database& db, const QString& sql)
{
    Statement s = db.statement(sql);
    QSet<QString> out;
    while (s.step())
        out.insert(s.text(0));
    return out;
}

} // namespace

// The stored list in list order; rows that do not decode are left out, the others kept.
static std::vector<ChatSummary> storedChats(Database& db)
{
    std::vector<ChatSummary> out;
    Statement s = db.statement(QStringLiteral("SELECT data FROM chat ORDER BY position"));
    // The try sits inside the loop so that one bad blob costs only its own row. Stepping stays
    // outside it, so a failing query reaches the caller instead of passing for a shorter list.
    while (s.step()) {
        try {
            out.push_back(decodedChat(s.blob(0)));
        } catch (const Error&) {
        }
    }
    return out;
}

QCoro::Task<std::vector<ChatSummary>> ChatRows::loadChats()
{
    return m_store.queue().read([](Database& db) -> std::vector<ChatSummary> {
        try {
            return storedChats(db);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "loading chats failed:" << e.description();
            return {};
        }
    });
}

QCoro::Task<std::optional<std::vector<ChatSummary>>> ChatRows::loadChatsOf(QString owner)
{
    return m_store.queue().read([owner = std::move(owner)](Database& db) -> std::optional<std::vector<ChatSummary>> {
        try {
            // A database nobody has claimed has no stored owner, which compares unequal to any
            // name and gives none. The check runs in the same job as the read, so the rows belong
            // to the owner just checked.
            if (owner.isEmpty() || ChatStore::storedOwner(db) != owner)
                return std::nullopt;
            return storedChats(db);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "loading chats failed:" << e.description();
            return std::nullopt;
        }
    });
}

QCoro::Task<std::optional<ChatRows::StoredList>> ChatRows::loadListOf(QString owner)
{
    return m_store.queue().read([owner = std::move(owner)](Database& db) -> std::optional<StoredList> {
        try {
            if (owner.isEmpty() || ChatStore::storedOwner(db) != owner)
                return std::nullopt;
            StoredList list;
            // Favourites and chats come from one job, so the caller does not pair a list with
            // favourites from a later write.
            list.favorites = idSet(db, QStringLiteral("SELECT chatId FROM favorite"));
            list.chats = storedChats(db);
            return list;
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "loading the chat list failed:" << e.description();
            return std::nullopt;
        }
    });
}

QCoro::Task<std::optional<ChatSummary>> ChatRows::loadChat(QString chatId)
{
    return m_store.queue().read([chatId = std::move(chatId)](Database& db) -> std::optional<ChatSummary> {
        try {
            return storedChat(db, chatId);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "loading a chat failed:" << e.description();
            return std::nullopt;
        } catch (const Error&) {
            return std::nullopt; // a row that does not decode is left out, as the whole list leaves it
        }
    });
}

void ChatRows::writeChats(Database& db, const std::vector<ChatSummary>& chats)
{
    replaceList(db, chats, false);
}

QCoro::Task<void> ChatRows::saveChats(std::vector<ChatSummary> chats)
{
    return m_store.queue().access([chats = std::move(chats)](Database& db) {
        try {
            Transaction transaction(db);
            replaceList(db, chats, false);
            // Leaving the block before this line, as a failed insert does, keeps the list that was
            // stored before.
            transaction.commit();
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "saving chats failed:" << e.what();
        }
    });
}

QCoro::Task<bool> ChatRows::saveChats(std::vector<ChatSummary> chats, Expected expected)
{
    auto body = [this, chats = std::move(chats)](Database& db, const Expected& e) {
        // The exact check also refuses while the database has no owner and the caller expects one;
        // the relaxed check used by the single-chat writes passes then.
        if (!m_store.accountChecks(db, e, ChatStore::OwnerCheck::exact))
            return std::make_pair(false, false);
        replaceList(db, chats, true);
        return std::make_pair(true, true);
    };
    // The task gets a name before the co_await for the GCC 12 reason given in ChatStore::openWith.
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.applied;
}

QCoro::Task<bool> ChatRows::saveChat(QString chatId, std::optional<ChatSummary> fallback,
                                     std::optional<ChatReadTail121> tail, Expected expected)
{
    auto body = [this, chatId = std::move(chatId), fallback = std::move(fallback),
                 tail = std::move(tail)](Database& db, const Expected& e) {
        if (!m_store.accountChecks(db, e, ChatStore::OwnerCheck::relaxed))
            return std::make_pair(false, false);
        // Stays empty when the chat has no row, which later decides between keeping its place and
        // appending it.
        std::optional<qint64> position;
        std::optional<ChatSummary> current;
        {
            Statement s = db.statement(QStringLiteral("SELECT position, data FROM chat WHERE id = ?"));
            s.bind(1, chatId);
            if (s.step()) {
                position = s.int64(0);
                current = decodedChat(s.blob(1));
            }
        }
        // The stored row wins; the fallback counts only where there is none, so an older copy held
        // by the caller cannot overwrite newer content.
        if (!current)
            current = fallback;
        // Also catches a summary that carries another chat's id, which would otherwise be stored
        // under this one.
        if (!current || current->id != chatId)
            return std::make_pair(true, true); // applied, nothing to write
        // Checked against the row just read, in the same write, so a message stored since the
        // caller took its tail refuses the write and the unread count stays. Without a tail the
        // chat is marked read unconditionally.
        if (tail && (!tail->stillHolds(*current) || !ChatMessageLookups::tailCovers(db, chatId, *tail)))
            return std::make_pair(false, false);
        current->unread = 0;
        current->markedUnread = false;
        // One past the highest position: with 0 to 4 taken the chat gets 5, and in an empty table
        // -1 + 1 gives 0.
        if (!position)
            position = db.scalarInt64(QStringLiteral("SELECT COALESCE(MAX(position), -1) + 1 FROM chat")).value_or(0);
        db.execute(QStringLiteral("INSERT OR REPLACE INTO chat (id, position, data) VALUES (?, ?, ?)"), chatId, *position,
                   encodedChat(*current));
        return std::make_pair(true, true);
    };
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.applied;
}

QCoro::Task<std::optional<ChatRows::FavoritesChange>>
ChatRows::setFavorites(QStringList chatIds, std::optional<bool> favorite, std::function<void(ChatSummary&)> change,
                       Expected expected)
{
    auto body = [this, chatIds = std::move(chatIds), favorite,
                 change = std::move(change)](Database& db, const Expected& e) -> std::pair<std::optional<FavoritesChange>, bool> {
        if (!m_store.accountChecks(db, e, ChatStore::OwnerCheck::relaxed))
            return {std::nullopt, false};
        QStringList ids = chatIds;
        // std::unique drops only neighbouring duplicates, hence the sort: b, a, b becomes a, b.
        // Each chat then appears once in before and after.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        FavoritesChange out;
        for (const QString& id : ids) {
            // A chat without a row is missing from before and after, yet its favourite mark below
            // is still written.
            if (std::optional<ChatSummary> summary = storedChat(db, id)) {
                out.before.push_back(*summary);
                // A given flag takes precedence and the change is not called, so before and after
                // then hold equal summaries.
                if (!favorite && change) {
                    change(*summary);
                    db.execute(QStringLiteral("UPDATE chat SET data = ? WHERE id = ?"), encodedChat(*summary), id);
                }
                out.after.push_back(*summary);
            }
            if (favorite && *favorite)
                db.execute(QStringLiteral("INSERT OR IGNORE INTO favorite (chatId) VALUES (?)"), id);
            else if (favorite)
                db.execute(QStringLiteral("DELETE FROM favorite WHERE chatId = ?"), id);
        }
        // Read after the loop within the same write, so the set already holds the new marks,
        // including those of chats not named in this call.
        if (favorite)
            out.favorites = idSet(db, QStringLiteral("SELECT chatId FROM favorite"));
        return {std::move(out), true};
    };
    auto writing = m_store.guardedWrite<std::optional<FavoritesChange>>(std::move(expected), std::move(body));
    ChatStore::Guarded<std::optional<FavoritesChange>> result = co_await std::move(writing);
    co_return result.applied ? std::move(result.value) : std::nullopt;
}

QCoro::Task<ChatRows::ClearOutcome> ChatRows::clearChat(QString chatId, std::optional<Date> upTo, Expected expected)
{
    auto body = [this, chatId = std::move(chatId), upTo](Database& db,
                                                        const Expected& e) -> std::pair<std::optional<ChatSummary>, bool> {
        if (!m_store.accountChecks(db, e, ChatStore::OwnerCheck::relaxed))
            return {std::nullopt, false};
        std::optional<ChatSummary> summary;
        // No date means deletion: the row goes and the summary stays empty. With a date but no
        // row, only the window and the messages below are affected.
        if (!upTo) {
            db.execute(QStringLiteral("DELETE FROM chat WHERE id = ?"), chatId);
        } else if ((summary = storedChat(db, chatId))) {
            // Everything that describes the last message is emptied with the counters, since that
            // message is removed below; the row keeps its position.
            summary->clearedAt = upTo;
            summary->unread = 0;
            summary->markedUnread = false;
            summary->lastText.reset();
            summary->lastAt.reset();
            summary->lastSenderId.reset();
            summary->lastSenderName.reset();
            summary->lastKind.reset();
            summary->lastStatus.reset();
            summary->lastDurationMs.reset();
            summary->lastListened = false;
            summary->lastCallMissed = false;
            db.execute(QStringLiteral("UPDATE chat SET data = ? WHERE id = ?"), encodedChat(*summary), chatId);
        }
        ChatInboxWindow120::invalidateInboxWindow120(db, chatId, !upTo, upTo);
        // Without a date the bound is distantFuture, so the same call covers the whole chat.
        ChatMessageRows::deleteUpTo(db, chatId, upTo.value_or(ChatStore::distantFuture));
        return {std::move(summary), true};
    };
    auto writing = m_store.guardedWrite<std::optional<ChatSummary>>(std::move(expected), std::move(body));
    ChatStore::Guarded<std::optional<ChatSummary>> result = co_await std::move(writing);
    // An applied outcome may still lack a summary, after a deletion or when the chat had no row.
    co_return ClearOutcome{result.applied, result.applied ? std::move(result.value) : std::nullopt};
}

// Unlike setFavorites this makes no account check, and a failure is only logged. A repeated id
// does no harm, as the second insert or delete changes nothing.
QCoro::Task<void> ChatRows::setFavorite(QStringList chatIds, bool favorite)
{
    return m_store.queue().access([chatIds = std::move(chatIds), favorite](Database& db) {
        try {
            Transaction transaction(db);
            for (const QString& id : chatIds) {
                db.execute(favorite ? QStringLiteral("INSERT OR IGNORE INTO favorite (chatId) VALUES (?)")
                                    : QStringLiteral("DELETE FROM favorite WHERE chatId = ?"),
                           id);
            }
            transaction.commit();
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "saving favourites failed:" << e.description();
        }
    });
}

QCoro::Task<QSet<QString>> ChatRows::loadFavorites()
{
    return m_store.queue().read([](Database& db) {
        try {
            return idSet(db, QStringLiteral("SELECT chatId FROM favorite"));
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "loading favourites failed:" << e.description();
            return QSet<QString>();
        }
    });
}

QCoro::Task<QSet<QString>> ChatRows::loadMediaFavorites()
{
    return m_store.queue().read([](Database& db) {
        try {
            return idSet(db, QStringLiteral("SELECT messageId FROM mediaFavorite"));
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "loading starred media failed:" << e.description();
            return QSet<QString>();
        }
    });
}

QCoro::Task<MediaFavoriteToggle> ChatRows::toggleMediaFavorite(QString messageId)
{
    return m_store.queue().access([messageId = std::move(messageId)](Database& db) {
        try {
            Transaction transaction(db);
            // Looking and flipping share one transaction, so two quick calls give added and then
            // removed instead of both seeing the same state.
            const bool starred =
                db.scalarInt64(QStringLiteral("SELECT 1 FROM mediaFavorite WHERE messageId = ?"), messageId).has_value();
            db.execute(starred ? QStringLiteral("DELETE FROM mediaFavorite WHERE messageId = ?")
                               : QStringLiteral("INSERT OR IGNORE INTO mediaFavorite (messageId) VALUES (?)"),
                       messageId);
            transaction.commit();
            // Reached only after the commit, so added or removed is not reported for a change that
            // failed to be stored.
            return starred ? MediaFavoriteToggle::removed : MediaFavoriteToggle::added;
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "starring media failed:" << e.description();
            return MediaFavoriteToggle::failed;
        }
    });
}

} // namespace qelt
