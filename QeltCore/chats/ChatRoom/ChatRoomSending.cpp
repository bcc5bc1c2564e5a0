// Every picked file is admitted and copied into the outbox first, and only then is the
// local message shown, saved and handed to the delivery step. Each step that sends to
// the server or writes the rows asks the room's guard first, and again after its awaits.

#include "ChatRoom/ChatRoomSending.h"

#include "Api/APIClient.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatRoom/ChatRoomMediaAdmission.h"
#include "ChatRoom/ChatRoomPresence.h"
#include "ChatRoom/RecipientBatch.h"
#include "ChatStore/MessageAction084.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/OutboxNotes.h"
#include "Values/Trimming.h"

#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>

#include <algorithm>

namespace qelt {

namespace {

// A chat without a title appears in the forward notices under the general word for a chat.
QString chatTitle(const ChatSummary& chat)
{
    return chat.title ? *chat.title : QStringLiteral("чат");
}

// The one rule for chats that take no forwards, shared by the target list, the check before a
// single forward and the check a batch makes for each recipient.
bool refusesForwards(const ChatSummary& chat)
{
    return chat.readOnly || chat.peerId == SystemAccount066::peerID;
}

} // namespace

ChatRoomSending::ChatRoomSending(ChatRoomShared& room, ChatRoomPresence& presence, ChatRoomMediaAdmission& media,
                                 QObject* parent)
    : QObject(parent), m_room(room), m_presence(presence), m_media(media)
{
}

// --- the composer ---

void ChatRoomSending::setReplyTo(std::optional<ChatMessage> value)
{
    // An equal value returns before the signal, so listeners hear of real changes only.
    if (m_replyTo == value)
        return;
    m_replyTo = std::move(value);
    Q_EMIT replyToChanged();
}

void ChatRoomSending::setEditing(std::optional<ChatMessage> value)
{
    if (m_editing == value)
        return;
    m_editing = std::move(value);
    Q_EMIT editingChanged();
}

void ChatRoomSending::startReply(const ChatMessage& message)
{
    if (!m_room.canSendMessages())
        return;
    setReplyTo(message);
}

void ChatRoomSending::startEdit(const ChatMessage& message)
{
    if (!m_room.canSendMessages())
        return;
    // A reply under way is dropped when an edit starts. The reverse does not hold: startReply
    // leaves m_editing alone, and send looks at the edit first.
    setEditing(message);
    setReplyTo(std::nullopt);
}

// --- a text ---

QString ChatRoomSending::newLocalId(Date now)
{
    // The random part keeps ids apart when two messages are made in the same microsecond. A time
    // of 1000 and a random 42 give the prefix followed by 1000_42.
    return ChatMessage::localIdPrefix + QString::number(now.microsecondsSinceEpoch) + QLatin1Char('_')
        + QString::number(QRandomGenerator::global()->generate());
}

// True means the text was taken, as a new message or as an edit, not that it reached the server.
// False is returned before any state has changed, so the reply and the edit stay as they were.
bool ChatRoomSending::send(const QString& text)
{
    // The text is written to the outbox and sent across awaits.
    if (!m_room.canSendMessages() || !m_room.isCurrentSession() || !m_room.ownerId() || m_room.isClosed())
        return false;
    const QString body = trimmed(text);
    if (body.isEmpty())
        return false;
    QPointer<ChatRoomSending> self(this);
    if (m_editing) {
        // The target is copied and the edit mode left before the task starts. A reply chosen
        // during the edit is not used up here and goes with the next new message.
        ChatMessage target = *m_editing;
        setEditing(std::nullopt);
        m_room.track([self, target, body]() -> QCoro::Task<void> {
            if (self) {
                auto editing = self->submitEdit(target, body);
                co_await std::move(editing);
            }
        });
        return true;
    }

    m_presence.stopTyping();
    // Copied before the reset, which empties m_replyTo and tells the composer that the quote is
    // gone.
    const std::optional<ChatMessage> reply = m_replyTo;
    setReplyTo(std::nullopt);
    const ChatRoomDependencies& deps = m_room.dependencies();
    const QString& chatId = m_room.config().chatId;
    // Without a known user the sender id stays empty. Such a message is shown, but deliver posts
    // nothing whose sender differs from the room's owner.
    const std::optional<User> me = deps.me ? deps.me() : std::nullopt;
    const Date now = deps.now();

    ChatMessage local;
    local.id = newLocalId(now);
    local.chatId = chatId;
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
        local.replyAttachment = replySnapshot(*reply);
    }
    local = ChatMessage::make(std::move(local));

    // The order matters: the message is published first so that the saved window holds it, and the
    // delivery starts last because it begins by flushing the save queue.
    std::vector<ChatMessage> candidates = m_room.shown().copy();
    candidates.push_back(local);
    m_room.publish(candidates, ChatScrollIntent::bottom());
    m_room.persistWindow({});
    Q_EMIT effect(ChatRoomEffect::sound(ChatSound::sent));
    m_room.track([self, local]() -> QCoro::Task<void> {
        if (self) {
            auto delivering = self->deliver(local);
            co_await std::move(delivering);
        }
    });
    return true;
}

