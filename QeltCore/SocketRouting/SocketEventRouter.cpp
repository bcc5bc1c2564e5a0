#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QMetaMethod>

namespace qelt {

SocketEventRouter::SocketEventRouter(SocketEventSource& source, LiveMessageDecoder decode, QObject* parent)
    : QObject(parent)
    , m_decode(std::move(decode))
{
    m_source = source.subscribeEvents(this, [this](const SocketEvent& event) { route(event); });
}

SocketEventRouter::~SocketEventRouter() { QObject::disconnect(m_source); }

void SocketEventRouter::route(const SocketEvent& event)
{
    const auto emitCall = [this](const SocketEvent& from, const CallEvent& call) {
        if (m_callsConnected.load(std::memory_order_relaxed))
            Q_EMIT calls(from, call);
        callSignalling(from, call);
    };
    // A call's traffic is most of the events in a call: its family is read in place, without a
    // routed copy of the event (none of its names is one of the link's own), and its steady
    // kinds straight from the frame they came in, when they did, with no value made of it.
    if (const JSONFrameValue frame = event.data.frame(); frame.present()) {
        if (const std::optional<CallEvent> call = CallEvent::fromNameAndFrame(event.name, frame)) {
            emitCall(event, *call);
            return;
        }
    }
    if (const std::optional<CallEvent> call = CallEvent::fromNameAndData(event.name, event.data)) {
        emitCall(event, *call);
        return;
    }
    // Read in place as well: the handlers get the event as it was delivered, not a copy.
    const RoutedEvent::Value routed = RoutedEvent::readOther(event, m_decode);
    std::visit(
        [this, &event, &emitCall](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, ConnectionEvent>)
                Q_EMIT connection(event, value);
            else if constexpr (std::is_same_v<Value, MessageEvent>)
                Q_EMIT messages(event, value);
            else if constexpr (std::is_same_v<Value, ChatEvent>)
                Q_EMIT chats(event, value);
            else if constexpr (std::is_same_v<Value, TypingEvent>)
                Q_EMIT typing(event, value);
            else if constexpr (std::is_same_v<Value, PresenceEvent>)
                Q_EMIT presence(event, value);
            else if constexpr (std::is_same_v<Value, CallEvent>)
                emitCall(event, value);
            else if constexpr (std::is_same_v<Value, ThemeUpdateEvent>)
                Q_EMIT themes(event, value);
            else if constexpr (std::is_same_v<Value, SettingsEvent>)
                Q_EMIT settings(event, value);
            else if constexpr (std::is_same_v<Value, FeedEvent>)
                Q_EMIT feed(event, value);
            else if constexpr (std::is_same_v<Value, CommunityEvent>)
                Q_EMIT community(event, value);
            else
                Q_EMIT other(event, value);
        },
        routed);
    if (const auto* link = std::get_if<ConnectionEvent>(&routed)) {
        if (link->kind == ConnectionEvent::Kind::connected)
            callSignalling(event, CallEvent{CallEvent::Kind::connected, std::nullopt, false, {}});
        else if (link->kind == ConnectionEvent::Kind::disconnected)
            callSignalling(event, CallEvent{CallEvent::Kind::disconnected, std::nullopt, false, {}});
    }
}

void SocketEventRouter::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&SocketEventRouter::calls))
        m_callsConnected.store(true, std::memory_order_relaxed);
}

QMetaObject::Connection SocketEventRouter::subscribeConnection(QObject* context, Handler<ConnectionEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::connection, context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeMessages(QObject* context, Handler<MessageEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::messages, context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeChats(QObject* context, Handler<ChatEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::chats, context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeTyping(QObject* context, Handler<TypingEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::typing, context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribePresence(QObject* context, Handler<PresenceEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::presence, context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeCalls(QObject* context, Handler<CallEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::calls, context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeThemes(QObject* context, Handler<ThemeUpdateEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::themes, context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeSettings(QObject* context, Handler<SettingsEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::settings, context, std::move(handler));
}

RoutedEvents SocketEventRouter::connectedEvents()
{
    return [this](QObject* context, std::function<void(const JSONValue&)> handler) {
        subscribeConnection(context, [handler = std::move(handler)](const SocketEvent& event, const ConnectionEvent& c) {
            if (c.kind == ConnectionEvent::Kind::connected)
                handler(event.data);
        });
    };
}

RoutedEvents SocketEventRouter::settingsEvents()
{
    return [this](QObject* context, std::function<void(const JSONValue&)> handler) {
        subscribeSettings(context, [handler = std::move(handler)](const SocketEvent& event, const SettingsEvent&) {
            handler(event.data);
        });
    };
}

void SocketEventRouter::subscribeCallSignalling(QObject* context, Handler<CallEvent> handler)
{
    if (!m_dispatching)
        std::erase_if(m_callSubscribers, [](const CallSubscriber& s) { return !s.context; });
    m_callSubscribers.push_back({context, std::move(handler)});
}

void SocketEventRouter::callSignalling(const SocketEvent& event, const CallEvent& value)
{
    // By index and up to the count at the start: a handler may subscribe another one.
    const std::size_t count = m_callSubscribers.size();
    ++m_dispatching;
    for (std::size_t i = 0; i < count; ++i) {
        if (!m_callSubscribers[i].context)
            continue;
        m_callSubscribers[i].handler(event, value);
    }
    --m_dispatching;
}

QMetaObject::Connection SocketEventRouter::subscribeFeed(QObject* context, Handler<FeedEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::feed, context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeCommunity(QObject* context, Handler<CommunityEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::community, context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeOther(QObject* context, Handler<OtherEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::other, context, std::move(handler));
}

} // namespace qelt
