#include "SocketRouting/SocketEventRouter.h"

#include "Realtime/SocketIOCodec.h"
#include "Support/SerialQueue.h"
#include "Values/JSONFrame.h"
#include "Values/ValidUTF8.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaMethod>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace qelt {

Q_LOGGING_CATEGORY(lcRouter, "ru.soluvan.qelt.socket.router")

// The frames waiting to be read, shared with the worker's job.
struct SocketEventRouter::Reader {
    explicit Reader(LiveMessageDecoder d) : decode(std::move(d)) {}

    const LiveMessageDecoder decode;
    std::mutex mutex;
    std::vector<SocketFrame> inbox; // under the mutex
    bool reading = false;           // under the mutex: a job of the worker takes the inbox
    // The main thread's: the frames of this turn not yet handed to the worker, and whether
    // their hand-over at the end of the turn is asked for.
    std::vector<SocketFrame> gathered;
    bool handOverAsked = false;

    // Hands the gathered frames to the worker, waking it when it is not reading.
    void handOver(SocketEventRouter* router);
    JSONFrame parser;               // the worker's
    JSONFrame parserHere;           // the main thread's, for a frame read at once

    // The event of one frame and its value, read as the client and route() read it in place.
    std::optional<Read> read(const SocketFrame& frame) { return read(frame, parser); }
    std::optional<Read> read(const SocketFrame& frame, JSONFrame& parser)
    {
        const QByteArrayView packet(frame.packet);
        if (const auto plain = SocketIOPlainEvent::read(parser, packet)) {
            Read read{SocketEvent{ValidUTF8::toString(plain->name),
                                  plain->argument.present() ? plain->argument.value() : JSONValue(),
                                  frame.originalSession084},
                      OtherEvent{}};
            read.value = RoutedEvent::valueOf(read.event, plain->argument, decode);
            return read;
        }
        // What the frame does not read as the decoder would goes the decoder's way, which
        // mends or refuses it, as the client takes such a packet.
        auto decoded = SocketIOPlainEvent::decoded(packet);
        if (const auto* error = std::get_if<SocketIOCodecError>(&decoded)) {
            qCWarning(lcRouter) << "dropped a packet:" << error->reason;
            return std::nullopt;
        }
        auto* event = std::get_if<SocketIOPlainEvent::Decoded>(&decoded);
        if (!event)
            return std::nullopt;
        Read read{SocketEvent{std::move(event->name), std::move(event->argument), frame.originalSession084},
                  OtherEvent{}};
        read.value = RoutedEvent::valueOf(read.event, {}, decode);
        return read;
    }
};

SocketEventRouter::SocketEventRouter(SocketEventSource& source, LiveMessageDecoder decode, QObject* parent)
    : QObject(parent)
    , m_decode(decode)
    , m_sourcePort(source)
    , m_reader(std::make_shared<Reader>(std::move(decode)))
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.socket-read")))
{
    const auto routing = [this](const SocketEvent& event) { route(event); };
    if (auto both = source.subscribeFrames(this, [this](const SocketFrame& frame) { takeFrame(frame); }, routing)) {
        m_frames = both->first;
        m_source = both->second;
    } else {
        m_source = source.subscribeEvents(this, routing);
    }
}

SocketEventRouter::~SocketEventRouter()
{
    QObject::disconnect(m_source);
    QObject::disconnect(m_frames);
    // Its last job hands its burst to this object, which is still whole.
    m_worker.reset();
}

void SocketEventRouter::route(const SocketEvent& event)
{
    if (!m_waiting.empty()) {
        m_waiting.push_back(Waiting{event, 0});
        return;
    }
    deliver(event);
}

