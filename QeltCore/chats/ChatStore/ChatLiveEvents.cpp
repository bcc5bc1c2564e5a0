#include "ChatStore/ChatLiveEvents.h"

#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatReplySourceRows122.h"
#include "ChatStore/FreshToken.h"
#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

namespace qelt {

namespace {

using Kind = SocketProjection1851::Kind;

struct ServerTimes {
    std::optional<double> newest;
    std::optional<double> oldest;
};

ServerTimes serverTimes(Database& db, const QString& chatId)
{
    Statement s = db.statement(MessageSQL::serverTimes);
    s.bind(1, chatId);
    s.step();
    return {s.optionalReal(0), s.optionalReal(1)};
}

// The chat's clear mark and whether its inbox row is hidden (not for a missing row).
struct InboxMarks {
    std::optional<double> cleared;
    bool hidden = false;
};

InboxMarks inboxMarks(Database& db, const QString& chatId)
{
    Statement s = db.statement(QStringLiteral("SELECT cleared, hidden FROM historyInbox120 WHERE chatId = ?"));
    s.bind(1, chatId);
    if (!s.step())
        return {};
    return {s.optionalReal(0), s.int64(1) != 0};
}

bool shownInboxNeedsWindow(Database& db, const QString& chatId)
{
    return db.scalarInt64(QStringLiteral("SELECT needsWindow FROM historyInbox120 WHERE chatId = ? AND hidden = 0"),
                          chatId)
               .value_or(0)
        == 1;
}

// The stored row of the id in any chat: none when missing; a blob that does not
// decode is its own answer, since the event then cannot be judged against it. The
// row's own chat column and blob come along, so that the write that follows need not
// read the row again.
struct StoredRow {
    bool present = false;
    std::optional<ChatMessage> message;
    QString chatId;
    QByteArray data;
};

StoredRow storedRow(Database& db, const QString& id)
{
    Statement s = db.statement(QStringLiteral("SELECT chatId, data FROM message WHERE id = ?"));
    s.bind(1, id);
    if (!s.step())
        return {};
    QByteArray data = s.blob(1);
    return {true, StoredMessageRow::decodedMessageIfValid(data), s.text(0), std::move(data)};
}

// Whether the chat holds the id as a server row, which a live delete removes.
bool storedHere(Database& db, const QString& chatId, const QString& id)
{
    Statement s = db.statement(QStringLiteral("SELECT 1 FROM message WHERE id = ? AND chatId = ? AND +pending = 0"));
    s.bindAll(id, chatId);
    return s.step();
}

} // namespace

std::pair<bool, bool> ChatLiveEvents::projectEvent(Database& db, const SocketProjection1851& projection,
                                                    const QString& chatId, std::shared_ptr<const ChatMessage>* changed,
                                                    bool ownAnswer)
{
    switch (projection.kind) {
    case Kind::reactions:
    case Kind::listened: {
        // The stored row takes the change; a message not stored here stays away.
        const StoredRow existing = storedRow(db, projection.message().id);
        if (!existing.message || existing.chatId != chatId || existing.message->chatId != chatId
            || existing.message->isLocal())
            return {false, false};
        ChatMessage s = *existing.message;
        if (projection.kind == Kind::reactions) {
            s.reactions.clear();
            for (auto it = projection.reactions.cbegin(); it != projection.reactions.cend(); ++it)
                s.reactions.emplace(it.key(), it.value());
        } else {
            s.attachments = projection.attachments;
        }
        const bool unchanged = s == *existing.message;
        if (!unchanged) {
            StoredMessageRow::writeMessageRow(db, s, chatId);
            ChatMessageRows::noteLiveWrite(db, chatId, s.id);
        }
        if (changed)
            *changed = std::make_shared<const ChatMessage>(std::move(s));
        return {true, !unchanged};
    }
    case Kind::deleted: {
        const QString& id = projection.messageId;
        if (id.isEmpty() || id.startsWith(ChatMessage::localIdPrefix))
            return {false, false};
        ChatReplySourceRows122::tombstoneReplySource122(db, chatId, id);
        ChatInboxWindow120::invalidateInboxWindow120(db, chatId, std::nullopt, std::nullopt);
        // A row already gone (the owner's deletion answered, then its echo) is not deleted
        // again: those who follow the message table see no write that changed nothing.
        if (storedHere(db, chatId, id)) {
            db.execute(MessageSQL::removed, id, chatId);
            StoredMessageRow::journalRemovedRow(db, id, chatId);
        }
        ChatMessageRows::noteLiveWrite(db, chatId, id);
        return {true, true};
    }
    case Kind::incoming:
    case Kind::edit:
        break;
    }

    const ChatMessage& m = projection.message();
    const bool incoming = projection.kind == Kind::incoming;
    if (m.chatId != chatId || m.isLocal() || m.status != ChatMessage::Status::sent)
        return {false, false};
    const double created = StoredTime::seconds1970(m.createdAt);
    const InboxMarks marks = inboxMarks(db, chatId);
    if (marks.cleared && created <= *marks.cleared)
        return {false, false};
    const StoredRow existing = storedRow(db, m.id);
    if (existing.present
        && (!existing.message || existing.message->chatId != chatId || existing.message->senderId != m.senderId))
        return {false, false};
    const bool unchanged = existing.message && *existing.message == m;
    // The owner's own edit, confirmed, goes over the row the open chat showed even in a chat
    // deleted here meanwhile; an echo there does not.
    if (!incoming && (!existing.present || (marks.hidden && !ownAnswer) || unchanged))
        return {false, false};
    if (incoming && unchanged)
        return {shownInboxNeedsWindow(db, chatId), false};

    // A new message reads both ends of the stored rows in one step: it opens a gap
    // nearly always, and then the visible window below wants the oldest time too.
    const ServerTimes times =
        incoming ? serverTimes(db, chatId) : ServerTimes{ChatInboxWindow120::newestServerTime(db, chatId), {}};
    const std::optional<double>& newest = times.newest;
    const bool opensGap = incoming && newest && created > *newest;
    ChatInboxWindow120::invalidateInboxWindow120(db, chatId, incoming ? std::optional<bool>(false) : std::nullopt,
                                                 std::nullopt, newest);
    if (opensGap) {
        // Rows between the stored ones and this message are not known yet: a gap opens
        // below it, and its new ticket refuses newest-page saves captured before.
        ChatHistoryWindow076::lowerHistoryGap(db, chatId, *StoredTime::from1970(*newest));
        // A window that already reaches the newest row takes the message in: the chat
        // opened offline would otherwise stop below it and lose it from view. Without a
        // window, one is made from the oldest stored row up to the newest.
        db.execute(QStringLiteral("INSERT INTO historyVisible076 (chatId, admission, floor, ceiling) VALUES (?1, ?2, ?3, "
                                  "?4) ON CONFLICT(chatId) DO UPDATE SET ceiling = ?5 WHERE ceiling >= ?4"),
                   chatId, FreshToken::text(), times.oldest, *newest, created);
    }
    // The copy a save would read again by id and chat is the row read above.
    std::optional<QByteArray> copy;
    if (existing.present && existing.chatId == chatId)
        copy = existing.data;
    ChatPendingRows::storeServerMessage(db, m, copy ? &*copy : nullptr);
    ChatMessageRows::noteLiveWrite(db, chatId, m.id);
    if (changed && !incoming)
        *changed = std::make_shared<const ChatMessage>(existing.message ? m.keepingReply(*existing.message) : m);
    return {true, true};
}

QCoro::Task<bool> ChatLiveEvents::project1851(SocketProjection1851 projection, QString chatId,
                                               qint64 expectedGeneration, QString expectedOwner,
                                               std::optional<CapturedAuthCommit084> commit,
                                               std::function<void(Database&)> prelude,
                                               std::function<void(Database&)> preCommit)
{
    auto body = [this, projection = std::move(projection),
                 chatId = std::move(chatId)](Database& db, const ChatStore::Expected& e) -> std::pair<bool, bool> {
        // A store without an owner takes no live event: the relaxed check would let it.
        const std::optional<QString> owner = ChatStore::storedOwner(db);
        if (m_store.accountUncertain() || !ChatStore::generationMatches(db, e.generation) || !owner || !e.owner
            || *owner != *e.owner)
            return {false, false};
        // Reactions and listens reach the store through the single-message write, which
        // answers the open chat with the row; taken one at a time here they change nothing.
        if (projection.kind == SocketProjection1851::Kind::reactions
            || projection.kind == SocketProjection1851::Kind::listened)
            return {false, false};
        return projectEvent(db, projection, chatId);
    };
    ChatStore::Expected expected(expectedGeneration, std::move(expectedOwner), std::move(commit), std::move(prelude),
                                 std::move(preCommit));
    auto writing = m_store.guardedWrite<bool>(std::move(expected), std::move(body));
    const ChatStore::Guarded<bool> result = co_await std::move(writing);
    // An already stored new message answers without a commit.
    co_return result.value;
}

} // namespace qelt
