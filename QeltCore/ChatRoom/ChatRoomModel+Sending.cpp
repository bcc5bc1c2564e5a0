/*
 * Sends new messages and edits from an open chat and keeps the window and the database in step
 * with the outcome. A new text is shown at once as a local pending copy, then posted, and the copy
 * gives way to the server's message or is marked failed. An edit is shown only after the server
 * has answered. The coroutines work on the same window and persist queue as the rest of the room,
 * so after an await they check that the model still exists before touching it.
 */
#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/ChatConfirmedChanges.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"

#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/OutboxNotes.h"
#include "Realtime/RealtimePorts.h"
#include "Values/Trimming.h"

#include <QtCore/QRandomGenerator>

namespace qelt {

// The random number keeps two ids made in the same microsecond apart: at 1700000000000000 with 42
// drawn, the id is the prefix followed by 1700000000000000_42.
QString ChatRoomModel::makeLocalId(Date now)
{
    return ChatMessage::localIdPrefix + QString::number(now.microsecondsSinceEpoch) + QLatin1Char('_')
        + QString::number(QRandomGenerator::global()->generate());
}

// True means that the text was taken up, not that the server has it: the post or edit goes on in a
// tracked task. Text of white space alone counts as empty.
bool ChatRoomModel::send(const QString& text)
{
    // The text is written to the outbox and sent across awaits.
    if (!canSendMessages() || !isCurrentSession() || !m_ownerId || m_isClosed)
        return false;
    const QString body = trimmed(text);
    if (body.isEmpty())
        return false;
    if (m_editing) {
        // Copied first, because the next line clears m_editing. The reply below is copied before
        // its reset for the same reason.
        ChatMessage target = *m_editing;
        setEditing(std::nullopt);
        QPointer<ChatRoomModel> self(this);
        track([self, target, body]() -> QCoro::Task<void> {
            if (self) {
                auto editing = self->submitEdit(target, body);
                co_await std::move(editing);
            }
        });
        return true;
    }

    m_presence.stopTyping();
    const std::optional<ChatMessage> reply = m_replyTo;
    setReplyTo(std::nullopt);
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    const Date now = m_deps.now();

    ChatMessage local;
    local.id = makeLocalId(now);
    local.chatId = m_config.chatId;
    // Must equal m_ownerId for the copy to be posted: deliver turns away a message with another
    // sender.
    local.senderId = me ? me->id : QString();
    local.text = body;
    local.createdAt = now;
    local.senderName = me ? me->firstName : QString();
    local.senderAvatar = me ? me->avatarUrl : std::nullopt;
    local.status = ChatMessage::Status::sending;
    if (reply) {
        local.replyToId = reply->id;
        local.replyToText = reply->text;
        local.replyToSender = reply->senderName;
        // A quote of a message deleted meanwhile, or of another chat's, shows no attachment.
        if (reply->chatId == m_config.chatId && !m_deletedLiveIds.contains(reply->id) && !reply->attachments.empty())
            local.replyAttachment = ChatReplyAttachmentSnapshot{reply->attachments.front(), m_config.chatId,
                                                                reply->senderId, reply->createdAt};
    }
    local = ChatMessage::make(std::move(local));

    std::vector<ChatMessage> candidates = m_messages.copy();
    candidates.push_back(local);
    publish(candidates, ChatScrollIntent::bottom());
    // Queued before deliver starts, since deliver flushes the queue before it posts. The pending
    // copy is thus handed to storage ahead of the request.
    persistWindow();
    Q_EMIT effect(ChatRoomEffect::sound(ChatSound::sent));
    QPointer<ChatRoomModel> self(this);
    track([self, local]() -> QCoro::Task<void> {
        if (self) {
            auto delivering = self->deliver(local);
            co_await std::move(delivering);
        }
    });
    return true;
}

// Saves a copy of the window as it stands at the call, so callers publish first and persist after.
// With a stale session nothing is written.
void ChatRoomModel::persistWindow(QStringList removed)
{
    // The window is written to the database on the lane.
    if (!isCurrentSession())
        return;
    m_hideCachedOlderThanPage = false;
    m_persistQueue->save(*m_deps.store, m_config.chatId, m_messages.copy(), std::move(removed), false);
}

// False means the message is settled: accepted, refused with a note, or its file lost. True leaves
// it open: it was not posted here, the model or the session went away, or the post failed without
// a refusal note.
QCoro::Task<bool> ChatRoomModel::deliver(ChatMessage message)
{
    QPointer<ChatRoomModel> self(this);
    // The message is posted to the server.
    if (!canSendMessages() || !isCurrentSession() || !m_ownerId || message.senderId != *m_ownerId
        || m_sendingIds.contains(message.id))
        co_return true;
    // Held until finish runs, so a second deliver of the same message returns at once. No await
    // lies between the check above and this insert, so two calls cannot both pass.
    m_sendingIds.insert(message.id);
    const QString localId = message.id;
    // The members the rest needs once the model may be gone.
    ChatStore& store = *m_deps.store;
    ChatPersistQueue& queue = *m_persistQueue;
    ChatsAPI& api = *m_deps.api;
    const APIRequestSession session = m_requestSession;
    // The answer is written by the list's ingest, which shows it here as it shows a live message.
    ChatPendingAPI::ConfirmSent confirm = m_deps.chatList ? m_deps.chatList->sentConfirmation() : ChatPendingAPI::ConfirmSent();

    // Every exit after the insert goes through here while the model lives; otherwise the id would
    // stay in the set and block later attempts. Exits with the model gone skip it, as the set went
    // with the model.
    const auto finish = [&](bool result) {
        if (self) {
            self->m_sendingIds.remove(localId);
            self->drainIfRequested();
        }
        return result;
    };

    auto flushing = queue.flush();
    co_await std::move(flushing);
    if (!self)
        co_return true;
    auto confirming = confirmSession();
    const bool current = co_await std::move(confirming);
    if (!self)
        co_return true;
    if (!current)
        co_return finish(true);

    std::optional<PendingResult> outcome;
    std::exception_ptr failure;
    try {
        // The callback holds the store instead of the model, so a file can still be dropped after
        // the model is gone.
        ChatStore* target = &store;
        auto posting = api.pending.sendPending(
            message, target,
            [target](const QString& path) {
                auto dropping = target->outbox().dropOutboxFile(path);
                Q_UNUSED(dropping);
            },
            TaskContext(session, CancelToken()), std::move(confirm));
        outcome = co_await std::move(posting);
    } catch (...) {
        // C++ allows no co_await inside a catch handler, so the exception is kept and judged
        // further down, after more awaits.
        failure = std::current_exception();
    }
    if (!self)
        co_return true;
    // The post may have taken long enough for the session to change. An answer to a stale session
    // must not touch the window, so it is left open with true.
    auto reconfirming = confirmSession();
    const bool stillCurrent = co_await std::move(reconfirming);
    if (!self)
        co_return true;
    if (!stillCurrent)
        co_return finish(true);

    if (outcome) {
        if (const ChatMessage* server = outcome->sentMessage()) {
            // Recorded ahead of the closed check, so the server's message can be found by its
            // local id whether or not the chat is still open.
            m_acceptedCopies.insert(localId, *server);
            if (m_isClosed) {
                // A closed chat publishes no window, so the pending row is exchanged in the
                // database directly through the queue.
                queue.replace(store, localId, *server);
                co_return finish(false);
            }
            markLive(server->id);
            // The ingest's change list has shown it in the pending copy's place already.
            if (!hasMessage(localId) && hasMessage(server->id))
                co_return finish(false);
            // Puts the server's message where the pending copy stood and never adds it twice. With
            // local copy L and server message S, [A, L, B] becomes [A, S, B], while [A, S, L]
            // becomes [A, S].
            std::vector<ChatMessage> next;
            bool placed = hasMessage(server->id);
            for (const ChatMessage& m : m_messages) {
                if (m.id == localId) {
                    if (!placed) {
                        next.push_back(*server);
                        placed = true;
                    }
                    continue;
                }
                next.push_back(m);
            }
            // Reached when the window held neither copy: [A, B] becomes [A, B, S].
            if (!placed)
                next.push_back(*server);
            publish(next);
            persistWindow();
            co_return finish(false);
        }
        // The attachment's file vanished.
        if (!m_isClosed) {
            // Looked up now, not before the awaits, because the window may have moved or lost the
            // message since.
            if (const auto index = indexOfMessage(localId)) {
                std::vector<ChatMessage> next = m_messages.copy();
                next[size_t(*index)].status = ChatMessage::Status::failed;
                next[size_t(*index)].localFailureNote = OutboxNotes::lostFileText;
                publish(next);
            }
            persistWindow();
            Q_EMIT effect(ChatRoomEffect::toast(OutboxNotes::lostFileText, false));
        }
        co_return finish(false);
    }

    // A thrown post does not prove that the server lacks the message, since only the answer may
    // have been lost. The store is asked first, and a copy that is no longer local counts as sent.
    auto asking = store.pendingRows().accepted(message);
    const std::optional<ChatMessage> accepted = co_await std::move(asking);
    if (!self)
        co_return true;
    if (accepted && !accepted->isLocal()) {
        m_acceptedCopies.insert(localId, *accepted);
        if (!m_isClosed) {
            // Both the pending copy and any earlier showing of the accepted one are left out
            // before it is added, so it stands in the window once.
            std::vector<ChatMessage> next;
            for (const ChatMessage& m : m_messages) {
                if (m.id != localId && m.id != accepted->id)
                    next.push_back(m);
            }
            next.push_back(*accepted);
            publish(next);
            persistWindow();
        }
        co_return finish(false);
    }
    // The note decides two things: the text shown with the failed message, and the result, where a
    // note gives false (settled) and no note gives true (still open).
    const std::optional<QString> note = OutboxNotes::serverRefused(failure);
    if (m_isClosed) {
        ChatMessage failed = message;
        failed.status = ChatMessage::Status::failed;
        failed.localFailureNote = note;
        // With the chat closed only this one row is written; the window is neither published nor
        // saved.
        auto writing = store.messageRows().upsert(failed);
        co_await std::move(writing);
    } else {
        if (const auto index = indexOfMessage(localId)) {
            std::vector<ChatMessage> next = m_messages.copy();
            next[size_t(*index)].status = ChatMessage::Status::failed;
            next[size_t(*index)].localFailureNote = note;
            publish(next);
        }
        persistWindow();
    }
    co_return finish(!note.has_value());
}

// Until the server answers, the old text stays in the window, so a failed edit has nothing to
// undo. Failures are not returned but reported to the open chat.
QCoro::Task<void> ChatRoomModel::submitEdit(ChatMessage message, QString text)
{
    QPointer<ChatRoomModel> self(this);
    // The edit is sent to the server, then stored.
    if (!canSendMessages() || !isCurrentSession() || m_isClosed)
        co_return;
    ChatsAPI& api = *m_deps.api;
    const APIRequestSession session = m_requestSession;
    std::exception_ptr failure;
    try {
        auto editing = api.messages.editMessage(m_config.chatId, message.id, text, TaskContext(session, CancelToken()));
        const ChatMessage edited = co_await std::move(editing);
        if (!self)
            co_return;
        auto confirming = confirmSession();
        // The await runs before self is read, so the pointer is tested after the suspension, when
        // the model may have gone.
        if (!co_await std::move(confirming) || !self)
            co_return;
        // The server made the edit: shown now, so that every later window save carries
        // it, and written through the lane behind every earlier save.
        if (!m_isClosed) {
            if (const auto index = indexOfMessage(edited.id)) {
                std::vector<ChatMessage> next = m_messages.copy();
                next[size_t(*index)] = edited;
                publish(next);
            }
        }
        // Runs even when the chat is closed or the message has left the window, because the stored
        // row needs the edit as well. An exception from here ends in the same handler as one from
        // the request.
        auto applying = applyConfirmedChange(message, MessageAction084::edit(edited));
        co_await std::move(applying);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && !m_isClosed)
        reportFailure(failure);
}

} // namespace qelt
