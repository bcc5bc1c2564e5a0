/*
 * Keeps copies of replied-to messages that were fetched from outside the stored window, and ties
 * each fetch to a ticket of account, generation, chat scope and row revision. A reservation makes
 * a row without data where there is none; the later store fills it only if the ticket still
 * matches, so a tombstone or a changed scope or account in between turns the late result away.
 * Reading a message prefers the message table and falls back on these rows. The observers build
 * their values from the same state, so a stored, dropped or tombstoned source reaches them as a
 * changed value.
 */
#include "ChatStore/ChatReplySourceRows122.h"

#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/FreshToken.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace {

using Ticket = ReplySourceTicket122;
using Expected = ChatStore::Expected;

// The chat's reply scope, made when it has none: a reservation and a tombstone are
// taken under it.
QString ensuredReplyScope(Database& db, const QString& chatId)
{
    // An existing scope survives this insert, so the revision read back is the one earlier tickets
    // carry, not the token just offered.
    db.execute(QStringLiteral("INSERT OR IGNORE INTO replyScope122 VALUES (?, ?)"), chatId, FreshToken::text());
    return db.scalarText(QStringLiteral("SELECT revision FROM replyScope122 WHERE chatId = ?"), chatId)
        .value_or(QString());
}

// Counts 1 when the ticket matches throughout, else 0. The scope is compared with both the row's
// and the chat's present one, so a new chat scope outdates the tickets taken under the old. A chat
// without an inbox row counts as not hidden.
const QString currentSQL = QStringLiteral(
    "SELECT COUNT(*) FROM replySource122 r JOIN replyScope122 c ON c.chatId=r.chatId CROSS JOIN chatSession s\n"
    "LEFT JOIN historyInbox120 v ON v.chatId=r.chatId\n"
    "WHERE r.chatId=? AND r.id=? AND r.revision=? AND r.deleted=0 AND r.scope=? AND c.revision=?\n"
    "  AND s.owner=? AND s.generation=? AND r.owner=s.owner AND r.generation=s.generation AND COALESCE(v.hidden,0)=0");

// The left joins keep the session row when the message is in neither table; the message column is
// then null. A message row wins over a reply source, whose data counts only under the present
// owner, generation and scope. The last condition drops the whole row for a tombstone, even if the
// message table still has the message.
const QString animationSQL = QStringLiteral(
    "SELECT s.owner, s.generation, COALESCE(v.hidden, 0) AS hidden,\n"
    "       v.cleared, COALESCE(m.data, CASE WHEN r.deleted = 0 AND r.owner = s.owner\n"
    "         AND r.generation = s.generation AND r.scope = scope.revision THEN r.data END) AS message\n"
    "FROM chatSession s\n"
    "LEFT JOIN message m ON m.id = ? AND m.chatId = ?\n"
    "LEFT JOIN historyInbox120 v ON v.chatId = ?\n"
    "LEFT JOIN replyScope122 scope ON scope.chatId = ?\n"
    "LEFT JOIN replySource122 r ON r.id = ? AND r.chatId = ?\n"
    "WHERE s.owner = ? AND COALESCE(r.deleted, 0) = 0 LIMIT 1");

} // namespace

