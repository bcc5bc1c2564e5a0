#include "ChatRoom/ChatRoomModel.h"
#include "ChatStore/ChatConfirmedChanges.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatPendingRows.h"
#include "ChatStore/ChatReadStateRows.h"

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
    // The one read state of the chat is the stored one: whoever learns the other side got
    // further (the list's load, this room's own read-state request) advances it there.
    m_readStateObservation = m_deps.store->readStates().observeReadStates(
        [self, chatId = m_config.chatId](const QHash<QString, ChatReadState>& states) {
            const auto state = states.constFind(chatId);
            if (self && !self->m_isClosed && state != states.cend())
                self->setPeerReadState(ChatReadState{self->m_peerDeliveredAt, self->m_peerReadAt}.advanced(*state));
        });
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
        // Only this chat's messages and typing concern it: the others are not copied.
        events->subscribeMessages(this,
                                  [self, deliver](const SocketEvent& event, const MessageEvent& message) {
                                      if (self && message.chatId == self->m_config.chatId
                                          && !self->awaitListWrite(event, message))
                                          deliver(event, message);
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
        auto retrying = retryPending(false);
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
    updateReplySourceDemand({}, false, false);
    stopHeaderTasks();
    m_isClosed = true;
    ++m_highlightSerial;
    m_typingSerials.clear();
    setLoadingLatest(false);
    // A page still on its way may no longer end the older-history spinner.
    setLoadingOlder(false);
    if (m_opened && m_deps.registry)
        m_deps.registry->close(m_config.chatId);
    m_windowObservation.reset();
    m_readStateObservation.reset();
    for (const QMetaObject::Connection& connection : m_socketConnections)
        QObject::disconnect(connection);
    m_socketConnections.clear();
    for (const QMetaObject::Connection& connection : m_feedConnections)
        QObject::disconnect(connection);
    m_feedConnections.clear();
    m_historyBeforePush.reset();
    setLoadingPushTarget(false);
}

void ChatRoomModel::setTypers(std::vector<ChatTyper> typers)
{
    if (typers == m_typers)
        return;
    m_typers = std::move(typers);
    Q_EMIT typersChanged();
}

QCoro::Task<std::optional<SocketProjectionResult1851>> ChatRoomModel::projectLive(SocketProjection1851 projection)
{
    QPointer<ChatRoomModel> self(this);
    std::optional<SocketProjectionResult1851> result;
    // Through the lane, behind every window save handed in before the event: an older
    // save can then never overwrite what the server just confirmed.
    ChatStore* store = m_deps.store;
    auto write = [store, projection = std::move(projection), chatId = m_config.chatId, generation = m_storeGeneration,
                  owner = m_ownerId, authority = authCapture()]() mutable {
        return ChatPersistQueue::awaitHere(
            store->confirmed().storeServerMessage(std::move(projection), chatId, generation, owner, authority));
    };
    try {
        auto storing = m_persistQueue->perform(std::move(write));
        result = co_await std::move(storing);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    auto confirming = confirmSession();
    if (!co_await std::move(confirming) || !self || m_isClosed)
        co_return std::nullopt;
    co_return result;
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
            m_readAttempt.reset();
            ChatStageTiming{ChatStageTiming::Stage::socketConnected, 0, 0}.log();
            catchUp();
        }
        co_return;
    }
    if (std::holds_alternative<PresenceEvent>(routed.value)) {
        applyPresence(event.data);
        co_return;
    }
    // Every other event names its chat; only this chat's count.
    if (const auto* call = std::get_if<CallEvent>(&routed.value)) {
        if (call->chatId == m_config.chatId)
            applyCall(*call);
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
            scheduleReadStateRefresh();
        co_return;
    }
    if (const auto* typing = std::get_if<TypingEvent>(&routed.value)) {
        if (typing->chatId == m_config.chatId)
            applyTyping(*typing, myId);
        co_return;
    }
}

