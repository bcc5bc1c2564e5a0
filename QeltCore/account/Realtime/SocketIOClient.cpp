#include "Realtime/SocketIOClient.h"

#include "Api/SecureAddress.h"
#include "Values/ValidUTF8.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>
#include <QtWebSockets/QWebSocket>

#include <atomic>

namespace qelt {

Q_LOGGING_CATEGORY(lcSocketIO, "ru.soluvan.qelt.socket")

namespace {
// Qt 6.4 cuts long text messages into frames without respecting UTF-8 boundaries,
// which a Qt peer refuses; one frame per message avoids it.
constexpr quint64 frameSize = 16ull * 1024 * 1024;
constexpr qsizetype keptFrameCapacity = 256 * 1024;
} // namespace

SocketIOClient::SocketIOClient(QObject* parent) : QObject(parent)
{
    m_pingTimer.setSingleShot(true);
    QObject::connect(&m_pingTimer, &QTimer::timeout, this, [this] { end(QStringLiteral("ping timeout")); });
}

SocketIOClient::~SocketIOClient() { close(); }

QUrl SocketIOClient::endpoint(const QUrl& base)
{
    QUrl url;
    const QString scheme = base.scheme().toLower();
    url.setScheme(scheme == QLatin1String("https") || scheme == QLatin1String("wss") ? QStringLiteral("wss")
                                                                                      : QStringLiteral("ws"));
    url.setHost(base.host());
    if (base.port() != -1)
        url.setPort(base.port());
    url.setPath(QStringLiteral("/socket.io/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
    url.setQuery(query);
    return url;
}

bool SocketIOClient::allows(const QUrl& base) { return SecureAddress::allows(endpoint(base)); }

bool SocketIOClient::open(const QUrl& base, const JSONValue& auth)
{
    close();
    if (!allows(base)) {
        static std::atomic_bool logged = false;
        if (!logged.exchange(true))
            qCWarning(lcSocketIO, "realtime address refused: it must be wss (plain ws only to this machine)");
        m_state = State::Idle;
        return false;
    }
    m_auth = auth;
    m_state = State::Opening;
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setOutgoingFrameSize(frameSize);
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, this, &SocketIOClient::onText);
    QObject::connect(m_socket, &QWebSocket::binaryMessageReceived, this, &SocketIOClient::onBinary);
    QObject::connect(m_socket, &QWebSocket::disconnected, this, [this] {
        end(QStringLiteral("transport closed"));
    });
    // A refused upgrade (say a captive portal's page) is only an error: the connection may stay open.
    QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this](QAbstractSocket::SocketError) {
                         end(QStringLiteral("transport error: ") + (m_socket ? m_socket->errorString() : QString()));
                     });
    m_socket->open(endpoint(base));
    return true;
}

void SocketIOClient::close()
{
    m_pingTimer.stop();
    if (!m_socket)
        return;
    QWebSocket* socket = std::exchange(m_socket, nullptr);
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (m_state == State::Connected)
        socket->sendTextMessage(QStringLiteral("41"));
    m_state = State::Closed;
    socket->close();
    socket->deleteLater();
}

bool SocketIOClient::sendEvent(const QString& name, const JSONValue& data)
{
    if (m_state != State::Connected)
        return false;
    const QByteArray payload = SocketIOPacket::event(name, JSONArray{data}).encoded();
    // The server closes the whole connection for a message over its limit.
    if (payload.size() + 1 > m_handshake.maxPayload) {
        qCWarning(lcSocketIO) << "dropped an event over the server's size limit:" << payload.size() << "bytes";
        return true;
    }
    sendFrame(EngineIOPacket{EngineIOPacket::Type::Message, payload}.encoded());
    return true;
}

void SocketIOClient::sendFrame(const QByteArray& frame)
{
    if (m_socket)
        m_socket->sendTextMessage(QString::fromUtf8(frame));
}

void SocketIOClient::end(const QString& reason)
{
    if (!m_socket)
        return;
    const bool wasOpen = m_state != State::Closed;
    m_pingTimer.stop();
    QWebSocket* socket = std::exchange(m_socket, nullptr);
    QObject::disconnect(socket, nullptr, this, nullptr);
    m_state = State::Closed;
    socket->abort();
    socket->deleteLater();
    if (wasOpen)
        Q_EMIT closed(reason);
}

void SocketIOClient::armPingTimer()
{
    m_pingTimer.start(std::chrono::milliseconds(m_handshake.pingIntervalMs + m_handshake.pingTimeoutMs));
}

void SocketIOClient::onText(const QString& text)
{
    Q_EMIT activity();
    if (!m_socket)
        return;
    // QWebSocket hands text over as UTF-16; one conversion back, into a buffer that keeps its capacity.
    m_frame.resize(m_utf8.requiredSpace(text.size()));
    char* end = m_utf8.appendToBuffer(m_frame.data(), text);
    m_frame.resize(end - m_frame.constData());
    // Not a member reference past this point: a handler may reenter and refill it.
    const QByteArray frame = m_frame;
    auto type = EngineIOPacket::decodeType(frame);
    if (auto* error = std::get_if<SocketIOCodecError>(&type)) {
        qCWarning(lcSocketIO) << "dropped a frame:" << error->reason;
        return;
    }
    // Messages (all the events) are decoded in place; the rest are rare and small.
    if (std::get<EngineIOPacket::Type>(type) == EngineIOPacket::Type::Message && m_state != State::Opening)
        onMessage(QByteArrayView(frame).sliced(1));
    else
        onEngineIO(EngineIOPacket{std::get<EngineIOPacket::Type>(type), frame.mid(1)});
    // One large frame does not pin its buffer.
    if (m_frame.capacity() > keptFrameCapacity)
        m_frame = QByteArray();
}

