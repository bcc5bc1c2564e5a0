#include "ChatStore/ChatMessageRows.h"

#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatReplySourceRows122.h"
#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>

#include <algorithm>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

// Drops the chat's server rows outside its keepPerChat newest rows of any kind. Most
// saves find nothing beyond them; when the last kept row is strictly newer than the
// first one beyond, a range delete below it does the work, and only a tie across the
// boundary takes the statement that collects the kept ids. True when the chat is known
// to hold at most keepPerChat rows afterwards.
bool trimChat(Database& db, const QString& chatId)
{
    Statement s = db.statement(MessageSQL::boundary);
    s.bindAll(chatId, ChatStore::keepPerChat - 1);
    if (!s.step())
        return true;
    const double lastKept = s.real(0);
    if (!s.step())
        return true;
    const double firstBeyond = s.real(0);
    s.reset();
    if (firstBeyond < lastKept)
        db.execute(MessageSQL::olderThan, chatId, lastKept);
    else
        db.execute(MessageSQL::trim, chatId, chatId, ChatStore::keepPerChat);
    return false; // pending rows beyond the kept ones stay
}

// The chat that the last save on this worker left with at most keepPerChat rows, while
// nothing has written a message row since: a save that adds no more rows than it
// deletes then needs no look for rows beyond the kept ones (that walk of the chat's
// newest rows is most of a window save's trimming). One database per worker thread;
// the connection's id tells databases apart.
struct WithinKeep {
    quint64 connection = 0;
    QString chatId;
    std::pair<quint64, qint64> serial;
};
thread_local WithinKeep withinKeep;

bool knownWithinKeep(Database& db, const QString& chatId)
{
    return withinKeep.connection == db.id() && withinKeep.chatId == chatId
        && withinKeep.serial == db.writeSerial(MessageSQL::table);
}

void rememberWithinKeep(Database& db, const QString& chatId, bool known)
{
    if (known)
        withinKeep = {db.id(), chatId, db.writeSerial(MessageSQL::table)};
    else if (withinKeep.connection == db.id())
        withinKeep = {};
}

// The window saves handed in and not yet written, each with the ids of its chat that
// live events wrote since its hand-in. One database per worker thread; the connection's id
// tells databases apart. Bounded: a save whose mark was let go only loses the protection.
struct WaitingSaves {
    struct Save {
        quint64 mark = 0;
        QString chatId;
        QSet<QString> live;
    };
    static constexpr size_t limit = 1024;
    quint64 connection = 0;
    quint64 lastMark = 0;
    std::vector<Save> saves;
};
thread_local WaitingSaves waitingSaves;

WaitingSaves& waitingOn(Database& db)
{
    if (waitingSaves.connection != db.id()) {
        waitingSaves.saves.clear();
        waitingSaves.connection = db.id();
    }
    return waitingSaves;
}

// The ids noted for the save, which stops waiting.
QSet<QString> takeWindowSave(Database& db, quint64 mark)
{
    std::vector<WaitingSaves::Save>& saves = waitingOn(db).saves;
    const auto it = std::find_if(saves.begin(), saves.end(), [mark](const WaitingSaves::Save& s) { return s.mark == mark; });
    if (it == saves.end())
        return {};
    QSet<QString> live = std::move(it->live);
    saves.erase(it);
    return live;
}

} // namespace

quint64 ChatMessageRows::markWindowSave(Database& db, const QString& chatId)
{
    WaitingSaves& waiting = waitingOn(db);
    if (waiting.saves.size() >= WaitingSaves::limit)
        waiting.saves.erase(waiting.saves.begin());
    waiting.saves.push_back({++waiting.lastMark, chatId, {}});
    return waiting.lastMark;
}

void ChatMessageRows::noteLiveWrite(Database& db, const QString& chatId, const QString& id)
{
    for (WaitingSaves::Save& save : waitingOn(db).saves) {
        if (save.chatId == chatId)
            save.live.insert(id);
    }
}

bool ChatMessageRows::windowSavesWaiting(Database& db) { return !waitingOn(db).saves.empty(); }

QCoro::Task<void> ChatMessageRows::forgetWindowSave(quint64 mark)
{
    return m_store.queue().access([mark](Database& db) { takeWindowSave(db, mark); });
}

