#include "ChatStore/ChatStore.h"

#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredTime.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

const QString storedCopySQL = QStringLiteral("SELECT data FROM message WHERE id = ? AND chatId = ?");
const QString acceptedSQL =
    QStringLiteral("SELECT data FROM accepted WHERE clientId = ? AND chatId = ? AND senderId = ?");
const QString insertSQL =
    QStringLiteral("INSERT OR REPLACE INTO message (id, chatId, createdAt, pending, data) VALUES (?, ?, ?, ?, ?)");

std::optional<ChatMessage> storedCopy(Database& db, const QString& id, const QString& chatId)
{
    Statement s = db.statement(storedCopySQL);
    s.bindAll(id, chatId);
    if (!s.step())
        return std::nullopt;
    return ChatStore::decodedMessageIfValid(s.blob(0));
}

std::optional<ChatMessage> acceptedAnswer(Database& db, const QString& clientId, const QString& chatId,
                                          const QString& senderId)
{
    Statement s = db.statement(acceptedSQL);
    s.bindAll(clientId, chatId, senderId);
    if (!s.step())
        return std::nullopt;
    // An answer that cannot be read is passed over: the local message is then stored as
    // it is, instead of failing every later save of its chat for good.
    const std::optional<ChatMessage> answer = ChatStore::decodedMessageIfValid(s.blob(0));
    if (!answer)
        qCWarning(lcChatStore) << "an accepted answer does not decode; storing the local message as it is";
    return answer;
}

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

const QString messageTable = QStringLiteral("message");

bool knownWithinKeep(Database& db, const QString& chatId)
{
    return withinKeep.connection == db.id() && withinKeep.chatId == chatId
        && withinKeep.serial == db.writeSerial(messageTable);
}

void rememberWithinKeep(Database& db, const QString& chatId, bool known)
{
    if (known)
        withinKeep = {db.id(), chatId, db.writeSerial(messageTable)};
    else if (withinKeep.connection == db.id())
        withinKeep = {};
}

void deleteUpTo(Database& db, const QString& chatId, Date upTo)
{
    // A millisecond past the date, so that a message of that very instant goes too.
    db.execute(MessageSQL::upTo, chatId, StoredTime::seconds1970(upTo) + 0.001);
}

} // namespace

QByteArray ChatStore::encodedMessage(const ChatMessage& message) { return message.storedEncoded(); }

ChatMessage ChatStore::decodedMessage(const QByteArray& data)
{
    return ChatMessage::fromStored(JSONValue::fromData(data));
}