QCoro::Task<void> ChatRoomModel::handleMessageEvent(SocketEvent event, MessageEvent::Value value)
{
    QPointer<ChatRoomModel> self(this);
    if (auto* created = std::get_if<MessageEvent::Created>(&value)) {
        if (!created->message)
            co_return;
        auto storing = storeLiveMessage(*created->message);
        co_await std::move(storing);
        co_return;
    }
    if (const auto* deleted = std::get_if<MessageEvent::Deleted>(&value)) {
        const std::optional<QString> id = deleted->id;
        if (!id)
            co_return;
        auto projecting = projectLive(SocketProjection1851::deleted(*id));
        const auto result = co_await std::move(projecting);
        if (!self || !result || result->kind != SocketProjectionResult1851::Kind::deleted)
            co_return;
        markDeletedLive({*id});
        std::vector<ChatMessage> next;
        for (const ChatMessage& m : m_messages) {
            if (m.id != *id)
                next.push_back(m);
        }
        publish(next);
        if (m_selected.remove(*id))
            Q_EMIT selectedChanged();
        removePin(*id);
        co_return;
    }
    if (const auto* edited = std::get_if<MessageEvent::Edited>(&value)) {
        const MessageEvent::Decoded parsed = edited->message;
        if (!parsed || !hasMessage(parsed->id))
            co_return;
        auto projecting = projectLive(SocketProjection1851::edit(parsed));
        const auto result = co_await std::move(projecting);
        if (!self || !result || result->kind != SocketProjectionResult1851::Kind::message)
            co_return;
        const auto index = indexOfMessage(parsed->id);
        if (!index)
            co_return;
        markLive(parsed->id);
        std::vector<ChatMessage> next = m_messages.copy();
        next[size_t(*index)] = result->message;
        publish(next);
        co_return;
    }
    if (const auto* reaction = std::get_if<MessageEvent::Reaction>(&value)) {
        const std::optional<QString> id = reaction->id;
        const std::optional<qsizetype> index = id ? indexOfMessage(*id) : std::nullopt;
        if (!index)
            co_return;
        QHash<QString, QStringList> reactions;
        for (const auto& [emoji, users] : reaction->reactions)
            reactions.insert(emoji, users);
        auto projecting = projectLive(SocketProjection1851::reactionsChanged(m_messages[size_t(*index)], reactions));
        const auto result = co_await std::move(projecting);
        if (!self || !result || result->kind != SocketProjectionResult1851::Kind::message)
            co_return;
        const auto now = indexOfMessage(*id);
        if (!now)
            co_return;
        markLive(*id);
        std::vector<ChatMessage> next = m_messages.copy();
        next[size_t(*now)] = result->message;
        publish(next);
        co_return;
    }
    if (const auto* listened = std::get_if<MessageEvent::Listened>(&value)) {
        auto applying = applyListened(*listened);
        co_await std::move(applying);
        co_return;
    }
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

// A new message of the chat waits on the list's write of it when the list writes it in
// its burst. Someone else's message answers no pending copy of ours: the list's write is
// then its only one. Only while the lane holds no earlier window save, which could
// otherwise land after it and take the row away (a message this chat writes itself there
// takes none). The messages waiting go in one task, in the order they came: a burst into
// the open chat is hundreds of them, and a task each cost the main thread more than
// taking them.
bool ChatRoomModel::awaitListWrite(const SocketEvent& event, const MessageEvent& routed)
{
    const auto* created = std::get_if<MessageEvent::Created>(&routed.value);
    if (!created || !created->message || !m_deps.chatList || m_isClosed || !isCurrentSession()
        || (event.originalSession084 && !(*event.originalSession084 == m_requestSession)))
        return false;
    const ChatMessage& message = *created->message;
    const bool mayAnswerPending = message.clientId && (!m_ownerId || message.senderId == *m_ownerId);
    if (mayAnswerPending || m_persistQueue->rewriteWaiting())
        return false;
    std::optional<LiveWriteWait> write = m_deps.chatList->liveWrite(m_config.chatId, message.id);
    if (!write)
        return false;
    // Answered already and nothing before it in line: taken at once, as an awaited
    // write already answered is.
    if (m_listWritesTaken == m_listWrites.size() && write->await_ready()) {
        const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
        takeListWrite(message, write->await_resume(), me ? std::optional<QString>(me->id) : std::nullopt, true);
        return true;
    }
    const bool alone = m_listWritesTaken == m_listWrites.size();
    // Shared with the router until it is taken, then copied once into the shown list.
    m_listWrites.emplace_back(created->message, std::move(*write));
    m_listWritePrints.push_back(idFingerprint(message.id));
    if (!std::exchange(m_takingListWrites, true))
        trackOwn(&ChatRoomModel::takeListWrites);
    // Told while the write is under way, which the main thread would otherwise only wait for.
    if (alone && !m_messages.empty() && ShownMessages::before(m_messages.back(), message))
        Q_EMIT liveMessageComing(message);
    return true;
}

QCoro::Task<void> ChatRoomModel::takeListWrites()
{
    QPointer<ChatRoomModel> self(this);
    std::optional<QString> myId;
    bool current = false;
    bool resumed = true;
    // What a message shows may end the chat: each is taken only while it is still there.
    while (self && m_listWritesTaken < m_listWrites.size()) {
        if (!m_listWrites[m_listWritesTaken].write.await_ready()) {
            LiveWriteWait waiting = m_listWrites[m_listWritesTaken].write;
            co_await waiting;
            if (!self)
                co_return;
            resumed = true;
        }
        if (m_isClosed) {
            m_listWrites.clear();
            m_listWritePrints.clear();
            m_listWritesTaken = 0;
            break;
        }
        // Who the user is and whether the sign-in holds, read once for the messages each
        // answer lets go on: nothing between them awaits.
        if (std::exchange(resumed, false)) {
            const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
            myId = me ? std::optional<QString>(me->id) : std::nullopt;
            current = isCurrentSession();
        }
        ListWrite next = std::move(m_listWrites[m_listWritesTaken]);
        if (++m_listWritesTaken == m_listWrites.size()) {
            m_listWrites.clear();
            m_listWritePrints.clear();
            m_listWritesTaken = 0;
        }
        takeListWrite(*next.message, next.write.await_resume(), myId, current);
    }
    if (!self)
        co_return;
    m_takingListWrites = false;
    // A window change read after these messages' writes waited for them.
    if (m_observedWindow && !m_isClosed)
        trackOwn(&ChatRoomModel::reloadObserved);
}

void ChatRoomModel::takeListWrite(ChatMessage message, LiveMessageWrite written, const std::optional<QString>& myId,
                                  bool current)
{
    // The list's write was under this generation, and no wipe was asked for before its
    // answer: the sign-in still held when the row landed.
    if (written.stored && written.generation == m_storeGeneration && current) {
        showLiveMessage(std::move(message), myId);
        return;
    }
    trackOwn(&ChatRoomModel::storeLiveMessage, std::move(message));
}

QCoro::Task<void> ChatRoomModel::storeLiveMessage(ChatMessage message)
{
    QPointer<ChatRoomModel> self(this);
    if (m_isClosed)
        co_return;
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    const std::optional<QString> myId = me ? std::optional<QString>(me->id) : std::nullopt;
    std::optional<ChatMessage> local;
    if (message.clientId) {
        for (const ChatMessage& m : m_messages) {
            if (m.isLocal() && m.id == *message.clientId && m.senderId == message.senderId) {
                local = m;
                break;
            }
        }
        if (!local) {
            auto reading = m_deps.store->pendingRows().pendingMessages(m_config.chatId);
            const std::vector<ChatMessage> pending = co_await std::move(reading);
            if (!self)
                co_return;
            for (const ChatMessage& m : pending) {
                if (m.isLocal() && m.id == *message.clientId && m.senderId == message.senderId) {
                    local = m;
                    break;
                }
            }
        }
    }
    if (local) {
        message = message.preservingReply(*local);
        bool reconciled = false;
        ChatStore* store = m_deps.store;
        auto reconcile = [store, message, local = *local, generation = m_storeGeneration,
                          authority = authCapture()]() {
            return ChatPersistQueue::awaitHere(
                store->pendingRows().reconcile(message, local, generation, authority));
        };
        try {
            auto reconciling = m_persistQueue->perform(std::move(reconcile));
            reconciled = co_await std::move(reconciling);
        } catch (const std::exception&) {
            reconciled = false;
        }
        if (!self || !reconciled)
            co_return;
        auto confirming = confirmSession();
        if (!co_await std::move(confirming) || !self || m_isClosed)
            co_return;
        m_acceptedCopies.insert(local->id, message);
    } else {
        auto projecting = projectLive(SocketProjection1851::incoming(message));
        const auto result = co_await std::move(projecting);
        if (!self || !result || result->kind != SocketProjectionResult1851::Kind::message)
            co_return;
    }
    showLiveMessage(std::move(message), myId);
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
    attemptRead();
}

void ChatRoomModel::applyTyping(const TypingEvent& typing, const std::optional<QString>& myId)
{
    QPointer<ChatRoomModel> self(this);
    const QString userId = typing.userId.value_or(QString());
    if (userId.isEmpty() || userId == myId)
        return;
    const ChatTyper typer = ChatTyper::make(userId, typing.name.value_or(QString()));
    std::vector<ChatTyper> next;
    for (const ChatTyper& t : m_typers) {
        if (t.id != typer.id)
            next.push_back(t);
    }
    const quint64 serial = ++m_typingSerials[typer.id];
    if (typing.typing == true) {
        next.push_back(typer);
        setTypers(std::move(next));
        // Dropped when no further typing event comes in time.
        const auto clearing = [](QPointer<ChatRoomModel> self, QString id, quint64 serial, Sleep sleep,
                                 double seconds) -> QCoro::Task<void> {
            auto waiting = sleep(seconds);
            co_await std::move(waiting);
            if (!self || self->m_isClosed || self->m_typingSerials.value(id) != serial)
                co_return;
            std::vector<ChatTyper> left;
            for (const ChatTyper& t : self->m_typers) {
                if (t.id != id)
                    left.push_back(t);
            }
            self->setTypers(std::move(left));
        };
        clearing(self, typer.id, serial, m_sleep, m_deps.timing.typingClear);
    } else {
        setTypers(std::move(next));
    }
}

} // namespace qelt
