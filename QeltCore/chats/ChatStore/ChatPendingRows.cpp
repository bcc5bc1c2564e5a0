/*
 * Follows a local message from pending to answered across three tables: message holds the rows,
 * accepted the server copy that answered a client id, uploads the attachments already sent for it.
 * The public methods hand closures to the store's queue or run inside a caller's write, and the
 * helpers work on the database given to them. An answer is recorded first, then the local row and
 * its upload record go, and the server row is written last. Later calls ask acceptedCopy whether a
 * message is answered; a result that is still local means it is not.
 */
#include "ChatStore/ChatPendingRows.h"

#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"
#include "Values/DecodingError.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

// The values go in by position: client id, chat, sender, encoded server message. A repeated answer
// that meets the table's key replaces the old record instead of failing.
const QString recordAnswerSQL = QStringLiteral("INSERT OR REPLACE INTO accepted VALUES (?, ?, ?, ?)");
// All three columns must match, so a record with the same client id in another chat or from
// another sender stays.
const QString dropUploadsSQL =
    QStringLiteral("DELETE FROM uploads WHERE clientId = ? AND chatId = ? AND senderId = ?");

// No owner stored, or the stored owner is the sender of the message concerned.
bool senderIsOwner(Database& db, const QString& senderId)
{
    // A database without a stored owner turns nobody away. With owner A stored, a message from A
    // passes and one from B is refused.
    const std::optional<QString> owner = ChatStore::storedOwner(db);
    return !owner || *owner == senderId;
}

// The body of both whenAccepted forms, on the worker: the action runs, with the lease
// held, once the local message is answered under the expected generation and a fitting
// owner, and never while a failed claim or wipe leaves the rows' account unknown.
bool runIfAccepted(Database& db, const ChatStore& store, const ChatMessage& local, qint64 expectedGeneration,
                   const CapturedAuthCommit084& commit, const std::function<void()>& action)
{
    const std::shared_ptr<AuthCommitLease084> lease = commit.acquire(); // held until the action has run
    // The account is checked before the answer is looked up, so an answer recorded under another
    // generation cannot start the action.
    if (store.accountUncertain() || !ChatStore::generationMatches(db, expectedGeneration)
        || !senderIsOwner(db, local.senderId))
        return false;
    if (StoredMessageRow::acceptedCopy(db, local).isLocal())
        return false;
    // An empty function is allowed and skipped, as calling it would throw. The result still tells
    // that the message is answered.
    if (action)
        action();
    return true;
}

// Looks the row up by id alone, so callers compare chat and sender themselves before they delete
// anything. A row that does not decode gives none, just like a missing one.
std::optional<ChatMessage> rowById(Database& db, const QString& id)
{
    Statement s = db.statement(MessageSQL::dataById);
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return StoredMessageRow::decodedMessageIfValid(s.blob(0));
}

// Journaled for the open windows, which follow it without reading the chat again.
void writeServerRow(Database& db, const ChatMessage& message, const QByteArray& encoded)
{
    // Computed once and used for both the row and the journal entry, so an open window sorts the
    // message by the same time as the table.
    const double createdAt = StoredTime::seconds1970(message.createdAt);
    // The literal 0 marks the row as not pending, which keeps it out of pendingMessages and
    // pendingChatIds.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO message (id, chatId, createdAt, pending, data) VALUES (?, ?, ?, 0, ?)"),
               message.id, message.chatId, createdAt, encoded);
    // The decoded message is shared with the journal only inside a transaction; otherwise the
    // entry gets null and carries just the encoded bytes.
    StoredMessageRow::journalMessageRow(db, message.id, message.chatId, createdAt, encoded,
                                        db.inTransaction() ? std::make_shared<const ChatMessage>(message) : nullptr);
    db.journaledStatement(MessageSQL::table);
}

