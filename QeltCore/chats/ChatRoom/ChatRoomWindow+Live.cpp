#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/ChatConfirmedChanges.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatPendingRows.h"

#include "Api/RuntimeSample071.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatCompanions/ChatSoundGate.h"
#include "ChatCompanions/OpenChatRegistry.h"
#include "ChatsApi/ChatsAPI.h"
#include "Realtime/RealtimePorts.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QCoro/QCoroFuture>

namespace qelt {

void ChatRoomModel::open()
{
    if (m_opened)
        return;
    m_opened = true;
    if (m_deps.registry)
        m_deps.registry->open(m_config.chatId);
    QPointer<ChatRoomModel> self(this);
    // Every committed change of the chat's window is taken from the change the database's
    // worker observed; the changes that come before the last is taken add up.
    m_windowObservation = m_deps.store->inbox().observeWindowChanges120(m_config.chatId,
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
        self->trackOwn(&ChatRoomModel::reloadObserved);
    });
    m_reading.observe();
    connectListFeed();
    SocketEventRouter* events = m_deps.events;
    if (!events) {
        m_ownRouter = std::make_unique<SocketEventRouter>(*m_deps.socket);
        events = m_ownRouter.get();
    }
    const auto deliver = [self](const SocketEvent& event, RoutedEvent::Value value) {
        if (!self)
            return;
        // Run once: the event is moved on, not copied again.
        self->track([self, routed = RoutedEvent{event, std::move(value)}]() mutable -> QCoro::Task<void> {
            if (self) {
                auto handling = self->handleRouted(std::move(routed));
                co_await std::move(handling);
            }
        });
    };
    m_socketConnections = {
        events->subscribeConnection(this, deliver),
        // Only this chat's messages and typing concern it: the others are not copied. A
        // message's change is the list's to write, and comes back from that write; the
        // pins are the chat's own.
        events->subscribeMessages(this,
                                  [self, deliver](const SocketEvent& event, const MessageEvent& message) {
                                      if (!self || message.chatId != self->m_config.chatId)
                                          return;
                                      if (std::holds_alternative<MessageEvent::Pins>(message.value))
                                          deliver(event, message);
                                      else
                                          self->tellLiveMessageComing(event, message);
                                  }),
        events->subscribeChats(this, deliver),
        events->subscribeTyping(this,
                                [self, deliver](const SocketEvent& event, const TypingEvent& typing) {
                                    if (self && typing.chatId == self->m_config.chatId)
                                        deliver(event, typing);
                                }),
        events->subscribePresence(this, deliver),
        // Of the call family, a chat follows only whether a call goes on in it.
        events->subscribeCalls(this,
                               [deliver](const SocketEvent& event, const CallEvent& call) {
                                   if (call.kind == CallEvent::Kind::ongoing || call.kind == CallEvent::Kind::cancelled)
                                       deliver(event, call);
                               }),
    };
    if (m_deps.chatList)
        m_socketConnections.push_back(m_deps.chatList->subscribeLiveChanges(
            this, [self](const ChatLiveChanges& committed) {
                if (self)
                    self->takeLiveChanges(committed);
            }));
    events->subscribeMessageFrames(this, [self] {
        if (self && !self->m_isClosed)
            Q_EMIT self->messageFrameComing();
    });
}

