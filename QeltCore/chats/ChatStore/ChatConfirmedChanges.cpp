#include "ChatStore/ChatConfirmedChanges.h"

#include "ChatStore/ChatReplySourceRows122.h"
#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

namespace qelt {

namespace {

// The stored copy of the id in any chat; a copy that does not decode is thrown, so
// that nothing is written over what cannot be judged.
std::optional<ChatMessage> storedCopy(Database& db, const QString& id)
{
    Statement s = db.statement(MessageSQL::dataById);
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return StoredMessageRow::decodedMessage(s.blob(0));
}

} // namespace

QCoro::Task<std::optional<SocketProjectionResult1851>>
ChatConfirmedChanges::storeServerMessage(SocketProjection1851 event, QString chatId, qint64 expectedGeneration,
                                         std::optional<QString> expectedOwner,
                                         std::optional<CapturedAuthCommit084> commit)
{
    using Kind = SocketProjection1851::Kind;
    using Result = SocketProjectionResult1851;
    auto body = [this, event = std::move(event), chatId = std::move(chatId)](
                    Database& db, const ChatStore::Expected& e) -> std::pair<std::optional<Result>, bool> {
        if (!m_store.accountChecks(db, e, ChatStore::OwnerCheck::relaxed))
            return {std::nullopt, false};
        if (event.kind == Kind::deleted) {
            const QString& id = event.messageId;
            if (id.isEmpty() || id.startsWith(ChatMessage::localIdPrefix))
                return {std::nullopt, false};
            ChatReplySourceRows122::tombstoneReplySource122(db, chatId, id);
            db.execute(MessageSQL::removed, id, chatId);
            return {Result{Result::Kind::deleted, {}}, true};
        }
        const ChatMessage& m = event.message();
        if (m.id.isEmpty() || m.isLocal() || m.chatId != chatId)
            return {std::nullopt, false};
        const std::optional<ChatMessage> stored = storedCopy(db, m.id);
        if (event.kind == Kind::incoming) {
            // Cleared here: a message of the cleared stretch is not stored again.
            const std::optional<double> cleared =
                db.scalarReal(QStringLiteral("SELECT cleared FROM historyInbox120 WHERE chatId = ?"), chatId);
            if (cleared && StoredTime::seconds1970(m.createdAt) <= *cleared)
                return {std::nullopt, false};
        } else if (!stored) {
            // A change of a message that is not stored (cleared here, or never seen)
            // must not bring it back.
            return {std::nullopt, false};
        }
        ChatMessage s = stored.value_or(m);
        if (s.chatId != chatId || s.senderId != m.senderId || s.isLocal())
            return {std::nullopt, false};
        switch (event.kind) {
        case Kind::reactions:
            s.reactions.clear();
            for (auto it = event.reactions.cbegin(); it != event.reactions.cend(); ++it)
                s.reactions.emplace(it.key(), it.value());
            break;
        case Kind::listened:
            s.attachments = event.attachments;
            break;
        case Kind::incoming:
        case Kind::edit:
            s = m.preservingReply(s);
            break;
        case Kind::deleted:
            break;
        }
        // The chat list writes the same live message; once it has, this is a read.
        if (stored && *stored == s)
            return {Result{Result::Kind::message, std::move(s)}, false};
        StoredMessageRow::writeMessageRow(db, s, chatId);
        return {Result{Result::Kind::message, std::move(s)}, true};
    };
    ChatStore::Expected expected(expectedGeneration, std::move(expectedOwner), std::move(commit));
    auto writing = m_store.guardedWrite<std::optional<Result>>(std::move(expected), std::move(body));
    ChatStore::Guarded<std::optional<Result>> result = co_await std::move(writing);
    // Every refusal answers none; a change found stored already answers its copy.
    co_return std::move(result.value);
}

} // namespace qelt
