#include "ChatRoom/ChatRoomWindow.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatLiveChanges.h"
#include "ChatStore/ChatStore.h"

#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/ChatSoundGate.h"
#include "ChatRoom/ChatRoomReading.h"
#include "Realtime/SocketEvent.h"
#include "SocketRouting/RoutedEvent.h"

namespace qelt {

void ChatRoomWindow::observe()
{
    QPointer<ChatRoomWindow> self(this);
    // Every committed change of the chat's window is taken from the change the database's
    // worker observed; the changes that come before the last is taken add up.
    m_windowObservation = m_room.dependencies().store->inbox().observeWindowChanges120(m_room.config().chatId,
                                                                        [self](const WindowChange120& change) {
        if (!self)
            return;
        if (std::optional<WindowChange120>& pending = self->m_observedWindow) {
            pending->kept = change.kept;
            pending->rows = change.rows;
            pending->inserted += change.inserted;
            pending->changed += change.changed;
            pending->removed += change.removed;
            pending->bookkeeping = pending->bookkeeping || change.bookkeeping;
            pending->revision = change.revision;
            return;
        }
        self->m_observedWindow = change;
        self->trackOwn(&ChatRoomWindow::reloadObserved);
    });
}

// Told while the list's write of a new message is under way, which the main thread would
// otherwise only wait for: the feed may lay its row out meanwhile.
void ChatRoomWindow::tellLiveMessageComing(const SocketEvent& event, const MessageEvent& routed)
{
    const auto* created = std::get_if<MessageEvent::Created>(&routed.value);
    if (!created || !created->message || m_room.isClosed() || !event.originalSession084
        || !(*event.originalSession084 == m_room.requestSession()))
        return;
    const ChatMessage& message = *created->message;
    // Only a message coming alone: of a burst the first, and none behind an earlier one
    // whose write is still under way. One's own copy replaces the pending one where it stands.
    const std::optional<QString>& owner = m_room.ownerId();
    if (std::exchange(m_liveMessagesComing, true) || (message.clientId && owner && message.senderId == *owner))
        return;
    if (!m_messages.empty() && ShownMessages::before(m_messages.back(), message))
        Q_EMIT liveMessageComing(message);
}

// What the list's write of a burst committed, in the turn its rows took it: each change of
// this chat is shown in place, and the new messages shown are told of once, after the last.
void ChatRoomWindow::takeLiveChanges(const ChatLiveChanges& committed)
{
    if (committed.stage == ChatLiveChanges::Stage::ahead) {
        showAhead(committed);
        return;
    }
    m_liveMessagesComing = false;
    if (committed.stage == ChatLiveChanges::Stage::withdrawn || m_room.isClosed()
        || committed.generation != m_room.storeGeneration() || !m_room.isCurrentSession()) {
        withdrawAhead(committed);
        return;
    }
    const std::optional<User> me = m_room.dependencies().me ? m_room.dependencies().me() : std::nullopt;
    const std::optional<QString> myId = me ? std::optional<QString>(me->id) : std::nullopt;
    QPointer<ChatRoomWindow> self(this);
    // A window save of this chat handed to the lane before the write, still waiting there,
    // would land over it with the older copies (and take a new row away): the window as
    // it now shows goes behind it. The lane tells of any chat's: one save too many at most.
    const bool staleSaveWaits = m_room.lane().rewriteWaiting();
    bool taken = false;
    QStringList deleted;
    m_takingLiveChanges = true;
    for (const ChatLiveChange& change : committed.changes) {
        // What a message shows may end the chat.
        if (!self || m_room.isClosed())
            break;
        if (change.chatId != m_room.config().chatId)
            continue;
        taken = true;
        noteLiveTaken(change.messageId);
        if (change.kind == ChatLiveChange::Kind::deleted)
            deleted << change.messageId;
        switch (change.kind) {
        case ChatLiveChange::Kind::created:
            if (!change.message)
                break;
            if (change.acceptedLocalId)
                m_acceptedCopies.insert(*change.acceptedLocalId, *change.message);
            if (m_shownAhead.remove(change.messageId) && hasMessage(change.messageId)) {
                // Shown already: now stored, it is live, sounds and may be read.
                if (markLive(change.messageId) && ChatSoundGate::announcesIncoming(*change.message, myId))
                    Q_EMIT effect(ChatRoomEffect{ChatRoomEffect::IncomingSound{
                        change.message->id, change.message->chatId, change.message->createdAt}});
                m_reading.attemptRead();
                break;
            }
            showLiveMessage(*change.message, myId);
            break;
        case ChatLiveChange::Kind::deleted:
            showLiveDeletion(change.messageId);
            break;
        case ChatLiveChange::Kind::edited:
        case ChatLiveChange::Kind::reactions:
        case ChatLiveChange::Kind::listened:
            if (change.message)
                showLiveChange(*change.message);
            break;
        }
    }
    if (!self)
        return;
    m_takingLiveChanges = false;
    if (std::exchange(m_liveInsertsUntold, false) && !m_room.isClosed())
        publishLiveInserts();
    if (self && taken && staleSaveWaits && !m_room.isClosed())
        persistWindow(std::move(deleted));
}

// Someone else's new message, told before its write lands: shown only where it goes at
// the end of the shown ones, once; the window's rules decide anything else at the commit.
void ChatRoomWindow::showAhead(const ChatLiveChanges& told)
{
    if (m_room.isClosed() || !m_room.isCurrentSession())
        return;
    const std::optional<User> me = m_room.dependencies().me ? m_room.dependencies().me() : std::nullopt;
    const std::optional<QString> myId = me ? std::optional<QString>(me->id) : std::nullopt;
    const std::optional<QString>& owner = m_room.ownerId();
    for (const ChatLiveChange& change : told.changes) {
        if (change.chatId != m_room.config().chatId || change.kind != ChatLiveChange::Kind::created || !change.message
            || (owner && change.message->senderId == *owner) || m_deletedLiveIds.contains(change.messageId)
            || hasMessage(change.messageId))
            continue;
        ChatMessage message = *change.message;
        if (!appendNewest(message, myId))
            continue;
        m_shownAhead.insert(change.messageId);
        // A window applied meanwhile keeps it, as it keeps what the chat took live.
        noteLiveTaken(change.messageId);
    }
}

// What was shown ahead of a write that stored nothing, or of one a closed chat or another
// sign-in no longer takes, goes; an open chat reads its window again: what else stored the
// message meanwhile (a page of the server's) shows it again.
void ChatRoomWindow::withdrawAhead(const ChatLiveChanges& told)
{
    bool withdrawn = false;
    for (const ChatLiveChange& change : told.changes) {
        if (change.chatId != m_room.config().chatId || !m_shownAhead.remove(change.messageId))
            continue;
        withdrawn = true;
        if (const std::optional<qsizetype> index = indexOfMessage(change.messageId)) {
            std::vector<ChatMessage> next = m_messages.copy();
            next.erase(next.begin() + std::ptrdiff_t(*index));
            publish(next);
        }
    }
    if (withdrawn && !m_room.isClosed() && m_room.isCurrentSession())
        trackOwn(&ChatRoomWindow::reloadFromStore);
}

void ChatRoomWindow::showLiveDeletion(const QString& id)
{
    markDeletedLive({id});
    if (const std::optional<qsizetype> index = indexOfMessage(id)) {
        std::vector<ChatMessage> next = m_messages.copy();
        next.erase(next.begin() + std::ptrdiff_t(*index));
        publish(next);
    }
    m_host.forgetMessage(id);
}

void ChatRoomWindow::showLiveChange(const ChatMessage& message)
{
    const std::optional<qsizetype> index = indexOfMessage(message.id);
    if (!index)
        return;
    markLive(message.id);
    std::vector<ChatMessage> next = m_messages.copy();
    next[size_t(*index)] = message;
    publish(next);
}

// The new message is stored: it takes its place in the window, once, and sounds once.
void ChatRoomWindow::showLiveMessage(ChatMessage message, const std::optional<QString>& myId)
{
    const bool firstLive = markLive(message.id);
    if (m_room.ownerId() && message.senderId == *m_room.ownerId() && message.clientId) {
        if (const auto index = indexOfMessage(*message.clientId)) {
            if (m_messages[size_t(*index)].senderId == message.senderId) {
                std::vector<ChatMessage> next = m_messages.copy();
                next[size_t(*index)] = message;
                publish(next);
                return;
            }
        }
    }
    // A message shown live already, sent again (a replay after a reconnection) takes no
    // second row and no second sound, whatever time it carries: the write's change of the
    // window brings its stored copy.
    if (!firstLive && hasMessage(message.id))
        return;
    // Made before the message is moved into the shown list, told after it shows.
    std::optional<ChatRoomEffect> sound;
    if (ChatSoundGate::announcesIncoming(message, myId))
        sound = ChatRoomEffect{ChatRoomEffect::IncomingSound{message.id, message.chatId, message.createdAt}};
    // Newer than every shown message, it cannot be one of them.
    if (!appendNewest(message, myId)) {
        if (hasMessage(message.id)) {
            // The window's change that the write made may have shown it first; it
            // still arrived just now, and sounds once.
            if (firstLive && sound)
                Q_EMIT effect(*sound);
            return;
        }
        if (!insertShown(message)) {
            std::vector<ChatMessage> next = m_messages.copy();
            next.push_back(std::move(message));
            publish(next, ChatScrollIntent::followBottom());
        }
    }
    if (sound)
        Q_EMIT effect(*sound);
    m_reading.attemptRead();
}

} // namespace qelt