std::optional<ReplySourceTicket122> ChatReplySourceRows122::reserveReplySource122(Database& db, const QString& chatId,
                                                                                const QString& messageId,
                                                                                const QString& owner, qint64 generation)
{
    const std::optional<QString> stored = ChatStore::storedOwner(db);
    if (!stored || *stored != owner)
        return std::nullopt;
    // An empty optional differs from every number, so a database without a stored generation
    // refuses too.
    if (ChatStore::storedGeneration(db) != generation)
        return std::nullopt;
    // A chat without an inbox row gives no value, which is not 1, and passes as visible.
    if (db.scalarInt64(QStringLiteral("SELECT hidden FROM historyInbox120 WHERE chatId = ?"), chatId) == 1)
        return std::nullopt;
    if (db.scalarInt64(QStringLiteral("SELECT deleted FROM replySource122 WHERE chatId = ? AND id = ?"), chatId,
                       messageId)
        == 1)
        return std::nullopt;
    const QString scope = ensuredReplyScope(db, chatId);
    // A second reservation leaves the row as it is, and the revision is read back below rather
    // than taken from the new token. Two reservations under the same scope, owner and generation
    // thus give equal tickets, and the result of either fetch can be stored.
    db.execute(QStringLiteral("INSERT OR IGNORE INTO replySource122 (chatId,id,revision,scope,owner,generation) VALUES "
                              "(?,?,?,?,?,?)"),
               chatId, messageId, FreshToken::text(), scope, owner, generation);
    const QString revision =
        db.scalarText(QStringLiteral("SELECT revision FROM replySource122 WHERE chatId = ? AND id = ?"), chatId, messageId)
            .value_or(QString());
    return Ticket{chatId, messageId, owner, generation, scope, revision};
}

std::optional<ReplySourceTicket122>
ChatReplySourceRows122::reserveReplySourceTransaction122(Database& db, const std::optional<CapturedAuthCommit084>& lease,
                                            const ReserveStep& reserve)
{
    auto body = [&reserve](Database& db, const Expected&) -> std::pair<std::optional<Ticket>, bool> {
        std::optional<Ticket> ticket = reserve(db);
        const bool commit = ticket.has_value();
        return {std::move(ticket), commit};
    };
    // The owner and generation of the request do not go in here: the step compares them itself,
    // inside this same transaction.
    const Expected expected(-1, std::nullopt, lease);
    return ChatStore::runGuarded<std::optional<Ticket>>(db, expected, body).value;
}

QCoro::Task<std::optional<ReplySourceTicket122>>
ChatReplySourceRows122::reserveReplySource(QString chatId, QString messageId, QString owner, qint64 generation,
                              std::optional<CapturedAuthCommit084> lease)
{
    return m_store.queue().access([this, chatId = std::move(chatId), messageId = std::move(messageId),
                            owner = std::move(owner), generation, lease = std::move(lease)](Database& db) {
        // A claim or wipe that failed half way leaves no account to reserve under.
        const ReserveStep step = [&](Database& db) -> std::optional<Ticket> {
            if (m_store.accountUncertain())
                return std::nullopt;
            return reserveReplySource122(db, chatId, messageId, owner, generation);
        };
        // The step captures by reference, which holds because it has run to its end before this
        // access returns.
        return reserveReplySourceTransaction122(db, lease, step);
    });
}

bool ChatReplySourceRows122::isReplySourceCurrent122(Database& db, const ReplySourceTicket122& t)
{
    return db.scalarInt64(currentSQL, t.chatId, t.messageId, t.revision, t.scope, t.scope, t.owner, t.generation)
        == 1;
}

// The answer holds only for the moment of the read, since a later write can outdate the ticket.
// That is why storeReplySource122 asks again inside its own transaction.
QCoro::Task<bool> ChatReplySourceRows122::isReplySourceCurrent122(ReplySourceTicket122 ticket)
{
    return m_store.queue().read([ticket = std::move(ticket)](Database& db) {
        try {
            return isReplySourceCurrent122(db, ticket);
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "checking a reply source failed:" << e.what();
            return false;
        }
    });
}