void SocketEventRouter::takeFrame(const SocketFrame& frame)
{
    // The first frame of a turn of the event loop, with nothing before it still being read,
    // is read here at once: a frame that comes alone would only wait for the worker's hop
    // and the hop back. The frames after it in the same turn (one read of the socket) are
    // a burst, read on the worker while what came before is handed on. A typing mark read
    // at once leaves the turn to the frame behind it: a sender's stop of typing comes in the
    // same read as the message they sent.
    if (m_waiting.empty() && !m_turnTaken) {
        // Told first, by the name's plain spelling alone: a name spelt otherwise goes untold.
        if (!m_messageFrameSubscribers.empty() && frame.packet.startsWith("2[\"message:")) {
            // The workers they wake after the first (the database's) are woken through it:
            // the frame's read here waits for one wake instead of each.
            const SerialQueue::WakeRelay relay;
            const std::size_t count = m_messageFrameSubscribers.size();
            for (std::size_t i = 0; i < count; ++i)
                if (m_messageFrameSubscribers[i].context)
                    m_messageFrameSubscribers[i].handler();
        }
        if (!frame.packet.startsWith("2[\"chat:typing\"")) {
            m_turnTaken = true;
            QMetaObject::invokeMethod(this, [this] { m_turnTaken = false; }, Qt::QueuedConnection);
        }
        if (std::optional<Read> read = m_reader->read(frame, m_reader->parserHere))
            deliver(read->event, read->value);
        return;
    }
    if (m_waiting.empty() || m_waiting.back().event)
        m_waiting.emplace_back();
    ++m_waiting.back().frames;
    // The worker is handed the turn's frames at its end, or a hand-off's worth at once
    // while more come: one wake of the worker per hand-off instead of one whenever it
    // had read everything handed to it before.
    m_reader->gathered.push_back(frame);
    if (m_reader->gathered.size() >= handOffLimit) {
        m_reader->handOver(this);
        return;
    }
    if (!std::exchange(m_reader->handOverAsked, true))
        QMetaObject::invokeMethod(this, [this] { m_reader->handOver(this); }, Qt::QueuedConnection);
}

void SocketEventRouter::Reader::handOver(SocketEventRouter* router)
{
    handOverAsked = false;
    if (gathered.empty())
        return;
    bool start = false;
    {
        const std::lock_guard lock(mutex);
        if (inbox.empty())
            std::swap(inbox, gathered);
        else
            std::move(gathered.begin(), gathered.end(), std::back_inserter(inbox));
        start = !std::exchange(reading, true);
    }
    gathered.clear();
    if (!start)
        return;
    // The job reads what has come until nothing more waits, a hand-off per burst of at most
    // handOffLimit frames: the main thread hands on the first burst while the next is read,
    // instead of waiting for the whole pile of a long read. The router outlives the job (its
    // destructor waits for the worker).
    router->m_worker->submit([reader = router->m_reader, router] {
        std::vector<SocketFrame> frames;
        size_t next = 0;
        for (;;) {
            if (next == frames.size()) {
                frames.clear();
                next = 0;
                const std::lock_guard lock(reader->mutex);
                std::swap(frames, reader->inbox);
                if (frames.empty()) {
                    reader->reading = false;
                    return;
                }
            }
            const size_t end = std::min(frames.size(), next + handOffLimit);
            auto burst = std::make_shared<Burst>();
            burst->reserve(end - next);
            for (; next < end; ++next)
                burst->push_back(reader->read(frames[next]));
            QMetaObject::invokeMethod(
                router, [router, burst] { router->takeBurst(std::move(*burst)); }, Qt::QueuedConnection);
        }
    });
}

void SocketEventRouter::takeBurst(Burst burst)
{
    m_read.push_back(std::move(burst));
    handOnWaiting();
}

void SocketEventRouter::handOnWaiting()
{
    ++m_handingOn;
    // Each step takes its event off the line before handing it on: a handler that spins the
    // event loop finds the next one at the front.
    while (!m_waiting.empty()) {
        Waiting& front = m_waiting.front();
        if (front.event) {
            const SocketEvent event = std::move(*front.event);
            m_waiting.pop_front();
            deliver(event);
            continue;
        }
        if (m_read.empty())
            break;
        const std::optional<Read>& read = m_read.front()[m_readAt];
        if (++m_readAt == m_read.front().size()) {
            // Moved whole: the events a handler is given stay where they are.
            m_spent.push_back(std::move(m_read.front()));
            m_read.pop_front();
            m_readAt = 0;
        }
        if (--front.frames == 0)
            m_waiting.pop_front();
        // Read for a sign-in that has ended meanwhile: nobody's any more.
        if (read && m_sourcePort.sessionCurrent(read->event.originalSession084))
            deliver(read->event, read->value);
    }
    if (--m_handingOn > 0 || m_spent.empty())
        return;
    // The decoded messages are large: they are let go where they were made.
    m_worker->submit([spent = std::make_shared<std::vector<Burst>>(std::move(m_spent))] {});
    m_spent.clear();
}