std::optional<ChatMessage> ChatStore::decodedMessageIfValid(const QByteArray& data)
{
    try {
        return decodedMessage(data);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<QString> ChatStore::storedOwner(Database& db)
{
    Statement s = db.statement(QStringLiteral("SELECT owner FROM chatSession"));
    if (!s.step())
        return std::nullopt;
    return s.optionalText(0);
}

void ChatStore::writeMessageRow(Database& db, const ChatMessage& message, const QString& chatId)
{
    const double createdAt = StoredTime::seconds1970(message.createdAt);
    QByteArray stored = encodedMessage(message);
    db.execute(insertSQL, message.id, chatId, createdAt, message.isPending(), stored);
    journalMessageRow(db, message.id, chatId, createdAt, std::move(stored));
    db.journaledStatement(MessageSQL::table);
}

void ChatStore::journalMessageRow(Database& db, QString id, QString chatId, double createdAt, QByteArray stored)
{
    db.journal(MessageSQL::table,
               std::make_shared<const WrittenMessageRow>(std::move(id), std::move(chatId), createdAt, std::move(stored)));
}

// --- row routines ---

namespace {

// What the stored copy by id and chat keeps of its reply: none when it does not decode.
std::optional<ChatMessage> keptFromCopy(const ChatMessage& message, QByteArrayView copy)
{
    // A copy without a reply gives nothing to keep, so it is not decoded (nor even
    // copied): saving a window then costs no decoding of the rows it overwrites.
    // (Every encoder writes this key as plain text; inside a text it would stand
    // escaped.)
    if (!copy.contains(QByteArrayView(R"("replyToId")")))
        return message;
    if (const auto stored = ChatStore::decodedMessageIfValid(copy.toByteArray()))
        return message.preservingReply(*stored);
    return std::nullopt;
}

} // namespace

ChatMessage ChatStore::keepingStoredReply(Database& db, const ChatMessage& message,
                                             const std::optional<QString>& localId)
{
    {
        Statement s = db.statement(storedCopySQL);
        s.bindAll(message.id, message.chatId);
        if (s.step()) {
            if (std::optional<ChatMessage> kept = keptFromCopy(message, s.blobView(0)))
                return *std::move(kept);
        }
    }
    return keepingStoredReply(db, message, localId, nullptr);
}

ChatMessage ChatStore::keepingStoredReply(Database& db, const ChatMessage& message,
                                             const std::optional<QString>& localId, const QByteArray* copy)
{
    if (copy) {
        if (std::optional<ChatMessage> kept = keptFromCopy(message, *copy))
            return *std::move(kept);
    }
    const std::optional<QString> local = localId ? localId : message.clientId;
    if (!local)
        return message;
    if (const auto stored = storedCopy(db, *local, message.chatId); stored && stored->isLocal())
        return message.preservingReply(*stored);
    if (const auto answer = acceptedAnswer(db, *local, message.chatId, message.senderId))
        return message.preservingReply(*answer);
    return message;
}

ChatMessage ChatStore::acceptedCopy(Database& db, const ChatMessage& message)
{
    if (!message.isLocal())
        return message;
    const std::optional<ChatMessage> answer = acceptedAnswer(db, message.id, message.chatId, message.senderId);
    if (!answer)
        return message;
    Statement s = db.statement(MessageSQL::dataById);
    s.bind(1, answer->id);
    if (s.step()) {
        if (auto fresh = decodedMessageIfValid(s.blob(0)))
            return *std::move(fresh);
    }
    return *answer;
}

void ChatStore::tombstoneReplySource122(Database& db, const QString& chatId, const QString& messageId)
{
    db.execute(QStringLiteral("INSERT OR IGNORE INTO replyScope122 VALUES (?, ?)"), chatId, freshToken());
    Statement scopeRead = db.statement(QStringLiteral("SELECT revision FROM replyScope122 WHERE chatId = ?"));
    scopeRead.bind(1, chatId);
    const QString scope = scopeRead.step() ? scopeRead.text(0) : QString();
    scopeRead.reset();
    const QString owner = storedOwner(db).value_or(QString());
    const qint64 generation = db.scalarInt64(QStringLiteral("SELECT generation FROM chatSession")).value_or(-1);
    db.execute(QStringLiteral("INSERT INTO replySource122 (chatId,id,revision,scope,owner,generation,deleted) VALUES "
                              "(?,?,?,?,?,?,1) ON CONFLICT(chatId,id) DO UPDATE SET revision=excluded.revision, "
                              "deleted=1, data=NULL, published=NULL"),
               chatId, messageId, freshToken(), scope, owner, generation);
}

// --- reads ---

std::vector<ChatMessage> ChatStore::messagesWindow(Database& db, const QString& chatId, int limit) const
{
    const std::optional<QString> owner = storedOwner(db);
    Statement s = db.statement(MessageSQL::window);
    s.bindAll(chatId, limit);
    std::vector<ChatMessage> out;
    while (s.step()) {
        if (auto message = decodedMessageIfValid(s.blob(0)))
            out.push_back(m_outbox.rebasedIfOwnPending(*message, owner));
    }
    return out;
}

QCoro::Task<std::vector<ChatMessage>> ChatStore::loadMessages(QString chatId, int limit)
{
    return m_queue->read([this, chatId = std::move(chatId), limit](Database& db) -> std::vector<ChatMessage> {
        try {
            return messagesWindow(db, chatId, limit);
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "loading messages failed:" << e.description();
            return {};
        }
    });
}

// --- plain writes ---

void ChatStore::writeMessages(Database& db, const QString& chatId, const std::vector<ChatMessage>& messages,
                                 const QStringList& removed, bool replace, std::optional<qint64> expectedGeneration)
{
    if (expectedGeneration && !generationMatches(db, *expectedGeneration))
        return;
    const bool wasWithinKeep = knownWithinKeep(db, chatId);
    // Rows this save adds to the chat at most: one per message written, less those deleted.
    qint64 growth = 0;
    // Before anything is deleted: copies that go below still give their replies.
    std::vector<ChatMessage> prepared;
    prepared.reserve(messages.size());
    for (const ChatMessage& message : messages)
        prepared.push_back(keepingStoredReply(db, message, std::nullopt));
    for (const QString& id : removed) {
        tombstoneReplySource122(db, chatId, id);
        db.execute(MessageSQL::removed, id, chatId);
        growth -= db.changes();
    }
    const bool gapOpen =
        db.scalarInt64(QStringLiteral("SELECT COUNT(*) FROM historyGap WHERE chatId = ?"), chatId).value_or(0) != 0;
    if (!gapOpen) {
        if (replace) {
            db.execute(MessageSQL::replaced, chatId);
            growth -= db.changes();
        } else if (!prepared.empty()) {
            db.execute(MessageSQL::page, chatId, StoredTime::seconds1970(prepared.front().createdAt));
            growth -= db.changes();
        }
    }
    for (const ChatMessage& message : prepared) {
        // A server message without a clientId already has all the reply details the
        // first pass could give: looking again finds the same copy, or none.
        if (!message.isLocal() && !message.clientId)
            writeMessageRow(db, message, chatId);
        else
            writeMessageRow(db, keepingStoredReply(db, acceptedCopy(db, message), std::nullopt), chatId);
        ++growth;
    }
    if (gapOpen) {
        rememberWithinKeep(db, chatId, false);
        return;
    }
    const bool within = (wasWithinKeep && growth <= 0) || trimChat(db, chatId);
    rememberWithinKeep(db, chatId, within);
}

QCoro::Task<void> ChatStore::saveMessages(QString chatId, std::vector<ChatMessage> messages, QStringList removed,
                                             bool replace, std::optional<qint64> expectedGeneration)
{
    return m_queue->access([chatId = std::move(chatId), messages = std::move(messages), removed = std::move(removed),
                            replace, expectedGeneration](Database& db) {
        try {
            Transaction transaction(db);
            writeMessages(db, chatId, messages, removed, replace, expectedGeneration);
            transaction.commit();
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "saving messages failed:" << e.what();
        }
    });
}

QCoro::Task<void> ChatStore::upsert(ChatMessage message)
{
    return m_queue->access([message = std::move(message)](Database& db) {
        try {
            Transaction transaction(db);
            const ChatMessage stored = keepingStoredReply(db, acceptedCopy(db, message), std::nullopt);
            writeMessageRow(db, stored, stored.chatId);
            transaction.commit();
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "storing a message failed:" << e.what();
        }
    });
}

QCoro::Task<void> ChatStore::deleteMessage(QString messageId)
{
    return m_queue->access([messageId = std::move(messageId)](Database& db) {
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
                tombstoneReplySource122(db, chatId, messageId);
            db.execute(QStringLiteral("DELETE FROM message WHERE id = ?"), messageId);
            transaction.commit();
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "deleting a message failed:" << e.description();
        }
    });
}

QCoro::Task<void> ChatStore::deleteMessages(QString chatId) { return deleteMessages(std::move(chatId), distantFuture); }

QCoro::Task<void> ChatStore::deleteMessages(QString chatId, Date upTo)
{
    return m_queue->access([chatId = std::move(chatId), upTo](Database& db) {
        try {
            Transaction transaction(db);
            if (upTo == distantFuture)
                invalidateInboxWindow120(db, chatId, true, std::nullopt);
            else
                invalidateInboxWindow120(db, chatId, std::nullopt, upTo);
            deleteUpTo(db, chatId, upTo);
            transaction.commit();
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "deleting a chat's messages failed:" << e.description();
        }
    });
}

QCoro::Task<bool> ChatStore::deleteMessages(QString chatId, Date upTo, Expected expected)
{
    auto body = [this, chatId = std::move(chatId), upTo](Database& db, const Expected& e) {
        if (!accountChecks(db, e, OwnerCheck::relaxed))
            return std::make_pair(false, false);
        invalidateInboxWindow120(db, chatId, std::nullopt, upTo);
        deleteUpTo(db, chatId, upTo);
        return std::make_pair(true, true);
    };
    auto writing = guardedWrite<bool>(std::move(expected), std::move(body));
    const Guarded<bool> result = co_await std::move(writing);
    co_return result.applied;
}

} // namespace qelt