// The order of the attachments is kept, and no attachments give an empty array, which
// decodedAttachments reads back as an empty list.
QByteArray encodedAttachments(const std::vector<Attachment>& attachments)
{
    JSONArray list;
    for (const Attachment& a : attachments)
        list.push_back(a.stored());
    return JSONValue(std::move(list)).encoded();
}

std::vector<Attachment> decodedAttachments(const QByteArray& data)
{
    const JSONValue value = JSONValue::fromData(data);
    const JSONArray* list = value.array();
    // Anything but an array is thrown, not read as an empty list, so a damaged record is not taken
    // for a message without uploads. uploadedAttachments catches this and answers none.
    if (!list)
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, QStringLiteral("not a list of attachments"));
    std::vector<Attachment> out;
    for (const JSONValue& item : *list)
        out.push_back(Attachment::fromStored(item));
    return out;
}

} // namespace

QCoro::Task<std::optional<ChatMessage>> ChatPendingRows::accepted(ChatMessage message)
{
    return m_store.queue().read([message = std::move(message)](Database& db) -> std::optional<ChatMessage> {
        // Errors end here, so to the caller an unreadable answer looks the same as an unanswered
        // message; only the log tells them apart.
        try {
            ChatMessage answer = StoredMessageRow::acceptedCopy(db, message);
            if (answer.isLocal())
                return std::nullopt;
            return answer;
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "reading an answer failed:" << e.what();
            return std::nullopt;
        }
    });
}

QCoro::Task<bool> ChatPendingRows::reconcile(ChatMessage server, std::optional<QString> localId,
                                             std::optional<qint64> expectedGeneration)
{
    return m_store.queue().access([server = std::move(server), localId = std::move(localId),
                                   expectedGeneration](Database& db) {
        // A localId that is given wins even when it is empty: with localId "" and clientId "c1"
        // the result is "", so the copy does not count as an answer below. The clientId is used
        // only when no localId was passed.
        const std::optional<QString> local = localId ? localId : server.clientId;
        const bool answers = !server.isLocal() && server.status == ChatMessage::Status::sent && local && !local->isEmpty();
        try {
            // Opened before the checks, so the generation and owner are read in the same
            // transaction that writes the rows.
            Transaction transaction(db);
            // The answer of a send belongs to the account that sent it: after a sign-out
            // or an account switch it writes nothing.
            if ((expectedGeneration && !ChatStore::generationMatches(db, *expectedGeneration))
                || !senderIsOwner(db, server.senderId))
                return false;
            // False is returned here although a row is written, so a caller must not read false as
            // nothing stored. acceptedCopy comes first: a local message answered earlier is stored
            // as its server copy and does not become pending again.
            if (!answers) {
                const ChatMessage stored =
                    StoredMessageRow::keepingStoredReply(db, StoredMessageRow::acceptedCopy(db, server), std::nullopt);
                StoredMessageRow::writeMessageRow(db, stored, stored.chatId);
                transaction.commit();
                return false;
            }
            // Must run before the local row is deleted, as that row is named here as a source for
            // the reply.
            const ChatMessage m = StoredMessageRow::keepingStoredReply(db, server, local);
            const QByteArray encoded = StoredMessageRow::encodedMessage(m);
            db.execute(recordAnswerSQL, *local, m.chatId, m.senderId, encoded);
            // The id alone is not enough: a row of another chat or sender under the same id stays.
            // If local and server id are equal, this deletes the row that writeServerRow puts back
            // below, so the delete has to come first.
            if (const auto row = rowById(db, *local); row && row->chatId == m.chatId && row->senderId == m.senderId)
                db.execute(QStringLiteral("DELETE FROM message WHERE id = ?"), *local);
            db.execute(dropUploadsSQL, *local, m.chatId, m.senderId);
            writeServerRow(db, m, encoded);
            transaction.commit();
            return true;
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "reconciling a sent message failed:" << e.what();
            return false;
        }
    });
}