void ChatMessageRows::deleteUpTo(Database& db, const QString& chatId, Date upTo)
{
    // A millisecond past the date, so that a message of that very instant goes too.
    db.execute(MessageSQL::upTo, chatId, StoredTime::seconds1970(upTo) + 0.001);
}

std::vector<ChatMessage> ChatMessageRows::messagesWindow(Database& db, const QString& chatId, int limit) const
{
    return messagesWindow(db, chatId, limit, ChatStore::storedOwner(db));
}

std::vector<ChatMessage> ChatMessageRows::messagesWindow(Database& db, const QString& chatId, int limit,
                                                         const std::optional<QString>& owner) const
{
    Statement s = db.statement(MessageSQL::window);
    s.bindAll(chatId, limit);
    std::vector<ChatMessage> out;
    while (s.step()) {
        if (auto message = StoredMessageRow::decodedMessageIfValid(s.blob(0)))
            out.push_back(m_store.outbox().rebasedIfOwnPending(*message, owner));
    }
    return out;
}

QCoro::Task<std::vector<ChatMessage>> ChatMessageRows::loadMessages(QString chatId, int limit)
{
    return m_store.queue().read([this, chatId = std::move(chatId), limit](Database& db) -> std::vector<ChatMessage> {
        try {
            return messagesWindow(db, chatId, limit);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "loading messages failed:" << e.description();
            return {};
        }
    });
}

void ChatMessageRows::writeMessages(Database& db, const QString& chatId, const std::vector<ChatMessage>& messages,
                                    const QStringList& removed, bool replace,
                                    std::optional<qint64> expectedGeneration, std::optional<quint64> mark)
{
    // What live events wrote of the chat since the save was handed in (an edit, reactions,
    // a deletion, a new message) is newer than the save's copies: as stored, it stays.
    const QSet<QString> live = mark ? takeWindowSave(db, *mark) : QSet<QString>();
    if (expectedGeneration && !ChatStore::generationMatches(db, *expectedGeneration))
        return;
    const bool wasWithinKeep = knownWithinKeep(db, chatId);
    // Rows this save adds to the chat at most: one per message written, less those deleted.
    qint64 growth = 0;
    // Before anything is deleted: copies that go below still give their replies.
    std::vector<ChatMessage> prepared;
    prepared.reserve(messages.size());
    for (const ChatMessage& message : messages) {
        if (!live.contains(message.id))
            prepared.push_back(StoredMessageRow::keepingStoredReply(db, message, std::nullopt));
    }
    const bool gapOpen =
        db.scalarInt64(QStringLiteral("SELECT COUNT(*) FROM historyGap WHERE chatId = ?"), chatId).value_or(0) != 0;
    // The live rows the deletes below would take, written back after them.
    std::vector<ChatMessage> kept;
    for (const QString& id : gapOpen ? QSet<QString>() : live) {
        Statement s = db.statement(
            QStringLiteral("SELECT data FROM message WHERE id = ? AND chatId = ? AND +pending = 0"));
        s.bindAll(id, chatId);
        if (s.step()) {
            if (std::optional<ChatMessage> copy = StoredMessageRow::decodedMessageIfValid(s.blob(0)))
                kept.push_back(std::move(*copy));
        }
    }
    for (const QString& id : removed) {
        if (live.contains(id))
            continue;
        ChatReplySourceRows122::tombstoneReplySource122(db, chatId, id);
        const bool here = db.scalarInt64(QStringLiteral("SELECT COUNT(*) FROM message WHERE id = ? AND chatId = ?"), id,
                                         chatId)
                              .value_or(0)
            != 0;
        db.execute(MessageSQL::removedAnywhere, id);
        if (here)
            growth -= db.changes();
    }
    if (!gapOpen) {
        if (replace) {
            db.execute(MessageSQL::replaced, chatId);
            growth -= db.changes();
        } else if (!messages.empty()) {
            db.execute(MessageSQL::page, chatId, StoredTime::seconds1970(messages.front().createdAt));
            growth -= db.changes();
        }
    }
    for (const ChatMessage& message : kept) {
        StoredMessageRow::writeMessageRow(db, message, chatId);
        ++growth;
    }
    for (const ChatMessage& message : prepared) {
        // A server message without a clientId already has all the reply details the
        // first pass could give: looking again finds the same copy, or none.
        if (!message.isLocal() && !message.clientId)
            StoredMessageRow::writeMessageRow(db, message, chatId);
        else
            StoredMessageRow::writeMessageRow(
                db, StoredMessageRow::keepingStoredReply(db, StoredMessageRow::acceptedCopy(db, message), std::nullopt),
                chatId);
        ++growth;
    }
    if (gapOpen) {
        rememberWithinKeep(db, chatId, false);
        return;
    }
    const bool within = (wasWithinKeep && growth <= 0) || trimChat(db, chatId);
    rememberWithinKeep(db, chatId, within);
}