void SocketIOClient::onMessage(QByteArrayView payload)
{
    if (deliverInFrame(payload))
        return;
    auto decoded = SocketIOPacket::decodeView(payload);
    if (auto* error = std::get_if<SocketIOCodecError>(&decoded)) {
        qCWarning(lcSocketIO) << "dropped a packet:" << error->reason;
        return;
    }
    onSocketIO(std::get<SocketIOPacket>(decoded));
}

bool SocketIOClient::deliverInFrame(QByteArrayView payload)
{
    // An EVENT of the default namespace without an acknowledgement id: "2[...".
    if (m_state != State::Connected || payload.size() < 2 || payload[0] != '2' || payload[1] != '[')
        return false;
    // Taking the packet unread runs no handler of the event, so it may come during one.
    if (m_packetHandler && m_packetHandler(payload))
        return true;
    if (!m_frameHandler || m_dispatching)
        return false;
    // Anything the frame reader does not take as JSONValue would goes the decoder's way,
    // which mends or refuses it as before.
    const std::optional<SocketIOPlainEvent::InFrame> event = SocketIOPlainEvent::read(m_parsed, payload);
    if (!event)
        return false;
    m_dispatching = true;
    QPointer<SocketIOClient> self(this);
    m_frameHandler(ValidUTF8::toString(event->name),
                   event->argument.present() ? JSONFrameData::inFrame(event->argument) : JSONFrameData());
    if (self)
        m_dispatching = false;
    return true;
}

void SocketIOClient::onBinary(const QByteArray& data)
{
    Q_EMIT activity();
    // Binary attachments are not part of this protocol's events.
    qCWarning(lcSocketIO) << "dropped a binary frame of" << data.size() << "bytes";
}

void SocketIOClient::onEngineIO(const EngineIOPacket& packet)
{
    using Type = EngineIOPacket::Type;
    switch (packet.type) {
    case Type::Open: {
        if (m_state != State::Opening) {
            qCWarning(lcSocketIO) << "dropped a repeated open packet";
            return;
        }
        auto handshake = EngineIOHandshake::fromPayload(packet.payload);
        if (auto* error = std::get_if<SocketIOCodecError>(&handshake)) {
            qCWarning(lcSocketIO) << "bad handshake:" << error->reason;
            end(QStringLiteral("bad handshake"));
            return;
        }
        m_handshake = std::get<EngineIOHandshake>(handshake);
        m_state = State::Handshaken;
        armPingTimer();
        SocketIOPacket connect;
        connect.type = SocketIOPacket::Type::Connect;
        connect.data = m_auth;
        QByteArray payload;
        try {
            payload = connect.encoded();
        } catch (const JSONEncodeError&) {
            end(QStringLiteral("auth cannot be encoded"));
            return;
        }
        sendFrame(EngineIOPacket{Type::Message, payload}.encoded());
        return;
    }
    case Type::Close:
        end(QStringLiteral("server closed"));
        return;
    case Type::Ping:
        if (m_state == State::Opening)
            return;
        armPingTimer();
        sendFrame(EngineIOPacket{Type::Pong, packet.payload}.encoded());
        return;
    case Type::Message: {
        if (m_state == State::Opening) {
            qCWarning(lcSocketIO) << "dropped a message before the handshake";
            return;
        }
        onMessage(packet.payload);
        return;
    }
    case Type::Pong:
    case Type::Upgrade:
    case Type::Noop:
        return;
    }
}

void SocketIOClient::onSocketIO(const SocketIOPacket& packet)
{
    using Type = SocketIOPacket::Type;
    if (packet.nsp != QLatin1String("/")) {
        qCWarning(lcSocketIO) << "dropped a packet of another namespace";
        return;
    }
    switch (packet.type) {
    case Type::Connect:
        if (m_state != State::Handshaken) {
            qCWarning(lcSocketIO) << "dropped an unexpected CONNECT";
            return;
        }
        m_state = State::Connected;
        Q_EMIT connected();
        return;
    case Type::ConnectError: {
        const JSONValue reason = packet.data.value_or(JSONValue());
        QPointer<SocketIOClient> self(this);
        close();
        if (self)
            Q_EMIT refused(reason);
        return;
    }
    case Type::Disconnect: {
        // The server left the namespace; the Engine.IO session is of no further use.
        end(QStringLiteral("server disconnect"));
        return;
    }
    case Type::Event:
        if (m_state != State::Connected) {
            qCWarning(lcSocketIO) << "dropped an event before CONNECT";
            return;
        }
    {
        const JSONArray& items = *packet.data->array(); // checked by the decoder
        const QString name = items.front().stringValue().value_or(QString());
        if (m_dispatching) {
            Q_EMIT eventReceived(name, JSONArray(items.begin() + 1, items.end()));
            return;
        }
        // The vector keeps its capacity from event to event.
        m_arguments.assign(items.begin() + 1, items.end());
        m_dispatching = true;
        QPointer<SocketIOClient> self(this);
        Q_EMIT eventReceived(name, m_arguments);
        if (self) {
            m_dispatching = false;
            m_arguments.clear();
        }
        return;
    }
    case Type::BinaryEvent:
    case Type::BinaryAck:
        qCWarning(lcSocketIO) << "dropped a binary packet";
        return;
    case Type::Ack:
        qCWarning(lcSocketIO) << "dropped an unexpected ACK";
        return;
    }
}

} // namespace qelt