QCoro::Task<void> ChatRoomModel::syncFromServer(bool force)
{
    QPointer<ChatRoomModel> self(this);
    // The sync writes the pages it fetches to the database.
    if (m_isClosed || !isCurrentSession() || m_seeking)
        co_return;
    if (m_refreshing) {
        if (force)
            m_refreshRequested = true;
        co_return;
    }
    const Date now = m_deps.now();
    if (!force && m_lastSync
        && double(now.microsecondsSinceEpoch - m_lastSync->microsecondsSinceEpoch) / 1e6 < m_deps.timing.syncWindow)
        co_return;
    m_refreshing = true;
    m_lastSync = now;
    const double startedAt = uptimeSeconds();
    // The run's sample is reported under the scope it started in.
    const JSONDiskCache::Scope scope = m_deps.api->frame.sessionScope();
    // After a push-target window the window set aside is the base of the newest page.
    std::vector<ChatMessage> base = m_historyBeforePush ? *m_historyBeforePush : m_messages.copy();
    std::exception_ptr failure;
    try {
        auto syncing = syncLatestPage(std::move(base), startedAt);
        co_await std::move(syncing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    const qint64 elapsed = qint64((uptimeSeconds() - startedAt) * 1000.0);
    m_deps.api->frame.recordSync071(elapsed, failure ? runtimeOutcome(failure) : RuntimeSample071::Outcome::ok,
                                    scope.user, scope.generation);
    if (failure)
        m_lastSync.reset();
    if (!m_isClosed) {
        auto retrying = m_sending.retryPending(false);
        co_await std::move(retrying);
        if (!self)
            co_return;
    }
    m_refreshing = false;
    if (m_refreshRequested && !m_isClosed) {
        m_refreshRequested = false;
        trackOwn(&ChatRoomModel::syncFromServer, true);
    }
}

void ChatRoomModel::close()
{
    if (m_isClosed)
        return;
    m_media.close();
    stopHeaderTasks();
    m_isClosed = true;
    ++m_highlightSerial;
    m_presence.close();
    setLoadingLatest(false);
    // A page still on its way may no longer end the older-history spinner.
    setLoadingOlder(false);
    if (m_opened && m_deps.registry)
        m_deps.registry->close(m_config.chatId);
    m_windowObservation.reset();
    m_reading.stop();
    // What shows ahead of its write is not stored yet, and a closed chat hears no more of it.
    if (!m_shownAhead.isEmpty()) {
        std::vector<ChatMessage> next = m_messages.copy();
        std::erase_if(next, [this](const ChatMessage& m) { return m_shownAhead.contains(m.id); });
        m_shownAhead.clear();
        publish(next);
    }
    for (const QMetaObject::Connection& connection : m_socketConnections)
        QObject::disconnect(connection);
    m_socketConnections.clear();
    for (const QMetaObject::Connection& connection : m_feedConnections)
        QObject::disconnect(connection);
    m_feedConnections.clear();
    m_historyBeforePush.reset();
    setLoadingPushTarget(false);
}

QCoro::Task<void> ChatRoomModel::handleRouted(RoutedEvent routed)
{
    // A routed event may write its change to the database.
    if (m_isClosed || !isCurrentSession())
        co_return;
    const SocketEvent& event = routed.event;
    // An event of a connection opened under another sign-in is not ours.
    if (event.originalSession084 && !(*event.originalSession084 == m_requestSession))
        co_return;
    if (const auto* connection = std::get_if<ConnectionEvent>(&routed.value)) {
        if (connection->kind == ConnectionEvent::Kind::connected) {
            // A read mark may be tried again on the new connection.
            m_reading.forgetAttempt();
            ChatStageTiming{ChatStageTiming::Stage::socketConnected, 0, 0}.log();
            catchUp();
        }
        co_return;
    }
    if (std::holds_alternative<PresenceEvent>(routed.value)) {
        m_presence.applyPresence(event.data);
        co_return;
    }
    // Every other event names its chat; only this chat's count.
    if (const auto* call = std::get_if<CallEvent>(&routed.value)) {
        if (call->chatId == m_config.chatId)
            m_presence.applyCall(*call);
        co_return;
    }
    if (auto* message = std::get_if<MessageEvent>(&routed.value)) {
        if (message->chatId != m_config.chatId)
            co_return;
        auto handling = handleMessageEvent(std::move(routed.event), std::move(message->value));
        co_await std::move(handling);
        co_return;
    }
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    const std::optional<QString> myId = me ? std::optional<QString>(me->id) : std::nullopt;
    if (const auto* chat = std::get_if<ChatEvent>(&routed.value)) {
        // Only the other side's reads move the ticks.
        if (chat->kind == ChatEvent::Kind::read && chat->chatId == m_config.chatId
            && (!chat->userId || chat->userId != myId))
            m_reading.scheduleReadStateRefresh();
        co_return;
    }
    if (const auto* typing = std::get_if<TypingEvent>(&routed.value)) {
        if (typing->chatId == m_config.chatId)
            m_presence.applyTyping(*typing, myId);
        co_return;
    }
}

QCoro::Task<void> ChatRoomModel::handleMessageEvent(SocketEvent event, MessageEvent::Value value)
{
    if (std::holds_alternative<MessageEvent::Pins>(value)) {
        if (!currentAdmission())
            co_return;
        const std::optional<std::vector<PinnedMessage>> pins = ChatPins::fromEvent(event.data, m_config.chatId, m_deps.now());
        if (!pins)
            co_return;
        applyPins(*pins);
        const JSONValue* list = event.data.find(u"pins");
        if (list && list->array())
            m_deps.api->frame.rewriteRemembered(QStringLiteral("/chats/") + m_config.chatId + QStringLiteral("/pins"), *list,
                                                TaskContext(m_requestSession, CancelToken()));
        co_return;
    }
}

// Told while the list's write of a new message is under way, which the main thread would
// otherwise only wait for: the feed may lay its row out meanwhile.
void ChatRoomModel::tellLiveMessageComing(const SocketEvent& event, const MessageEvent& routed)
{
    const auto* created = std::get_if<MessageEvent::Created>(&routed.value);
    if (!created || !created->message || m_isClosed || !event.originalSession084
        || !(*event.originalSession084 == m_requestSession))
        return;
    const ChatMessage& message = *created->message;
    // Only a message coming alone: of a burst the first, and none behind an earlier one
    // whose write is still under way. One's own copy replaces the pending one where it stands.
    if (std::exchange(m_liveMessagesComing, true) || (message.clientId && m_ownerId && message.senderId == *m_ownerId))
        return;
    if (!m_messages.empty() && ShownMessages::before(m_messages.back(), message))
        Q_EMIT liveMessageComing(message);
}

// What the list's write of a burst committed, in the turn its rows took it: each change of
// this chat is shown in place, and the new messages shown are told of once, after the last.
void ChatRoomModel::takeLiveChanges(const ChatLiveChanges& committed)
{
    if (committed.stage == ChatLiveChanges::Stage::ahead) {
        showAhead(committed);
        return;
    }
    m_liveMessagesComing = false;
    if (committed.stage == ChatLiveChanges::Stage::withdrawn || m_isClosed || committed.generation != m_storeGeneration
        || !isCurrentSession()) {
        withdrawAhead(committed);
        return;
    }
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    const std::optional<QString> myId = me ? std::optional<QString>(me->id) : std::nullopt;
    QPointer<ChatRoomModel> self(this);
    // A window save of this chat handed to the lane before the write, still waiting there,
    // would land over it with the older copies (and take a new row away): the window as
    // it now shows goes behind it.
    const bool staleSaveWaits = m_persistQueue->rewriteWaiting();
    bool taken = false;
    QStringList deleted;
    m_takingLiveChanges = true;
    for (const ChatLiveChange& change : committed.changes) {
        // What a message shows may end the chat.
        if (!self || m_isClosed)
            break;
        if (change.chatId != m_config.chatId)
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
            if (m_shownAhead.remove(change.messageId) && hasRecentMessage(change.messageId)) {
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
    if (std::exchange(m_liveInsertsUntold, false) && !m_isClosed)
        publishLiveInserts();
    if (self && taken && staleSaveWaits && !m_isClosed)
        persistWindow(std::move(deleted));
}

// Someone else's new message, told before its write lands: shown only where it goes at
// the end of the shown ones, once; the window's rules decide anything else at the commit.
void ChatRoomModel::showAhead(const ChatLiveChanges& told)
{
    if (m_isClosed || !isCurrentSession())
        return;
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    const std::optional<QString> myId = me ? std::optional<QString>(me->id) : std::nullopt;
    for (const ChatLiveChange& change : told.changes) {
        if (change.chatId != m_config.chatId || change.kind != ChatLiveChange::Kind::created || !change.message
            || (m_ownerId && change.message->senderId == *m_ownerId) || m_deletedLiveIds.contains(change.messageId)
            || hasRecentMessage(change.messageId))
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
void ChatRoomModel::withdrawAhead(const ChatLiveChanges& told)
{
    bool withdrawn = false;
    for (const ChatLiveChange& change : told.changes) {
        if (change.chatId != m_config.chatId || !m_shownAhead.remove(change.messageId))
            continue;
        withdrawn = true;
        if (const std::optional<qsizetype> index = indexOfMessage(change.messageId)) {
            std::vector<ChatMessage> next = m_messages.copy();
            next.erase(next.begin() + std::ptrdiff_t(*index));
            publish(next);
        }
    }
    if (withdrawn && !m_isClosed && isCurrentSession())
        trackOwn(&ChatRoomModel::reloadFromStore);
}

void ChatRoomModel::showLiveDeletion(const QString& id)
{
    markDeletedLive({id});
    if (const std::optional<qsizetype> index = indexOfMessage(id)) {
        std::vector<ChatMessage> next = m_messages.copy();
        next.erase(next.begin() + std::ptrdiff_t(*index));
        publish(next);
    }
    if (m_selected.remove(id))
        Q_EMIT selectedChanged();
    removePin(id);
}

void ChatRoomModel::showLiveChange(const ChatMessage& message)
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
void ChatRoomModel::showLiveMessage(ChatMessage message, const std::optional<QString>& myId)
{
    const bool firstLive = markLive(message.id);
    if (m_ownerId && message.senderId == *m_ownerId && message.clientId) {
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
    if (!firstLive && hasRecentMessage(message.id))
        return;
    // Made before the message is moved into the shown list, told after it shows.
    std::optional<ChatRoomEffect> sound;
    if (ChatSoundGate::announcesIncoming(message, myId))
        sound = ChatRoomEffect{ChatRoomEffect::IncomingSound{message.id, message.chatId, message.createdAt}};
    // Newer than every shown message, it cannot be one of them.
    if (!appendNewest(message, myId)) {
        if (hasRecentMessage(message.id)) {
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
