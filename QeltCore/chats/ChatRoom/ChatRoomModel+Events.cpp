// The room's subscriptions: the open chat's socket events, the chat list's live changes
// and the outbox's drain requests, from open() until close().

#include "ChatRoom/ChatRoomModel.h"

#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatCompanions/OpenChatRegistry.h"
#include "ChatsApi/ChatsAPI.h"
#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

namespace {

// A member read only as the text it is: a number or a Boolean there counts as absent,
// so a chat named by a number is no chat of ours.
std::optional<QString> textMember(const JSONValue& data, QStringView key)
{
    const JSONValue* value = data.find(key);
    return value && value->kind() == JSONValue::Kind::String ? value->stringValue() : std::nullopt;
}

} // namespace

void ChatRoomModel::open()
{
    if (m_opened)
        return;
    m_opened = true;
    if (m_deps.registry)
        m_deps.registry->open(m_config.chatId);
    QPointer<ChatRoomModel> self(this);
    m_window.observe();
    m_reading.observe();
    m_window.connectListFeed();
    if (m_deps.registry) {
        m_feedConnections.push_back(
            QObject::connect(m_deps.registry, &OpenChatRegistry::drainRequests, this, [self](const QString& chatId) {
                if (!self || chatId != self->m_config.chatId)
                    return;
                self->m_sending.requestDrain();
            }));
    }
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
        // pins are the chat's own. Early, right behind the list's write: the coming row's
        // layout on the view's worker is then done by the time the write is answered.
        events->subscribeMessagesEarly(this,
                                  [self, deliver](const SocketEvent& event, const MessageEvent& message) {
                                      if (!self || message.chatId != self->m_config.chatId)
                                          return;
                                      if (std::holds_alternative<MessageEvent::Pins>(message.value))
                                          deliver(event, message);
                                      else
                                          self->m_window.tellLiveMessageComing(event, message);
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
                    self->m_window.takeLiveChanges(committed);
            }));
    events->subscribeMessageFrames(this, [self] {
        if (self && !self->m_isClosed)
            Q_EMIT self->messageFrameComing();
    });
}

void ChatRoomModel::comingRowReady(const QString& messageId)
{
    // The list knows whether that message's write is still under way, and shows it then.
    if (m_opened && !m_isClosed && m_deps.chatList)
        m_deps.chatList->showComingAhead(messageId);
}

void ChatRoomModel::close()
{
    if (m_isClosed)
        return;
    m_media.close();
    resetHeader121();
    m_isClosed = true;
    m_presence.close();
    m_window.close();
    if (m_opened && m_deps.registry) {
        if (sendHolds() > 0)
            m_registryKept = true;
        else
            m_deps.registry->close(m_config.chatId);
    }
    m_reading.stop();
    for (const QMetaObject::Connection& connection : m_socketConnections)
        QObject::disconnect(connection);
    m_socketConnections.clear();
    for (const QMetaObject::Connection& connection : m_feedConnections)
        QObject::disconnect(connection);
    m_feedConnections.clear();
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
            catchUp(CatchUpOrder::pinsFirst);
        }
        co_return;
    }
    if (std::holds_alternative<PresenceEvent>(routed.value)) {
        m_presence.applyPresence(event.data);
        co_return;
    }
    // Every other event names its chat as text; only this chat's count.
    if (textMember(event.data, u"chatId") != m_config.chatId)
        co_return;
    if (const auto* call = std::get_if<CallEvent>(&routed.value)) {
        m_presence.applyCall(*call);
        co_return;
    }
    // An event no connection's sign-in carries counts only while nobody is signed in.
    const bool eventCurrent = event.originalSession084
                              || (!m_requestSession.scope.user && !m_deps.api->frame.api().cache().scope().user);
    if (auto* message = std::get_if<MessageEvent>(&routed.value)) {
        if (message->chatId != m_config.chatId || !eventCurrent)
            co_return;
        auto handling = handleMessageEvent(std::move(routed.event), std::move(message->value));
        co_await std::move(handling);
        co_return;
    }
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    const std::optional<QString> myId = me ? std::optional<QString>(me->id) : std::nullopt;
    if (const auto* chat = std::get_if<ChatEvent>(&routed.value)) {
        // Only a read that names another reader moves the ticks.
        const std::optional<QString> reader = textMember(event.data, u"userId");
        if (chat->kind == ChatEvent::Kind::read && eventCurrent && reader && reader != myId)
            m_reading.scheduleReadStateRefresh();
        co_return;
    }
    if (const auto* typing = std::get_if<TypingEvent>(&routed.value)) {
        TypingEvent named = *typing;
        named.userId = textMember(event.data, u"userId");
        named.name = textMember(event.data, u"name");
        m_presence.applyTyping(named, myId);
        co_return;
    }
}

QCoro::Task<void> ChatRoomModel::handleMessageEvent(SocketEvent event, MessageEvent::Value value)
{
    if (std::holds_alternative<MessageEvent::Pins>(value)) {
        if (!headerAdmission121())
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

} // namespace qelt