QCoro::Task<void> ChatRoomSending::submitEdit(ChatMessage message, QString text)
{
    QPointer<ChatRoomSending> self(this);
    // The edit is sent to the server, then stored.
    if (!m_room.canSendMessages() || !m_room.isCurrentSession() || m_room.isClosed())
        co_return;
    // The API, the session and the confirmation are taken now, while the room surely exists. After
    // the server's answer the room may be gone, and the edit must still be written.
    ChatsAPI& api = *m_room.dependencies().api;
    const APIRequestSession session = m_room.requestSession();
    const ChatRoomShared::ConfirmOwnChange confirm = m_room.changeConfirmation();
    std::exception_ptr failure;
    try {
        auto editing = api.messages.editMessage(m_room.config().chatId, message.id, text,
                                                TaskContext(session, CancelToken()));
        ChatMessage edited = co_await std::move(editing);
        // The server made the edit: shown now, so that every later window save carries
        // it, and written by the list's ingest once every earlier save has landed (also
        // when the chat is gone by then).
        if (self) {
            // A living room whose session has changed ends here with nothing shown or written.
            // When the room itself is gone, the writing goes on and relies on confirm instead.
            auto confirming = m_room.confirmSession();
            const bool current = co_await std::move(confirming);
            if (self && !current)
                co_return;
        }
        // Uses m_room through this, so it may run only while the room lives; writeOwnChanges is
        // given a null room otherwise. A message that has left the window is not put back, and one
        // still there is replaced in place without scrolling.
        const auto show = [this, &edited] {
            if (const std::optional<size_t> index = m_room.shown().indexOf(edited.id)) {
                std::vector<ChatMessage> next = m_room.shown().copy();
                next[*index] = edited;
                m_room.publish(next, std::nullopt);
            }
        };
        ChatRoomShared::OwnChanges changes;
        // The message as it was before the edit travels with the change; it is moved because
        // nothing below needs it.
        changes.emplace_back(MessageAction084::edit(edited), std::move(message));
        auto writing = ChatRoomShared::writeOwnChanges(self ? &m_room : nullptr, confirm, std::move(changes), show);
        co_await std::move(writing);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is told only in an open room. The edit mode was left in send and is not
    // restored.
    if (self && !m_room.isClosed())
        m_room.reportFailure(failure);
}

// --- pending messages ---

QCoro::Task<bool> ChatRoomSending::deliver(ChatMessage message)
{
    // The result tells a caller that sends several messages whether to stop. True means the room
    // is gone, the session changed, the message may not be posted now, or the failure carries no
    // refusal note; false means this message is settled, sent or refused, and the next may go.
    QPointer<ChatRoomSending> self(this);
    const std::optional<QString>& owner = m_room.ownerId();
    // The message is posted to the server.
    if (!m_room.canSendMessages() || !m_room.isCurrentSession() || !owner || message.senderId != *owner
        || m_sendingIds.contains(message.id))
        co_return true;
    // Entered before the first await, so a second call for the same id returns at once instead of
    // posting twice. A retry passes over these ids, and the drain waits until none is left.
    m_sendingIds.insert(message.id);
    const QString localId = message.id;
    // What the rest needs once the room may be gone.
    ChatStore& store = *m_room.dependencies().store;
    ChatPersistQueue& queue = m_room.lane();
    ChatsAPI& api = *m_room.dependencies().api;
    const APIRequestSession session = m_room.requestSession();
    // The answer is written by the list's ingest, which shows it here as it shows a live message.
    ChatRoomChatList* list = m_room.dependencies().chatList;
    // Taken before the awaits, since the list is reached through the room. Without a list the
    // confirmation is an empty function.
    ChatPendingAPI::ConfirmSent confirm = list ? list->sentConfirmation() : ChatPendingAPI::ConfirmSent();

    // Every exit below must pass through here while this object lives. An id left in m_sendingIds
    // would keep the message from being sent again and hold back every drain.
    const auto finish = [&](bool result) {
        if (self) {
            self->m_sendingIds.remove(localId);
            self->drainIfRequested();
        }
        return result;
    };

    // Saves handed in earlier, such as the window with this message, land before the post, so
    // sendPending works on a store that already has them.
    auto flushing = queue.flush();
    co_await std::move(flushing);
    if (!self)
        co_return true;
    auto confirming = m_room.confirmSession();
    const bool current = co_await std::move(confirming);
    if (!self)
        co_return true;
    if (!current)
        co_return finish(true);

    std::optional<PendingResult> outcome;
    std::exception_ptr failure;
    try {
        // The callback holds the store's pointer and not this object, because it may run after the
        // room is gone. The file's removal is started but not awaited, so it does not hold up the
        // answer.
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
        failure = std::current_exception();
    }
    if (!self)
        co_return true;
    // The session is confirmed a second time, since the answer may arrive after a sign-out.
    // Nothing is then shown or saved here for the old user.
    auto reconfirming = m_room.confirmSession();
    const bool stillCurrent = co_await std::move(reconfirming);
    if (!self)
        co_return true;
    if (!stillCurrent)
        co_return finish(true);

    const ShownMessages& shown = m_room.shown();
    if (outcome) {
        if (const ChatMessage* server = outcome->sentMessage()) {
            // The list's ingest wrote the answer in place of the pending message and its
            // change list has turned the bubble sent, whether or not the chat stayed open.
            m_room.acceptCopy(localId, *server);
            if (!m_room.isClosed())
                m_room.markLive(server->id);
            co_return finish(false);
        }
        // The attachment's file vanished.
        if (!m_room.isClosed()) {
            // The position is looked up after the awaits because the list may have changed
            // meanwhile. The note set here also keeps automatic retries away from the message,
            // which would fail again without its file.
            if (const std::optional<size_t> index = shown.indexOf(localId)) {
                std::vector<ChatMessage> next = shown.copy();
                next[*index].status = ChatMessage::Status::failed;
                next[*index].localFailureNote = OutboxNotes::lostFileText;
                m_room.publish(next, std::nullopt);
            }
            m_room.persistWindow({});
            Q_EMIT effect(ChatRoomEffect::toast(OutboxNotes::lostFileText, false));
        }
        // A lost file concerns this message alone, so the caller goes on with the next one.
        co_return finish(false);
    }

    // An answer the ingest wrote meanwhile (the server's echo of the message) was shown by
    // its change list; only a chat that did not take that list still shows the pending copy.
    auto asking = store.pendingRows().accepted(message);
    const std::optional<ChatMessage> accepted = co_await std::move(asking);
    if (!self)
        co_return true;
    if (accepted && !accepted->isLocal()) {
        m_room.acceptCopy(localId, *accepted);
        // Both the pending copy and a server copy already shown are left out before the accepted
        // one is added, so it appears once. A list of a, local and s9 with s9 accepted becomes a
        // and s9.
        if (!m_room.isClosed() && m_room.shown().contains(localId)) {
            std::vector<ChatMessage> next;
            for (const ChatMessage& m : m_room.shown()) {
                if (m.id != localId && m.id != accepted->id)
                    next.push_back(m);
            }
            next.push_back(*accepted);
            m_room.publish(next, std::nullopt);
        }
        co_return finish(false);
    }
    const std::optional<QString> note = OutboxNotes::serverRefused(failure);
    // A closed room has no window to save, so the failed state is written straight to the
    // message's row. An open room shows it and lets the window save carry it.
    if (m_room.isClosed()) {
        ChatMessage failed = message;
        failed.status = ChatMessage::Status::failed;
        failed.localFailureNote = note;
        auto writing = store.messageRows().upsert(failed);
        co_await std::move(writing);
    } else {
        if (const std::optional<size_t> index = m_room.shown().indexOf(localId)) {
            std::vector<ChatMessage> next = m_room.shown().copy();
            next[*index].status = ChatMessage::Status::failed;
            next[*index].localFailureNote = note;
            m_room.publish(next, std::nullopt);
        }
        m_room.persistWindow({});
    }
    // A refusal by the server gives false, and a batch moves on to its next message. A failure
    // without a note gives true and halts the batch, since the next post would probably meet the
    // same trouble.
    co_return finish(!note.has_value());
}

QCoro::Task<void> ChatRoomSending::retryPending(bool manual)
{
    QPointer<ChatRoomSending> self(this);
    // A retry sends to the server and writes the rows.
    if (!m_room.canSendMessages() || m_retrying || !m_room.isCurrentSession() || m_room.isClosed())
        co_return;
    // Ids are collected, not positions or pointers, because each delivery may change the shown
    // list. Every id is looked up again when its turn comes.
    std::vector<QString> candidates;
    for (const ChatMessage& m : m_room.shown()) {
        // Messages in the sending state are taken as well as failed ones, provided no delivery
        // holds them. This picks up a pending message read back from the store that nobody is
        // sending.
        if (!m.isLocal() || m.status == ChatMessage::Status::sent || m_sendingIds.contains(m.id))
            continue;
        // A refused or lost-file message waits for the user's own retry.
        if (!manual && (m.localFailureNote || (m.text && OutboxNotes::endsWithLostFile(*m.text))))
            continue;
        candidates.push_back(m.id);
    }
    if (candidates.empty())
        co_return;
    // Raised after the early returns, so none of them can leave it set. While it is up, a second
    // retry returns at once and drains are put off.
    m_retrying = true;
    for (const QString& id : candidates) {
        // Leaves the loop instead of the coroutine, so that m_retrying is still cleared below.
        if (m_room.isClosed())
            break;
        const std::optional<size_t> index = m_room.shown().indexOf(id);
        if (!index)
            continue;
        // The user's text goes again as written: notes live apart from it. A refusal
        // sentence an earlier version appended comes off by the outbox's one rule.
        std::vector<ChatMessage> next = m_room.shown().copy();
        ChatMessage& again = next[*index];
        again.text = OutboxNotes::postedText(again);
        again.localFailureNote.reset();
        again.status = ChatMessage::Status::sending;
        // Copied after the reset and before the publish, so deliver gets the cleaned text and the
        // sending state that the list shows.
        const ChatMessage message = again;
        m_room.publish(next, std::nullopt);
        auto delivering = deliver(message);
        const bool stop = co_await std::move(delivering);
        if (!self)
            co_return;
        // The remaining candidates have not been touched and keep the state they had. With three
        // candidates and a stop at the first, the other two are unchanged.
        if (stop)
            break;
    }
    m_retrying = false;
    // A drain asked for during the retry was held back by m_retrying and may start now.
    drainIfRequested();
}

void ChatRoomSending::startRetry(bool manual)
{
    QPointer<ChatRoomSending> self(this);
    m_room.track([self, manual]() -> QCoro::Task<void> {
        if (self) {
            auto retrying = self->retryPending(manual);
            co_await std::move(retrying);
        }
    });
}

void ChatRoomSending::requestDrain()
{
    // The wish is stored before the attempt. If a delivery, a retry or another drain is running,
    // its end calls drainIfRequested again and the drain starts then.
    m_drainRequested = true;
    drainIfRequested();
}

void ChatRoomSending::drainIfRequested()
{
    if (!m_room.canSendMessages() || !m_drainRequested || m_drainRunning || m_retrying
        // The drain sends the outbox to the server.
        || !m_sendingIds.isEmpty() || m_room.isClosed() || !m_room.isCurrentSession())
        return;
    // Cleared at the start and not at the end, so a request that comes during the drain is kept
    // and leads to one more pass.
    m_drainRequested = false;
    m_drainRunning = true;
    QPointer<ChatRoomSending> self(this);
    m_room.track([self]() -> QCoro::Task<void> {
        if (self) {
            auto draining = self->drainOutbox();
            co_await std::move(draining);
        }
    });
}

QCoro::Task<void> ChatRoomSending::drainOutbox()
{
    QPointer<ChatRoomSending> self(this);
    // Waits for queued saves first, so that the rows read next include messages whose save was
    // still in line.
    auto flushing = m_room.lane().flush();
    co_await std::move(flushing);
    if (!self)
        co_return;
    if (!m_room.isClosed() && m_room.isCurrentSession()) {
        auto reading = m_room.dependencies().store->pendingRows().pendingMessages(m_room.config().chatId);
        const std::vector<ChatMessage> pending = co_await std::move(reading);
        if (!self)
            co_return;
        const std::optional<QString>& owner = m_room.ownerId();
        std::vector<ChatMessage> freshOnes;
        for (const ChatMessage& m : pending) {
            // Takes this owner's pending messages that the window does not show yet. With p1 and
            // p2 pending and p1 already shown, only p2 is added.
            if (owner && m.senderId == *owner && !m_room.shown().contains(m.id))
                freshOnes.push_back(m);
        }
        if (!freshOnes.empty() && !m_room.isClosed()) {
            std::vector<ChatMessage> next = m_room.shown().copy();
            next.insert(next.end(), freshOnes.begin(), freshOnes.end());
            m_room.publish(next, ChatScrollIntent::followBottom());
        }
        // A delivery or retry may have begun during the awaits above. The request is then put
        // back, and the drain runs again when that work ends, so the two never send side by side.
        if (m_sendingIds.isEmpty() && !m_retrying) {
            auto retrying = retryPending(false);
            co_await std::move(retrying);
            if (!self)
                co_return;
        } else {
            m_drainRequested = true;
        }
    }
    // Must fall before the call below, which refuses to start while a drain is marked as running.
    m_drainRunning = false;
    drainIfRequested();
}

void ChatRoomSending::dropPending(const ChatMessage& message)
{
    const std::optional<QString> owner = m_room.ownerId();
    // The drop deletes the stored row across the await below.
    if (!m_room.isCurrentSession() || m_room.isClosed() || !message.isPending()
        || message.chatId != m_room.config().chatId || !owner || *owner != message.senderId)
        return;
    const ShownMessages& shown = m_room.shown();
    // The caller's copy may be out of date. The message must still be pending in the shown list,
    // so one that was sent meanwhile is not dropped.
    const bool isShown = std::any_of(shown.begin(), shown.end(),
                                     [&](const ChatMessage& m) { return m.id == message.id && m.isPending(); });
    if (!isShown)
        return;
    QPointer<ChatRoomSending> self(this);
    ChatStore* store = m_room.dependencies().store;
    ChatPersistQueue* queue = &m_room.lane();
    // Generation, owner and authority are captured at the moment of the request, not when the task
    // runs. The delete is thereby bound to the sign-in that asked for it.
    const qint64 generation = m_room.storeGeneration();
    CapturedAuthCommit084 authority = m_room.dependencies().api->frame.api().commitCapture(m_room.requestSession());
    m_room.track([self, message, store, queue, generation, owner, authority]() -> QCoro::Task<void> {
        // Resumed after the room's earlier work: the row's delete must be this sign-in's.
        if (!self || self->m_room.isClosed() || !self->m_room.isCurrentSession())
            co_return;
        bool dropped = false;
        std::exception_ptr failure;
        try {
            // In line after every save handed in before it.
            auto dropping = queue->dropPending084(message, *store, generation, owner, authority);
            dropped = co_await std::move(dropping);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // Both the failure notice and the change of the list wait for this check, so neither
        // appears under another session.
        auto confirming = self->m_room.confirmSession();
        const bool current = co_await std::move(confirming);
        if (!self || !current || self->m_room.isClosed())
            co_return;
        if (failure) {
            self->m_room.reportFailure(failure);
            co_return;
        }
        // Nothing was deleted, so the message stays on screen.
        if (!dropped)
            co_return;
        std::vector<ChatMessage> next;
        next.reserve(self->m_room.shown().size());
        // Filters the list as it is now, after the awaits, so messages that arrived during the
        // delete are kept.
        for (const ChatMessage& m : self->m_room.shown()) {
            if (m.id != message.id)
                next.push_back(m);
        }
        self->m_room.publish(next, std::nullopt);
    });
}

// --- files ---

std::optional<ChatReplyAttachmentSnapshot> ChatRoomSending::replySnapshot(const ChatMessage& reply) const
{
    // A quote of a message deleted meanwhile, or of another chat's, shows no attachment.
    const QString& chatId = m_room.config().chatId;
    if (reply.chatId != chatId || m_room.deletedLiveIds().contains(reply.id) || reply.attachments.empty())
        return std::nullopt;
    // Only the first attachment is quoted: a reply to a message with three pictures carries the
    // first of them.
    return ChatReplyAttachmentSnapshot{reply.attachments.front(), chatId, reply.senderId, reply.createdAt};
}

ChatMessage ChatRoomSending::makeMediaMessage(std::vector<Attachment> attachments, std::optional<QString> text,
                                              Date createdAt, const std::optional<User>& me,
                                              const std::optional<ChatMessage>& reply) const
{
    const QString& chatId = m_room.config().chatId;
    ChatMessage local;
    // The id comes from the clock at this moment, while createdAt is the caller's. That lets
    // sendMedia space the times of a batch without touching the ids.
    local.id = newLocalId(m_room.dependencies().now());
    local.chatId = chatId;
    local.senderId = me ? me->id : QString();
    local.text = std::move(text);
    local.createdAt = createdAt;
    local.senderName = me ? me->firstName : QString();
    local.senderAvatar = me ? me->avatarUrl : std::nullopt;
    local.attachments = std::move(attachments);
    if (reply) {
        local.replyToId = reply->id;
        local.replyToText = reply->text;
        local.replyToSender = reply->senderName;
        local.replyAttachment = replySnapshot(*reply);
    }
    local.status = ChatMessage::Status::sending;
    local.type = QStringLiteral("media");
    return ChatMessage::make(std::move(local));
}

QCoro::Task<void> ChatRoomSending::queueAttachments(std::vector<Attachment> attachments)
{
    // The copies are written to the outbox folder and the database across awaits.
    if (!m_room.canSendMessages() || !m_room.isCurrentSession() || !m_room.ownerId() || attachments.empty())
        co_return;
    const ChatRoomDependencies& deps = m_room.dependencies();
    const std::optional<User> me = deps.me ? deps.me() : std::nullopt;
    // The quote is copied into the message before the composer is cleared. It is the reply set
    // when the files are ready, not when they were picked.
    const std::optional<ChatMessage> reply = m_replyTo;
    const ChatMessage local = makeMediaMessage(std::move(attachments), std::nullopt, deps.now(), me, reply);
    setReplyTo(std::nullopt);
    // A closed room is not turned away at the top, because the files have been copied by then and
    // the message would be lost.
    if (m_room.isClosed()) {
        // Kept as pending; the outbox sends it once the chat is no longer open.
        m_room.keepClosed({local});
        co_return;
    }
    std::vector<ChatMessage> candidates = m_room.shown().copy();
    candidates.push_back(local);
    m_room.publish(candidates, ChatScrollIntent::bottom());
    m_room.persistWindow({});
    Q_EMIT effect(ChatRoomEffect::sound(ChatSound::sent));
    // The result is ignored, since no further message waits behind this one.
    auto delivering = deliver(local);
    co_await std::move(delivering);
}

QCoro::Task<void> ChatRoomSending::uploadAndSend(QString path, QString kind, std::optional<QString> name,
                                                 std::optional<qint64> durationMs,
                                                 std::optional<std::vector<double>> waveform,
                                                 std::optional<qint64> width, std::optional<qint64> height)
{
    QPointer<ChatRoomSending> self(this);
    if (!m_room.canSendMessages())
        co_return;
    auto storing = m_media.localAttachment(std::move(path), std::move(kind), std::move(name), durationMs,
                                           std::move(waveform), width, height);
    Attachment attachment = co_await std::move(storing);
    // The copying may outlast the room, and queueAttachments would then be called on an object
    // that is gone.
    if (!self)
        co_return;
    std::vector<Attachment> list;
    list.push_back(std::move(attachment));
    auto queueing = queueAttachments(std::move(list));
    co_await std::move(queueing);
}

QCoro::Task<void> ChatRoomSending::admitAndSend(QString path, bool reportUnreadable, QString kind,
                                                std::optional<QString> name, std::optional<qint64> durationMs,
                                                std::optional<std::vector<double>> waveform,
                                                std::optional<qint64> width, std::optional<qint64> height)
{
    QPointer<ChatRoomSending> self(this);
    if (!m_room.canSendMessages())
        co_return;
    // The size is checked before the copying, so a file that is not admitted never enters the
    // outbox. The path is copied into the list here and moved only afterwards.
    auto admitting = m_media.admitFileSizes(QStringList{path}, reportUnreadable);
    if (!co_await std::move(admitting) || !self)
        co_return;
    auto sending = uploadAndSend(std::move(path), std::move(kind), std::move(name), durationMs, std::move(waveform),
                                 width, height);
    co_await std::move(sending);
}

QCoro::Task<void> ChatRoomSending::sendFile(QString path, std::optional<QString> name)
{
    // Among the senders here, this is the one that asks for unreadable files to be reported.
    auto sending = admitAndSend(std::move(path), true, QStringLiteral("file"), std::move(name));
    co_await std::move(sending);
}

QCoro::Task<void> ChatRoomSending::sendVoice(QString path, std::optional<qint64> durationMs,
                                             std::optional<std::vector<double>> waveform)
{
    auto sending = admitAndSend(std::move(path), false, QStringLiteral("audio"), voiceFileName, durationMs,
                                std::move(waveform));
    co_await std::move(sending);
}

QCoro::Task<void> ChatRoomSending::sendVideo(QString path, std::optional<QString> name, std::optional<qint64> width,
                                             std::optional<qint64> height, std::optional<qint64> durationMs)
{
    auto sending = admitAndSend(std::move(path), false, QStringLiteral("video"), std::move(name), durationMs,
                                std::nullopt, width, height);
    co_await std::move(sending);
}

QCoro::Task<void> ChatRoomSending::sendImages(std::vector<std::pair<QString, std::optional<QString>>> images)
{
    QPointer<ChatRoomSending> self(this);
    if (!m_room.canSendMessages() || images.empty())
        co_return;
    QStringList paths;
    for (const auto& image : images)
        paths << image.first;
    // All pictures are admitted in one call, so a refusal leaves none of them copied. Once
    // admitted they travel as a single message: five pictures make one message with five
    // attachments.
    auto admitting = m_media.admitFileSizes(paths, false);
    if (!co_await std::move(admitting) || !self)
        co_return;
    std::vector<Attachment> attachments;
    // Copied one after another, which keeps the attachments in the order they were picked.
    for (auto& image : images) {
        auto storing = m_media.localAttachment(image.first, QStringLiteral("image"), image.second);
        attachments.push_back(co_await std::move(storing));
        if (!self)
            co_return;
    }
    auto queueing = queueAttachments(std::move(attachments));
    co_await std::move(queueing);
}

QCoro::Task<void> ChatRoomSending::sendMedia(std::vector<OutgoingMedia> media)
{
    QPointer<ChatRoomSending> self(this);
    // The files are copied into the outbox across awaits.
    if (!m_room.canSendMessages() || !m_room.isCurrentSession() || !m_room.ownerId())
        co_return;
    std::vector<OutgoingMedia> items;
    QStringList paths;
    // Each item with files becomes one message, and an item without files is skipped even if it
    // has a text. Items of two, no and one file give two messages and three paths to check.
    for (OutgoingMedia& item : media) {
        if (item.files.empty())
            continue;
        for (const OutgoingMedia::File& file : item.files)
            paths << file.path;
        items.push_back(std::move(item));
    }
    if (items.empty())
        co_return;
    // Nothing of the batch is copied while one of its files is over the limit.
    auto admitting = m_media.admitFileSizes(paths, false);
    if (!co_await std::move(admitting) || !self)
        co_return;
    // Copied after this await: the outbox is this sign-in's.
    if (!m_room.canSendMessages() || !m_room.isCurrentSession() || !m_room.ownerId())
        co_return;

    const ChatRoomDependencies& deps = m_room.dependencies();
    const std::optional<User> me = deps.me ? deps.me() : std::nullopt;
    // The reply is taken and cleared before the copying begins, so one the user picks during a
    // long copy stays for a later message.
    const std::optional<ChatMessage> reply = m_replyTo;
    setReplyTo(std::nullopt);
    const Date now = deps.now();

    std::vector<ChatMessage> batch;
    for (size_t i = 0; i < items.size(); ++i) {
        std::vector<Attachment> attachments;
        for (const OutgoingMedia::File& file : items[i].files) {
            auto storing = m_media.localAttachment(file.path, file.kind, file.name, std::nullopt, std::nullopt,
                                                   file.width, file.height);
            attachments.push_back(co_await std::move(storing));
            if (!self)
                co_return;
        }
        std::optional<QString> caption;
        // A caption of nothing but white space counts as no caption.
        if (items[i].text) {
            const QString text = trimmed(*items[i].text);
            if (!text.isEmpty())
                caption = text;
        }
        // Each message is dated 1000 microseconds after the one before, so a batch of three gets
        // now, now + 1000 and now + 2000. Equal times would leave its order open.
        const Date at{now.microsecondsSinceEpoch + qint64(i) * 1000};
        // Only the first message of the batch carries the quote.
        batch.push_back(makeMediaMessage(std::move(attachments), caption, at, me,
                                         i == 0 ? reply : std::optional<ChatMessage>()));
    }
    // Comes before the test for a closed room, because keepClosed would otherwise store the batch
    // under a session that is over.
    if (!m_room.isCurrentSession())
        co_return; // the copies stay in the outbox folder for the wipe to take
    if (m_room.isClosed()) {
        m_room.keepClosed(batch);
        co_return;
    }
    std::vector<ChatMessage> candidates = m_room.shown().copy();
    candidates.insert(candidates.end(), batch.begin(), batch.end());
    m_room.publish(candidates, ChatScrollIntent::bottom());
    m_room.persistWindow({});
    Q_EMIT effect(ChatRoomEffect::sound(ChatSound::sent));

    for (size_t i = 0; i < batch.size(); ++i) {
        // Looked up anew for each message, since the list may have changed during the delivery
        // before it. One that was dropped, or is no longer marked as sending, is passed over.
        const std::optional<size_t> index = m_room.shown().indexOf(batch[i].id);
        if (!index || m_room.shown()[*index].status != ChatMessage::Status::sending)
            continue;
        auto delivering = deliver(m_room.shown()[*index]);
        const bool stop = co_await std::move(delivering);
        if (!self)
            co_return;
        // The rest is already shown as sending, but no delivery will follow from here. In a batch
        // of four that stops at the second, the third and fourth are marked failed; deliver has
        // dealt with the second itself.
        if (stop) {
            QSet<QString> rest;
            for (size_t k = i + 1; k < batch.size(); ++k)
                rest.insert(batch[k].id);
            markFailed(rest);
            co_return;
        }
    }
}

void ChatRoomSending::markFailed(const QSet<QString>& ids)
{
    if (m_room.isClosed() || !m_room.isCurrentSession())
        return;
    std::vector<ChatMessage> next = m_room.shown().copy();
    // Messages that changed state meanwhile are left alone. No failure note is set, so an
    // automatic retry may pick these up, unlike refused ones.
    for (ChatMessage& m : next) {
        if (ids.contains(m.id) && m.status == ChatMessage::Status::sending)
            m.status = ChatMessage::Status::failed;
    }
    m_room.publish(next, std::nullopt);
    m_room.persistWindow({});
}

// --- forwards ---

std::vector<ChatSummary> ChatRoomSending::forwardTargets() const
{
    std::vector<ChatSummary> out;
    ChatRoomChatList* list = m_room.dependencies().chatList;
    if (!list)
        return out;
    // No list and a list whose chats are not known yet both give an empty result.
    const std::optional<std::vector<ChatSummary>> chats = list->chats();
    if (!chats)
        return out;
    for (const ChatSummary& chat : *chats) {
        // Chats with a systemKey are left out of the choice in addition to those that refuse
        // forwards.
        if (!refusesForwards(chat) && !chat.systemKey)
            out.push_back(chat);
    }
    return out;
}

// A refusal by either source is enough: the list in memory is asked first, then the stored chats.
// A chat that neither knows is allowed.
QCoro::Task<bool> ChatRoomSending::mayReceive(QString chatId)
{
    const ChatRoomDependencies& deps = m_room.dependencies();
    if (deps.chatList) {
        if (const auto chats = deps.chatList->chats()) {
            for (const ChatSummary& chat : *chats) {
                if (chat.id == chatId && refusesForwards(chat))
                    co_return false;
            }
        }
    }
    // The stored chats are read on the database's worker.
    auto loading = deps.store->chatRows().loadChats();
    // After this await only the coroutine's own values are used, so no test for a room that is
    // gone is needed here.
    const std::vector<ChatSummary> stored = co_await std::move(loading);
    for (const ChatSummary& chat : stored) {
        if (chat.id == chatId && refusesForwards(chat))
            co_return false;
    }
    co_return true;
}

QCoro::Task<bool> ChatRoomSending::admitsForward(ChatSummary chat)
{
    QPointer<ChatRoomSending> self(this);
    // The summary handed in is judged first, which settles the plain cases without reading the
    // database.
    if (m_room.isClosed() || !m_room.isCurrentSession() || refusesForwards(chat))
        co_return false;
    auto asking = mayReceive(chat.id);
    const bool allowed = co_await std::move(asking);
    // True also promises that this object is still alive, and the callers rely on it when they use
    // m_room right after.
    co_return self && allowed && !m_room.isClosed() && m_room.isCurrentSession();
}

QCoro::Task<void> ChatRoomSending::forward(ChatMessage message, ChatSummary chat)
{
    QPointer<ChatRoomSending> self(this);
    auto admitting = admitsForward(chat);
    if (!co_await std::move(admitting))
        co_return;
    try {
        auto forwarding = m_room.dependencies().api->messages.forward(
            chat.id, message, TaskContext(m_room.requestSession(), CancelToken()));
        co_await std::move(forwarding);
    } catch (...) {
        if (self)
            m_room.reportFailure(std::current_exception());
        // Ends here after a failure, so the success notice below is never shown for a forward that
        // did not go.
        co_return;
    }
    if (self && !m_room.isClosed() && m_room.isCurrentSession())
        Q_EMIT effect(ChatRoomEffect::toast(QStringLiteral("Переслано: ") + chatTitle(chat), false));
}

QCoro::Task<void> ChatRoomSending::forwardSelected(ChatSummary chat)
{
    QPointer<ChatRoomSending> self(this);
    auto admitting = admitsForward(chat);
    if (!co_await std::move(admitting))
        co_return;
    // The selection is read after the check was awaited, so it is the one that stands now. It is a
    // copy, and changes during the sending do not disturb the loop.
    const std::vector<ChatMessage> chosen = m_room.selectedMessages();
    if (chosen.empty())
        co_return;
    ChatsAPI& api = *m_room.dependencies().api;
    // One session serves all the copies, so the whole selection goes out under the sign-in it
    // began with.
    const APIRequestSession session = m_room.requestSession();
    int failures = 0;
    for (const ChatMessage& message : chosen) {
        // Each copy is sent to the server after the previous one's await.
        if (!self || m_room.isClosed() || !m_room.isCurrentSession())
            co_return;
        try {
            auto forwarding = api.messages.forward(chat.id, message, TaskContext(session, CancelToken()));
            co_await std::move(forwarding);
        } catch (...) {
            // A failed copy is counted and the next one is still tried.
            ++failures;
        }
    }
    // A sign-out under way cancelled what failed: nothing to tell.
    if (!self || m_room.isClosed() || !m_room.isCurrentSession())
        co_return;
    // The selection is cleared even when some copies failed. Of five messages with two failures
    // the notice gives the number 2; with none it gives 5 and the chat's title.
    m_room.clearSelection();
    const QString text = failures > 0
        ? QStringLiteral("Переслано частично, не ушло: ") + QString::number(failures)
        : QStringLiteral("Переслано (") + QString::number(chosen.size()) + QStringLiteral("): ") + chatTitle(chat);
    Q_EMIT effect(ChatRoomEffect::toast(text, false));
}

// The caller owns the batch and must expect null when there is nothing to send or the room may not
// send.
std::unique_ptr<RecipientBatch> ChatRoomSending::forwardBatch(std::vector<ChatMessage> messages)
{
    // The batch sends to the server across awaits, after the room may be gone.
    if (messages.empty() || !m_room.ownerId() || !m_room.isCurrentSession() || m_room.isClosed())
        return nullptr;
    QPointer<ChatRoomSending> self(this);
    ChatsAPI& api = *m_room.dependencies().api;
    const APIRequestSession session = api.frame.api().requestSession();
    // Both checks hold a weak pointer, so a batch that outlives the room gets a refusal instead of
    // reaching into a deleted object.
    RecipientBatch::MaySend maySend = [self] {
        return self && self->m_room.isCurrentSession() && !self->m_room.isClosed();
    };
    RecipientBatch::MaySendTo maySendTo = [self](QString chatId) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        auto asking = self->mayReceive(std::move(chatId));
        const bool allowed = co_await std::move(asking);
        // The room may end while the stored chats are read, so a chat that was allowed is still
        // refused then.
        co_return allowed && self;
    };
    return RecipientBatch::ofMessages(std::move(messages), api, session, std::move(maySend), std::move(maySendTo));
}

} // namespace qelt