void SocketEventRouter::deliver(const SocketEvent& event)
{
    // Read in place: the handlers get the event as it was delivered, not a copy. A call's
    // steady kinds are typed straight from the frame they came in, when they did, with no
    // value made of it.
    deliver(event, RoutedEvent::valueOf(event, event.data.frame(), m_decode));
}

template<typename Value>
void SocketEventRouter::handTo(const SocketEvent& event, const Value& value)
{
    Subscribers<Value>& subscribers = std::get<Subscribers<Value>>(m_subscribers);
    // By index and up to the count at the start: a handler may subscribe another one, and
    // one that ends (its context gone or disconnected) is not called again.
    const std::size_t count = subscribers.size();
    ++m_dispatching;
    for (std::size_t i = 0; i < count; ++i) {
        if (subscribers[i].held)
            subscribers[i].handler(event, value);
    }
    --m_dispatching;
}

template<typename Value>
QMetaObject::Connection SocketEventRouter::subscribe(QObject* context, Handler<Value> handler, Turn turn)
{
    Subscribers<Value>& subscribers = std::get<Subscribers<Value>>(m_subscribers);
    QMetaObject::Connection held = QObject::connect(this, &SocketEventRouter::subscriptionHeld, context, [] {});
    subscribers.push_back({held, std::move(handler), turn});
    // A dispatch walks the list by index: one subscribed during it takes its early place at
    // the next subscription outside a dispatch.
    if (!m_dispatching) {
        std::erase_if(subscribers, [](const Subscriber<Value>& s) { return !s.held; });
        std::stable_sort(subscribers.begin(), subscribers.end(),
                         [](const Subscriber<Value>& a, const Subscriber<Value>& b) { return a.turn < b.turn; });
    }
    return held;
}

void SocketEventRouter::deliver(const SocketEvent& event, const RoutedEvent::Value& routed)
{
    std::visit(
        [this, &event](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, CallEvent>) {
                if (m_callsConnected.load(std::memory_order_relaxed))
                    Q_EMIT calls(event, value);
                callSignalling(event, value);
            } else {
                handTo(event, value);
            }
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
    return subscribe<ConnectionEvent>(context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeMessages(QObject* context, Handler<MessageEvent> handler)
{
    return subscribe<MessageEvent>(context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeMessagesEarly(QObject* context, Handler<MessageEvent> handler)
{
    return subscribe<MessageEvent>(context, std::move(handler), Turn::early);
}

QMetaObject::Connection SocketEventRouter::subscribeMessagesAfterEarly(QObject* context, Handler<MessageEvent> handler)
{
    return subscribe<MessageEvent>(context, std::move(handler), Turn::afterEarly);
}

QMetaObject::Connection SocketEventRouter::subscribeChats(QObject* context, Handler<ChatEvent> handler)
{
    return subscribe<ChatEvent>(context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeTyping(QObject* context, Handler<TypingEvent> handler)
{
    return subscribe<TypingEvent>(context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribePresence(QObject* context, Handler<PresenceEvent> handler)
{
    return subscribe<PresenceEvent>(context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeCalls(QObject* context, Handler<CallEvent> handler)
{
    return QObject::connect(this, &SocketEventRouter::calls, context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeThemes(QObject* context, Handler<ThemeUpdateEvent> handler)
{
    return subscribe<ThemeUpdateEvent>(context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeSettings(QObject* context, Handler<SettingsEvent> handler)
{
    return subscribe<SettingsEvent>(context, std::move(handler));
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

void SocketEventRouter::subscribeMessageFrames(QObject* context, std::function<void()> handler)
{
    std::erase_if(m_messageFrameSubscribers, [](const FrameSubscriber& s) { return !s.context; });
    m_messageFrameSubscribers.push_back({context, std::move(handler)});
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
    return subscribe<FeedEvent>(context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeCommunity(QObject* context, Handler<CommunityEvent> handler)
{
    return subscribe<CommunityEvent>(context, std::move(handler));
}

QMetaObject::Connection SocketEventRouter::subscribeOther(QObject* context, Handler<OtherEvent> handler)
{
    return subscribe<OtherEvent>(context, std::move(handler));
}

} // namespace qelt
