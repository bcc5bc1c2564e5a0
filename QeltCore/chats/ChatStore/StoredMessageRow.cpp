/*
 * Turns messages into stored rows and back, and journals each row written here for the database. A
 * server copy being saved can lack the reply that an earlier copy carried, so the
 * keepingStoredReply pair looks for one in turn in the row it overwrites, the local row it
 * replaces and the accepted answer. Stored data that does not decode is passed over in these
 * searches, so one bad row does not stop a save.
 */
#include "ChatStore/StoredMessageRow.h"

#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredTime.h"
#include "Chats/StoredForm.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcChatStore)

namespace StoredMessageRow {

namespace {

const QString storedCopySQL = QStringLiteral("SELECT data FROM message WHERE id = ? AND chatId = ?");
const QString acceptedSQL =
    QStringLiteral("SELECT data FROM accepted WHERE clientId = ? AND chatId = ? AND senderId = ?");
const QString insertSQL =
    QStringLiteral("INSERT OR REPLACE INTO message (id, chatId, createdAt, pending, data) VALUES (?, ?, ?, ?, ?)");

// Both id and chat must match, so a row of the same id in another chat is not found; none also
// stands for a row that does not decode.
std::optional<ChatMessage> storedCopy(Database& db, const QString& id, const QString& chatId)
{
    Statement s = db.statement(storedCopySQL);
    s.bindAll(id, chatId);
    if (!s.step())
        return std::nullopt;
    return decodedMessageIfValid(s.blob(0));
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
    const std::optional<ChatMessage> answer = decodedMessageIfValid(s.blob(0));
    if (!answer)
        qCWarning(lcChatStore) << "an accepted answer does not decode; storing the local message as it is";
    return answer;
}

} // namespace

QByteArray encodedMessage(const ChatMessage& message) { return message.storedEncoded(); }

ChatMessage decodedMessage(const QByteArray& data)
{
    return ChatMessage::fromStored(JSONValue::fromData(data));
}

// Only Error is turned into none; any other exception still reaches the caller.
std::optional<ChatMessage> decodedMessageIfValid(const QByteArray& data)
{
    try {
        return decodedMessage(data);
    } catch (const Error&) {
        return std::nullopt;
    }
}

namespace {

// Whether the encoder writes the text as it is: it writes a lone surrogate as "?".
bool writtenAsIs(const QString& text)
{
    const auto* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0xD800 || c > 0xDFFF)
            continue;
        // A high surrogate must be followed by a low one: D83D DE00 passes and the loop skips its
        // second half, while DE00 alone or D83D at the end fails. The end test comes before s[i +
        // 1] is read.
        if (c > 0xDBFF || i + 1 == n || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF)
            return false;
        ++i;
    }
    return true;
}

bool writtenAsIs(const std::optional<QString>& text) { return !text || writtenAsIs(*text); }

bool dateAsIs(const std::optional<Date>& date)
{
    // Takes the date through its stored seconds and back; one finer than that form can hold comes
    // out different and fails.
    return !date || StoredDate::fromSeconds(StoredDate::seconds(*date)) == date;
}

} // namespace

// Tells, without encoding anything, whether the message would come back from its stored form
// unchanged. True is a promise, while false may only mean that it was not examined: attachments, a
// call or a reply attachment end the check at once. A text or date field added to ChatMessage
// needs a check here too, or true could be wrong for it.
bool readsBackAsIs(const ChatMessage& m)
{
    if (!m.attachments.empty() || m.call || m.replyAttachment)
        return false;
    for (const QString* text : {&m.id, &m.chatId, &m.senderId, &m.senderName, &m.type})
        if (!writtenAsIs(*text))
            return false;
    for (const std::optional<QString>* text : {&m.clientId, &m.localFailureNote, &m.text, &m.senderAvatar,
                                               &m.replyToId, &m.replyToText, &m.replyToSender, &m.forwardedFrom})
        if (!writtenAsIs(*text))
            return false;
    if (!dateAsIs(m.createdAt) || !dateAsIs(m.editedAt))
        return false;
    for (const auto& [reaction, users] : m.reactions) {
        if (!writtenAsIs(reaction))
            return false;
        for (const QString& user : users)
            if (!writtenAsIs(user))
                return false;
    }
    return true;
}