QCoro::Task<void> ChatMessageRows::saveMessages(QString chatId, std::vector<ChatMessage> messages,
                                                QStringList removed, bool replace,
                                                std::optional<qint64> expectedGeneration, std::optional<quint64> mark)
{
    return m_store.queue().access([chatId = std::move(chatId), messages = std::move(messages),
                                   removed = std::move(removed), replace, expectedGeneration, mark](Database& db) {
        try {
            Transaction transaction(db);
            writeMessages(db, chatId, messages, removed, replace, expectedGeneration, mark);
            transaction.commit();
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "saving messages failed:" << e.what();
        }
    });
}

QCoro::Task<void> ChatMessageRows::upsert(ChatMessage message)
{
    return m_store.queue().access([message = std::move(message)](Database& db) {
        try {
            Transaction transaction(db);
            const ChatMessage stored =
                StoredMessageRow::keepingStoredReply(db, StoredMessageRow::acceptedCopy(db, message), std::nullopt);
            StoredMessageRow::writeMessageRow(db, stored, stored.chatId);
            transaction.commit();
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "storing a message failed:" << e.what();
        }
    });
}

QCoro::Task<void> ChatMessageRows::deleteMessage(QString messageId)
{
    return m_store.queue().access([messageId = std::move(messageId)](Database& db) {
        try {
            Transaction transaction(db);
            QStringList chats;
            {
                Statement s = db.statement(QStringLiteral(
                    "SELECT chatId FROM message WHERE id = ? UNION SELECT chatId FROM replySource122 WHERE id = ?"));
                s.bindAll(messageId, messageId);
                while (s.step())
                    chats << s.text(0);
            }
            for (const QString& chatId : chats)
                ChatReplySourceRows122::tombstoneReplySource122(db, chatId, messageId);
            db.execute(QStringLiteral("DELETE FROM message WHERE id = ?"), messageId);
            transaction.commit();
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "deleting a message failed:" << e.description();
        }
    });
}

QCoro::Task<void> ChatMessageRows::deleteMessages(QString chatId)
{
    return deleteMessages(std::move(chatId), ChatStore::distantFuture);
}

QCoro::Task<void> ChatMessageRows::deleteMessages(QString chatId, Date upTo)
{
    return m_store.queue().access([chatId = std::move(chatId), upTo](Database& db) {
        try {
            Transaction transaction(db);
            if (upTo == ChatStore::distantFuture)
                ChatInboxWindow120::invalidateInboxWindow120(db, chatId, true, std::nullopt);
            else
                ChatInboxWindow120::invalidateInboxWindow120(db, chatId, std::nullopt, upTo);
            deleteUpTo(db, chatId, upTo);
            transaction.commit();
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "deleting a chat's messages failed:" << e.description();
        }
    });
}

QCoro::Task<bool> ChatMessageRows::deleteMessages(QString chatId, Date upTo, Expected expected)
{
    auto body = [store = &m_store, chatId = std::move(chatId), upTo](Database& db, const Expected& e) {
        if (!store->accountChecks(db, e, ChatStore::OwnerCheck::relaxed))
            return std::make_pair(false, false);
        ChatInboxWindow120::invalidateInboxWindow120(db, chatId, std::nullopt, upTo);
        deleteUpTo(db, chatId, upTo);
        return std::make_pair(true, true);
    };
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.applied;
}

} // namespace qelt
