#pragma once
// The one reader of the socket's events: each event is read once into the value of its
// family (a live message decoded once) and handed to the subscribers of that family, in
// arrival order, on the main thread. The chat list, an open chat and the media download
// all take the same decoded message from here. The frames a source hands over unread are
// read on the router's worker and handed on in bursts; an event that comes while frames
// before it are being read waits for them, so nothing overtakes what came before it.

#include "Realtime/RealtimePorts.h"
#include "SocketRouting/RoutedEvent.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace qelt {

class SerialQueue;

class SocketEventRouter final : public QObject {
    Q_OBJECT
public:
    template<typename Value>
    using Handler = std::function<void(const SocketEvent& event, const Value& value)>;

    // Subscribes to the source once; the source must outlive the router.
    explicit SocketEventRouter(SocketEventSource& source, LiveMessageDecoder decode = {}, QObject* parent = nullptr);
    ~SocketEventRouter() override;

    // Each handler runs for every later event of its family until the connection is
    // disconnected or the context object is destroyed.
    QMetaObject::Connection subscribeConnection(QObject* context, Handler<ConnectionEvent> handler);
    QMetaObject::Connection subscribeMessages(QObject* context, Handler<MessageEvent> handler);
    // Told before the other message handlers, in the order these subscribed: for a handler
    // whose work goes on on another thread (the write, a coming row's layout), which the
    // rest of the event's handling on this thread would only hold up.
    QMetaObject::Connection subscribeMessagesEarly(QObject* context, Handler<MessageEvent> handler);
    // Told once every early handler has had the message, before the other handlers: for one
    // that starts work on another thread but must come after the early ones.
    QMetaObject::Connection subscribeMessagesAfterEarly(QObject* context, Handler<MessageEvent> handler);
    QMetaObject::Connection subscribeChats(QObject* context, Handler<ChatEvent> handler);
    QMetaObject::Connection subscribeTyping(QObject* context, Handler<TypingEvent> handler);
    QMetaObject::Connection subscribePresence(QObject* context, Handler<PresenceEvent> handler);
    QMetaObject::Connection subscribeCalls(QObject* context, Handler<CallEvent> handler);
    QMetaObject::Connection subscribeThemes(QObject* context, Handler<ThemeUpdateEvent> handler);
    QMetaObject::Connection subscribeSettings(QObject* context, Handler<SettingsEvent> handler);
    QMetaObject::Connection subscribeFeed(QObject* context, Handler<FeedEvent> handler);
    QMetaObject::Connection subscribeCommunity(QObject* context, Handler<CommunityEvent> handler);
    QMetaObject::Connection subscribeOther(QObject* context, Handler<OtherEvent> handler);
    // The call layer's stream: the call family and the link's connection and loss (as the
    // call kinds `connected` and `disconnected`), each handed on after the subscribers of its
    // own family, so that the stores have seen an event before the calls act on it. Each
    // handler runs until its context object is destroyed. Every event of a call passes here:
    // the handlers are called directly, in the order they subscribed, from the main thread
    // (where the router and the contexts live); one subscribed during an event waits for the next.
    void subscribeCallSignalling(QObject* context, Handler<CallEvent> handler);

    // Each handler runs as a lone frame that names a message event begins to be read here,
    // before the frame is read or anyone hears of it (it may still not read): a store that
    // writes messages can ready its worker meanwhile. Runs until the context is destroyed.
    void subscribeMessageFrames(QObject* context, std::function<void()> handler);

    // The families of the stores below the router, as their ports: each (re)connection of
    // the link, and each "settings:updated" body. They refer to the router.
    RoutedEvents connectedEvents();
    RoutedEvents settingsEvents();

    // Whether frames handed over are still being read, or events wait behind them.
    bool isReading() const { return !m_waiting.empty(); }