// The row goes under the chatId given, which need not be the message's own.
void writeMessageRow(Database& db, const ChatMessage& message, const QString& chatId)
{
    const double createdAt = StoredTime::seconds1970(message.createdAt);
    QByteArray stored = encodedMessage(message);
    // The encoded bytes are bound here before the next call moves them into the journal.
    db.execute(insertSQL, message.id, chatId, createdAt, message.isPending(), stored);
    // The message is copied for the journal only inside a transaction; otherwise the entry carries
    // just the encoded form and a null message.
    journalMessageRow(db, message.id, chatId, createdAt, std::move(stored),
                      db.inTransaction() ? std::make_shared<const ChatMessage>(message) : nullptr);
    db.journaledStatement(MessageSQL::table);
}

// Adds the entry alone. Unlike journalRemovedRow it does not call journaledStatement, which
// writeMessageRow does itself after the entry is in.
void journalMessageRow(Database& db, QString id, QString chatId, double createdAt, QByteArray stored,
                       std::shared_ptr<const ChatMessage> message)
{
    db.journal(MessageSQL::table, std::make_shared<const WrittenMessageRow>(std::move(id), std::move(chatId), createdAt,
                                                                           std::move(stored), std::move(message)));
}

void journalRemovedRow(Database& db, QString id, QString chatId)
{
    db.journal(MessageSQL::table, std::make_shared<const RemovedMessageRow>(std::move(id), std::move(chatId)));
    db.journaledStatement(MessageSQL::table);
}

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
    if (const auto stored = decodedMessageIfValid(copy.toByteArray()))
        return message.keepingReply(*stored);
    // None sends the caller on to the next source, whereas the message returned above for a copy
    // without a reply ends the search.
    return std::nullopt;
}

} // namespace

ChatMessage keepingStoredReply(Database& db, const ChatMessage& message, const std::optional<QString>& localId)
{
    {
        // The view points into the statement's current row, so it is used up inside this block.
        // The block also ends the statement before storedCopy below runs the same SQL.
        Statement s = db.statement(storedCopySQL);
        s.bindAll(message.id, message.chatId);
        if (s.step()) {
            if (std::optional<ChatMessage> kept = keptFromCopy(message, s.blobView(0)))
                return *std::move(kept);
        }
    }
    // The null copy says that the message's own row has nothing more to give, so it is not read
    // again.
    return keepingStoredReply(db, message, localId, nullptr);
}

ChatMessage keepingStoredReply(Database& db, const ChatMessage& message, const std::optional<QString>& localId,
                               const QByteArray* copy)
{
    if (copy) {
        if (std::optional<ChatMessage> kept = keptFromCopy(message, *copy))
            return *std::move(kept);
    }
    // The caller's local id wins over the message's clientId; with neither there is no earlier
    // local message to look for.
    const std::optional<QString> local = localId ? localId : message.clientId;
    if (!local)
        return message;
    // A row found under that id counts only if it is a local message; a server row there is passed
    // over and the accepted answer is tried.
    if (const auto stored = storedCopy(db, *local, message.chatId); stored && stored->isLocal())
        return message.keepingReply(*stored);
    if (const auto answer = acceptedAnswer(db, *local, message.chatId, message.senderId))
        return message.keepingReply(*answer);
    return message;
}

ChatMessage acceptedCopy(Database& db, const ChatMessage& message)
{
    // Only a local message can have been answered under its own id; a server message comes back as
    // given.
    if (!message.isLocal())
        return message;
    const std::optional<ChatMessage> answer = acceptedAnswer(db, message.id, message.chatId, message.senderId);
    if (!answer)
        return message;
    // The answer is the message as it was when accepted, and its row may have changed since, by an
    // edit for example, so the row is preferred. The answer itself serves when that row is gone or
    // does not decode.
    Statement s = db.statement(MessageSQL::dataById);
    s.bind(1, answer->id);
    if (s.step()) {
        if (auto fresh = decodedMessageIfValid(s.blob(0)))
            return *std::move(fresh);
    }
    return *answer;
}

} // namespace StoredMessageRow

} // namespace qelt