QCoro::Task<bool> ChatReplySourceRows122::storeReplySource122(ChatMessage message, ReplySourceTicket122 ticket,
                                                 std::optional<CapturedAuthCommit084> lease)
{
    // The ticket reserves one message of one chat, so anything else, or a message not yet sent, is
    // refused before the database is touched.
    if (message.id != ticket.messageId || message.chatId != ticket.chatId || message.isLocal()
        || message.status != ChatMessage::Status::sent)
        co_return false;
    const QByteArray data = StoredMessageRow::encodedMessage(message);
    // The limit applies to the encoded form and is inclusive: 524288 bytes are stored, 524289 are
    // refused.
    if (data.size() > replySourceMaxBytes)
        co_return false;
    const double created = StoredTime::seconds1970(message.createdAt);
    auto body = [this, data, created, ticket = std::move(ticket)](Database& db, const Expected&) -> std::pair<bool, bool> {
        // Checked in the transaction that writes, so no tombstone or account change can fall
        // between the check and the update.
        if (m_store.accountUncertain() || !isReplySourceCurrent122(db, ticket))
            return {false, false};
        const std::optional<double> cleared =
            db.scalarReal(QStringLiteral("SELECT cleared FROM historyInbox120 WHERE chatId=?"), ticket.chatId);
        // A message from the very moment of the clearing counts as cleared: with cleared at 100,
        // created 100 is refused and 100.5 is stored.
        if (cleared && created <= *cleared)
            return {false, false};
        const double now = StoredTime::seconds1970(Date::now());
        // The new published token changes the observed state even when the same data is stored
        // twice. The revision stays, so the ticket remains current after its store.
        db.execute(QStringLiteral("UPDATE replySource122 SET data=?, published=?, touched=? WHERE chatId=? AND id=?"), data,
                   FreshToken::text(), now, ticket.chatId, ticket.messageId);
        // Skips the 64 most recently touched rows that have data, over all chats, and empties the
        // rest: with 65 filled rows the oldest loses its data. The row itself stays with its
        // revision, so it can be filled again. SQLite takes an OFFSET only after a LIMIT, and -1
        // means no limit.
        db.execute(QStringLiteral("UPDATE replySource122 SET data=NULL, published=NULL WHERE rowid IN (SELECT rowid FROM "
                                  "replySource122 WHERE data IS NOT NULL ORDER BY touched DESC, rowid DESC LIMIT -1 "
                                  "OFFSET ?)"),
                   replySourceCap);
        return {true, true};
    };
    Expected expected(-1, std::nullopt, std::move(lease));
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    // The body's yes counts only together with a transaction that was applied.
    co_return result.value && result.applied;
}

// The new revision outdates tickets already handed out, and the deleted mark makes later
// reservations fail. A row is written even without a session, then with an empty owner and
// generation -1.
void ChatReplySourceRows122::tombstoneReplySource122(Database& db, const QString& chatId, const QString& messageId)
{
    const QString scope = ensuredReplyScope(db, chatId);
    const QString owner = ChatStore::storedOwner(db).value_or(QString());
    const qint64 generation = ChatStore::storedGeneration(db).value_or(-1);
    db.execute(QStringLiteral("INSERT INTO replySource122 (chatId,id,revision,scope,owner,generation,deleted) VALUES "
                              "(?,?,?,?,?,?,1) ON CONFLICT(chatId,id) DO UPDATE SET revision=excluded.revision, "
                              "deleted=1, data=NULL, published=NULL"),
               chatId, messageId, FreshToken::text(), scope, owner, generation);
}

QStringList ChatReplySourceRows122::replySourceState122(Database& db, const QString& chatId)
{
    QStringList out;
    {
        Statement s = db.statement(QStringLiteral("SELECT owner,generation FROM chatSession"));
        if (s.step()) {
            out << s.optionalText(0).value_or(QString()) << QString::number(s.int64(1));
        } else {
            // Fills both places without a session too, so the scope and inbox revision that follow
            // keep their positions in the list.
            out << QString() << QString::number(-1);
        }
    }
    out << db.scalarText(QStringLiteral("SELECT revision FROM replyScope122 WHERE chatId=?"), chatId).value_or(QString());
    out << ChatInboxWindow120::inboxRevision120(db, chatId).value_or(QString());
    // Tombstoned and emptied rows are listed as well, with nothing after the last colon, so losing
    // the data shows as a change. The fixed order keeps equal states equal as lists.
    Statement rows = db.statement(QStringLiteral("SELECT id,revision,published FROM replySource122 WHERE chatId=? ORDER BY id"));
    rows.bind(1, chatId);
    while (rows.step())
        out << rows.text(0) + u':' + rows.text(1) + u':' + rows.optionalText(2).value_or(QString());
    return out;
}