    // Reads one event and hands it on as if the source had delivered it: at once, unless
    // frames that came before it are still being read.
    void route(const SocketEvent& event);

Q_SIGNALS:
    // The call family as a signal too, for a listener that connects to it (or relays it)
    // by itself; the other families reach only their subscribers.
    void calls(const qelt::SocketEvent& event, const qelt::CallEvent& value);
    // Never emitted: each subscription's connection, which its context's end or a
    // disconnect ends.
    void subscriptionHeld(QPrivateSignal);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    struct Reader;
    struct Read {
        SocketEvent event;
        RoutedEvent::Value value;
    };
    // What the worker hands back: the frames' readings, in their order; none for a frame
    // that does not read.
    using Burst = std::vector<std::optional<Read>>;
    // The most frames one hand-off holds: the chat list's burst of messages to write, so
    // that the list writes one burst while the router reads the next.
    static constexpr size_t handOffLimit = 256;
    // In arrival order: an event that waits for the frames before it, or (no event) a run
    // of frames whose readings come back from the worker in their turn.
    struct Waiting {
        std::optional<SocketEvent> event;
        size_t frames = 0;
    };

    // When a subscriber is told, before or after the others.
    enum class Turn : quint8 { early, afterEarly, rest };
    // The subscribers of one family, called in the order they subscribed (the early ones
    // first): a direct call each, with the family's value as the worker read it.
    template<typename Value>
    struct Subscriber {
        QMetaObject::Connection held;
        Handler<Value> handler;
        Turn turn = Turn::rest;
    };
    template<typename Value>
    using Subscribers = std::deque<Subscriber<Value>>;
    template<typename Value>
    QMetaObject::Connection subscribe(QObject* context, Handler<Value> handler, Turn turn = Turn::rest);
    template<typename Value>
    void handTo(const SocketEvent& event, const Value& value);

    void takeFrame(const SocketFrame& frame);
    void takeBurst(Burst burst);
    // Hands on what waits at the front, as far as its readings have come back.
    void handOnWaiting();
    void deliver(const SocketEvent& event);
    void deliver(const SocketEvent& event, const RoutedEvent::Value& value);

    struct CallSubscriber {
        QPointer<QObject> context;
        Handler<CallEvent> handler;
    };
    void callSignalling(const SocketEvent& event, const CallEvent& value);

    struct FrameSubscriber {
        QPointer<QObject> context;
        std::function<void()> handler;
    };
    std::vector<FrameSubscriber> m_messageFrameSubscribers;

    LiveMessageDecoder m_decode;
    // A deque: subscribing during an event moves none of the handlers running.
    std::deque<CallSubscriber> m_callSubscribers;
    std::tuple<Subscribers<ConnectionEvent>, Subscribers<MessageEvent>, Subscribers<ChatEvent>,
               Subscribers<TypingEvent>, Subscribers<PresenceEvent>, Subscribers<ThemeUpdateEvent>,
               Subscribers<SettingsEvent>, Subscribers<FeedEvent>, Subscribers<CommunityEvent>,
               Subscribers<OtherEvent>>
        m_subscribers;
    // Nested routes under way: subscribers of a destroyed context are dropped only outside them.
    int m_dispatching = 0;
    // Set once anything connects to calls(): most processes leave the call family to the
    // call layer's stream, and an emission that reaches nobody still costs its dispatch.
    // Atomic: a connection may be made from another thread.
    std::atomic<bool> m_callsConnected = false;
    std::deque<Waiting> m_waiting;
    // A frame of this turn of the event loop was read at once: the rest go to the worker.
    bool m_turnTaken = false;
    // The bursts back from the worker, the front one handed on from m_readAt.
    std::deque<Burst> m_read;
    size_t m_readAt = 0;
    // Hand-ons under way (a handler may spin the event loop): the bursts handed on stay
    // whole until the outermost ends, since a handler may still hold their events.
    int m_handingOn = 0;
    // What was handed on, let go on the worker.
    std::vector<Burst> m_spent;
    SocketEventSource& m_sourcePort;
    std::shared_ptr<Reader> m_reader;
    std::unique_ptr<SerialQueue> m_worker;
    QMetaObject::Connection m_source;
    QMetaObject::Connection m_frames;
};

} // namespace qelt
