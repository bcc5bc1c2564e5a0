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
        const JSONFrameValue items = parser.parse(packet.sliced(1));
        if (const std::optional<std::string_view> name = items.at(0).utf8(); name && !items.at(2).present()) {
            const JSONFrameValue argument = items.at(1);
            Read read{SocketEvent{ValidUTF8::toString(*name), argument.present() ? argument.value() : JSONValue(),
                                  frame.originalSession084},
                      OtherEvent{}};
            std::optional<CallEvent> call;
            if (argument.present())
                call = CallEvent::fromNameAndFrame(read.event.name, argument);
            if (!call)
                call = CallEvent::fromNameAndData(read.event.name, read.event.data);
            if (call)
                read.value = std::move(*call);
            else
                read.value = RoutedEvent::readOther(read.event, decode);
            return read;
        }
        // What the frame does not read as the decoder would goes the decoder's way, which
        // mends or refuses it, as the client takes such a packet.
        auto decoded = SocketIOPacket::decodeView(packet);
        if (const auto* error = std::get_if<SocketIOCodecError>(&decoded)) {
            qCWarning(lcRouter) << "dropped a packet:" << error->reason;
            return std::nullopt;
        }
        const SocketIOPacket& event = std::get<SocketIOPacket>(decoded);
        if (event.type != SocketIOPacket::Type::Event || event.nsp != QLatin1String("/") || !event.data)
            return std::nullopt;
        const JSONArray& arguments = *event.data->array(); // checked by the decoder
        RoutedEvent routed = RoutedEvent::parse(
            SocketEvent{arguments.front().stringValue().value_or(QString()),
                        arguments.size() > 1 ? arguments[1] : JSONValue(), frame.originalSession084},
            decode);
        return Read{std::move(routed.event), std::move(routed.value)};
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
        m_waiting.emplace_back(event);
        return;
    }
    deliver(event);
}

void SocketEventRouter::takeFrame(const SocketFrame& frame)
{
    // The first frame of a turn of the event loop, with nothing before it still being read,
    // is read here at once: a frame that comes alone would only wait for the worker's hop
    // and the hop back. The frames after it in the same turn (one read of the socket) are
    // a burst, read on the worker while what came before is handed on.
    if (m_waiting.empty() && !m_turnTaken) {
        m_turnTaken = true;
        QMetaObject::invokeMethod(this, [this] { m_turnTaken = false; }, Qt::QueuedConnection);
        if (std::optional<Read> read = m_reader->read(frame, m_reader->parserHere))
            deliver(read->event, read->value);
        return;
    }
    m_waiting.emplace_back();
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
    for (std::optional<Read>& read : burst)
        m_read.push_back(std::move(read));
    handOnWaiting();
}

void SocketEventRouter::handOnWaiting()
{
    // Each step takes its event off the line before handing it on: a handler that spins the
    // event loop finds the next one at the front.
    while (!m_waiting.empty()) {
        if (m_waiting.front()) {
            const SocketEvent event = std::move(*m_waiting.front());
            m_waiting.pop_front();
            deliver(event);
            continue;
        }
        if (m_read.empty())
            break;
        std::optional<Read> read = std::move(m_read.front());
        m_read.pop_front();
        m_waiting.pop_front();
        if (!read)
            continue;
        // Read for a sign-in that has ended meanwhile: nobody's any more.
        if (m_sourcePort.sessionCurrent(read->event.originalSession084))
            deliver(read->event, read->value);
        m_spent.push_back(std::move(*read));
    }
    if (m_spent.empty())
        return;
    // The decoded messages are large: they are let go where they were made.
    m_worker->submit([spent = std::make_shared<std::vector<Read>>(std::move(m_spent))] {});
    m_spent.clear();
}

void SocketEventRouter::deliver(const SocketEvent& event)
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
    deliver(event, RoutedEvent::readOther(event, m_decode));
}

void SocketEventRouter::deliver(const SocketEvent& event, const RoutedEvent::Value& routed)
{
    const auto emitCall = [this](const SocketEvent& from, const CallEvent& call) {
        if (m_callsConnected.load(std::memory_order_relaxed))
            Q_EMIT calls(from, call);
        callSignalling(from, call);
    };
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