QCoro::Task<bool> ChatPendingRows::reconcile(ChatMessage server, ChatMessage local, qint64 expectedGeneration,
                                             CapturedAuthCommit084 commit)
{
    // Mismatched pairs are refused before the database is touched. A server copy without a
    // clientId passes, but one naming "c2" is refused for local message "c1".
    if (!local.isPending() || server.isLocal() || server.status != ChatMessage::Status::sent
        || server.chatId != local.chatId || server.senderId != local.senderId
        || (server.clientId && *server.clientId != local.id))
        co_return false;
    // The first value of the returned pair is the result, the second tells the guard whether the
    // write applies.
    auto body = [server = std::move(server), local = std::move(local)](Database& db, const Expected& e) {
        if (!ChatStore::generationMatches(db, e.generation) || !senderIsOwner(db, local.senderId))
            return std::make_pair(false, false);
        const ChatMessage answered = StoredMessageRow::acceptedCopy(db, local);
        // Answered before, so nothing is written. If the record holds server id "s1", a repeat
        // with "s1" succeeds and one with "s2" is refused.
        if (!answered.isLocal()) {
            const bool same = answered.id == server.id;
            return std::make_pair(same, same);
        }
        // The row must still be there and pending, so an answer that comes after dropLocal does
        // not bring the message back.
        const std::optional<ChatMessage> stored = rowById(db, local.id);
        if (!stored || !stored->isPending() || stored->chatId != local.chatId || stored->senderId != local.senderId)
            return std::make_pair(false, false);
        // The reply comes from the stored row, not from the caller's local copy, which may be
        // older.
        const ChatMessage m = server.keepingReply(*stored);
        const QByteArray encoded = StoredMessageRow::encodedMessage(m);
        db.execute(recordAnswerSQL, local.id, local.chatId, local.senderId, encoded);
        db.execute(QStringLiteral("DELETE FROM message WHERE id = ?"), local.id);
        db.execute(dropUploadsSQL, local.id, local.chatId, local.senderId);
        writeServerRow(db, m, encoded);
        return std::make_pair(true, true);
    };
    // No owner is passed to the guard, because the body itself compares the stored owner with the
    // sender.
    auto writing =
        m_store.guardedWrite<bool>(Expected(expectedGeneration, std::nullopt, std::move(commit)), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    co_return result.value && result.applied;
}

namespace {

// A verified server message with its reply kept, answering the local one its clientId names.
void storeKept(Database& db, const ChatMessage& q)
{
    const QByteArray encoded = StoredMessageRow::encodedMessage(q);
    // A message without a client id answers nothing and is only stored.
    if (q.clientId && !q.clientId->isEmpty()) {
        const QString& c = *q.clientId;
        // Recorded even when no local row exists, so a pending copy that turns up later is still
        // recognised as answered.
        db.execute(recordAnswerSQL, c, q.chatId, q.senderId, encoded);
        // Only a local row is removed; if the client id happens to name a server row, that row
        // stays.
        if (const auto row = rowById(db, c); row && row->isLocal() && row->chatId == q.chatId && row->senderId == q.senderId) {
            db.execute(QStringLiteral("DELETE FROM message WHERE id = ?"), c);
            // Open windows follow the journal, so without this entry they would go on showing the
            // pending message beside its server copy.
            StoredMessageRow::journalRemovedRow(db, c, q.chatId);
        }
        db.execute(dropUploadsSQL, c, q.chatId, q.senderId);
    }
    writeServerRow(db, q, encoded);
}

} // namespace

// Messages are stored in the order given, each one seeing the rows the earlier ones left. An error
// goes to the caller and ends the loop, so the caller's write has to cover the whole list.
void ChatPendingRows::storeServerMessages(Database& db, const std::vector<ChatMessage>& messages)
{
    for (const ChatMessage& s : messages)
        storeKept(db, StoredMessageRow::keepingStoredReply(db, s, std::nullopt));
}

void ChatPendingRows::storeServerMessage(Database& db, const ChatMessage& message, const QByteArray* copy)
{
    storeKept(db, StoredMessageRow::keepingStoredReply(db, message, std::nullopt, copy));
}

QCoro::Task<bool> ChatPendingRows::whenAccepted084(ChatMessage local, qint64 expectedGeneration,
                                                   CapturedAuthCommit084 commit, std::function<void()> action)
{
    // The action runs later on the worker, so it must own whatever it uses. Errors are not caught
    // here and reach whoever awaits the task.
    return m_store.queue().access([this, local = std::move(local), expectedGeneration, commit = std::move(commit),
                                   action = std::move(action)](Database& db) {
        return runIfAccepted(db, m_store, local, expectedGeneration, commit, action);
    });
}

bool ChatPendingRows::whenAcceptedBlocking084(const ChatMessage& local, qint64 expectedGeneration,
                                              const CapturedAuthCommit084& commit, const std::function<void()>& action)
{
    // Capturing by reference works only because this call waits for the job; the arguments live in
    // the caller's frame until then.
    return m_store.queue().accessBlocking([&](Database& db) {
        return runIfAccepted(db, m_store, local, expectedGeneration, commit, action);
    });
}

QCoro::Task<bool> ChatPendingRows::dropLocal(ChatMessage local, qint64 expectedGeneration,
                                             std::optional<QString> expectedOwner, CapturedAuthCommit084 commit)
{
    // Without an expected owner nothing is dropped; unlike senderIsOwner, a missing owner is no
    // permission here.
    if (!local.isPending() || !expectedOwner || *expectedOwner != local.senderId)
        co_return false;
    // The commit is kept out of Expected because the job takes the lease itself: runGuarded is
    // done before the files are removed, and the lease must last longer than that.
    auto job = [this, local = std::move(local), expected = Expected(expectedGeneration, std::move(expectedOwner)),
                commit = std::move(commit)](Database& db) {
        // Held until the files below are gone, as the rows' transaction is.
        const std::shared_ptr<AuthCommitLease084> lease = commit.acquire();
        auto body = [this, &local](Database& db, const Expected& e) -> std::pair<QStringList, bool> {
            // An answered message is refused, since its local row has already given way to the
            // server copy.
            if (!m_store.accountChecks(db, e, ChatStore::OwnerCheck::relaxed)
                || !StoredMessageRow::acceptedCopy(db, local).isLocal())
                return {{}, false};
            Statement s = db.statement(MessageSQL::dataById);
            s.bind(1, local.id);
            if (!s.step())
                return {{}, false};
            const ChatMessage stored = StoredMessageRow::decodedMessage(s.blob(0)); // thrown when it does not decode
            // Ends the read before the same row is deleted below.
            s.reset();
            // The stored row decides, not the caller's copy, which may still say pending after the
            // row has changed.
            if (stored.id != local.id || stored.chatId != local.chatId || stored.senderId != local.senderId
                || !stored.isPending())
                return {{}, false};
            QStringList files;
            // Addresses are rebased before the paths are collected. Otherwise a message written
            // under an older container would name files outside the current outbox, and
            // dropOutboxFileNow would leave the copies behind.
            const ChatMessage rebased = m_store.outbox().rebasedIfOwnPending(stored, ChatStore::storedOwner(db));
            for (const Attachment& a : rebased.attachments) {
                if (const std::optional<QString> path = a.localPath())
                    files << *path;
            }
            db.execute(QStringLiteral("DELETE FROM message WHERE id = ? AND chatId = ?"), local.id, local.chatId);
            db.execute(dropUploadsSQL, local.id, local.chatId, local.senderId);
            return {files, true};
        };
        const ChatStore::Guarded<QStringList> result = ChatStore::runGuarded<QStringList>(db, expected, body);
        // Files go only after the rows are gone, so a failed write never leaves a pending message
        // without its files. A file that cannot be removed does not change the result.
        if (result.applied) {
            for (const QString& path : result.value)
                m_store.outbox().dropOutboxFileNow(path);
        }
        return result.applied;
    };
    auto dropping = m_store.queue().access(std::move(job));
    co_return co_await std::move(dropping);
}

QCoro::Task<std::vector<ChatMessage>> ChatPendingRows::pendingMessages(QString chatId)
{
    return m_store.queue().read([this, chatId = std::move(chatId)](Database& db) -> std::vector<ChatMessage> {
        try {
            const std::optional<QString> owner = ChatStore::storedOwner(db);
            Statement s = db.statement(MessageSQL::pendingOfChat);
            s.bind(1, chatId);
            std::vector<ChatMessage> out;
            while (s.step()) {
                // A row that does not decode is skipped, so one damaged message does not hide the
                // others.
                if (auto m = StoredMessageRow::decodedMessageIfValid(s.blob(0)))
                    out.push_back(m_store.outbox().rebasedIfOwnPending(*m, owner));
            }
            return out;
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "listing pending messages failed:" << e.description();
            return {};
        }
    });
}

QCoro::Task<QSet<QString>> ChatPendingRows::pendingChatIds()
{
    return m_store.queue().read([](Database& db) {
        QSet<QString> out;
        try {
            // Reads only the column, not the data, so a chat is listed even when none of its
            // pending rows decode and pendingMessages returns nothing for it.
            Statement s = db.statement(QStringLiteral("SELECT DISTINCT chatId FROM message WHERE pending = 1"));
            while (s.step())
                out.insert(s.text(0));
        } catch (const DatabaseError& e) {
            qCWarning(lcChatStore) << "listing chats with pending messages failed:" << e.description();
            // A new empty set is returned, so chats collected before the error are not passed off
            // as the full answer.
            return QSet<QString>();
        }
        return out;
    });
}

QCoro::Task<void> ChatPendingRows::rememberUploads(std::vector<Attachment> attachments, ChatMessage message)
{
    return m_store.queue().write([attachments = std::move(attachments), message = std::move(message)](Database& db) {
        // One record holds the whole list, so the caller passes every attachment uploaded so far,
        // not just the newest; a later call replaces the list.
        db.execute(QStringLiteral("INSERT OR REPLACE INTO uploads VALUES (?, ?, ?, ?)"), message.id, message.chatId,
                   message.senderId, encodedAttachments(attachments));
    });
}

QCoro::Task<std::optional<std::vector<Attachment>>> ChatPendingRows::uploadedAttachments(ChatMessage message)
{
    return m_store.queue().read([this, message = std::move(message)](Database& db) -> std::optional<std::vector<Attachment>> {
        try {
            Statement s = db.statement(QStringLiteral("SELECT data FROM uploads WHERE clientId = ? AND chatId = ? AND senderId = ?"));
            s.bindAll(message.id, message.chatId, message.senderId);
            // None means no record was found, while a record with an empty list comes back as an
            // empty list.
            if (!s.step())
                return std::nullopt;
            std::vector<Attachment> list = decodedAttachments(s.blob(0));
            s.reset();
            const std::optional<QString> owner = ChatStore::storedOwner(db);
            // Addresses are rebased only for the owner's own message that is still pending, both
            // in the caller's copy and in the stored row. In other cases the list is returned as
            // recorded.
            if (owner && *owner == message.senderId && message.isPending()) {
                Statement row = db.statement(QStringLiteral("SELECT data FROM message WHERE id = ? AND chatId = ? AND pending = 1"));
                row.bindAll(message.id, message.chatId);
                // A pending row that does not decode throws here, and the whole call then answers
                // none, not the list without rebasing.
                if (row.step() && StoredMessageRow::decodedMessage(row.blob(0)).senderId == *owner) {
                    for (Attachment& a : list)
                        a = m_store.outbox().rebasedOutboxAttachment(a);
                }
            }
            return list;
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "reading uploads failed:" << e.what();
            return std::nullopt;
        }
    });
}

} // namespace qelt