Observation ChatReplySourceRows122::observeReplySources122(QString chatId, std::function<void(const QStringList&)> onValue)
{
    // Has to cover the tables the reader depends on: a change in one left out would not lead to a
    // new reading.
    static const QSet<QString> tables = {QStringLiteral("chatSession"), QStringLiteral("replyScope122"),
                                         QStringLiteral("historyInbox120"), QStringLiteral("replySource122")};
    std::function<QStringList(Database&)> reader = [chatId = std::move(chatId)](Database& db) {
        return replySourceState122(db, chatId);
    };
    return m_store.queue().observe<QStringList>(tables, std::move(reader), std::move(onValue));
}

Observation ChatReplySourceRows122::observeAnimationMessages121(QString chatId, QStringList messageIds,
                                                   std::function<void()> onChange)
{
    static const QSet<QString> tables = {QStringLiteral("chatSession"), QStringLiteral("replyScope122"),
                                         QStringLiteral("historyInbox120"), QStringLiteral("replySource122"),
                                         QStringLiteral("message")};
    std::function<QByteArrayList(Database&)> reader = [chatId = std::move(chatId),
                                                        messageIds = std::move(messageIds)](Database& db) {
        QByteArrayList state;
        for (const QString& part : replySourceState122(db, chatId))
            state << part.toUtf8();
        for (const QString& id : messageIds) {
            Statement s = db.statement(QStringLiteral("SELECT data FROM message WHERE id = ? AND chatId = ?"));
            s.bindAll(id, chatId);
            // A missing message still takes an empty entry, so each id keeps its place; an edited
            // row shows through its changed bytes.
            state << (s.step() && !s.isNull(0) ? s.blob(0) : QByteArray());
        }
        return state;
    };
    // The state serves only to detect a change; the listener gets no value and reads the message
    // anew itself.
    std::function<void(const QByteArrayList&)> deliver = [onChange = std::move(onChange)](const QByteArrayList&) {
        if (onChange)
            onChange();
    };
    return m_store.queue().observe<QByteArrayList>(tables, std::move(reader), std::move(deliver));
}

QCoro::Task<std::optional<AnimationMessage121>>
ChatReplySourceRows122::animationMessage121(QString chatId, QString messageId, QString owner, std::optional<qint64> generation)
{
    if (owner.isEmpty() || chatId.isEmpty() || messageId.isEmpty())
        co_return std::nullopt;
    auto job = [this, chatId = std::move(chatId), messageId = std::move(messageId), owner = std::move(owner),
                generation](Database& db) -> std::optional<AnimationMessage121> {
        try {
            Statement s = db.statement(animationSQL);
            // The values follow the placeholders: id and chat for the message, chat for the inbox,
            // chat for the scope, id and chat for the source, then the owner.
            s.bindAll(messageId, chatId, chatId, chatId, messageId, chatId, owner);
            if (!s.step())
                return std::nullopt;
            AnimationMessage121 out;
            out.owner = owner;
            out.generation = s.int64(1);
            // A caller that names no generation accepts the present one and finds it in the
            // answer.
            if (generation && *generation != out.generation)
                return std::nullopt;
            // The hidden and clear marks do not refuse the message here; they are handed on with
            // it.
            out.hidden = s.int64(2) != 0;
            if (const std::optional<double> cleared = s.optionalReal(3))
                out.clearedAt = StoredTime::from1970(*cleared);
            if (s.isNull(4))
                return std::nullopt;
            const std::optional<ChatMessage> message = StoredMessageRow::decodedMessageIfValid(s.blob(4));
            // The ids inside the stored data are checked as well, since the query matched only the
            // columns beside it.
            if (!message || message->id != messageId || message->chatId != chatId)
                return std::nullopt;
            out.message = m_store.outbox().rebasedIfOwnPending(*message, owner);
            return out;
        } catch (const std::exception& e) {
            qCWarning(lcChatStore) << "reading an animation message failed:" << e.what();
            return std::nullopt;
        }
    };
    auto reading = m_store.queue().read(std::move(job));
    co_return co_await std::move(reading);
}

} // namespace qelt
