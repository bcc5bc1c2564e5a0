#include "Realtime/SocketService.h"

#include "Api/SecureAddress.h"
#include "Realtime/SocketIOClient.h"
#include "Realtime/SocketIOCodec.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaMethod>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>

#include <algorithm>
#if defined(__GLIBC__)
#include <dlfcn.h>
#include <openssl/ssl.h>
#endif
#include <cmath>

namespace qelt {

Q_LOGGING_CATEGORY(lcSocket, "ru.soluvan.qelt.socket")

using namespace std::chrono;

namespace {
class QtSocketTimer final : public SocketTimer {
public:
    explicit QtSocketTimer(std::function<void()> onTimeout)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTimeout));
    }
    void start(milliseconds delay) override { m_timer.start(delay); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

std::unique_ptr<SocketTimer> makeTimer(const SocketService::Timing& timing, SocketTimer::Kind kind,
                                       std::function<void()> onTimeout)
{
    if (timing.makeTimer)
        return timing.makeTimer(kind, std::move(onTimeout));
    return std::make_unique<QtSocketTimer>(std::move(onTimeout));
}
} // namespace

milliseconds socketReconnectDelay(int attempt, milliseconds min, milliseconds max, double jitter, double random01)
{
    double delay = double(min.count()) * std::pow(2.0, std::clamp(attempt, 0, 30));
    delay = std::min(delay, double(max.count()));
    delay *= 1.0 + jitter * (2.0 * random01 - 1.0);
    return milliseconds(qint64(std::clamp(delay, 0.0, double(max.count()))));
}

SocketService::SocketService(QUrl url, SocketClientInfo clientInfo, SocketSessionSource* api, QObject* parent)
    : SocketService(std::move(url), std::move(clientInfo), api, Timing{}, parent)
{
}

SocketService::SocketService(QUrl url, SocketClientInfo clientInfo, SocketSessionSource* api, Timing timing,
                             QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_clientInfo(std::move(clientInfo)), m_api(api), m_timing(timing)
{
    m_watchdog.setInterval(m_timing.watchdogTick);
    QObject::connect(&m_watchdog, &QTimer::timeout, this, &SocketService::onWatchdogTick);
    m_reconnectTimer = makeTimer(m_timing, SocketTimer::Kind::Reconnect, [this] { startAttempt(); });
    m_connectTimer = makeTimer(m_timing, SocketTimer::Kind::ConnectTimeout, [this] { onConnectTimeout(); });
}

SocketService::~SocketService()
{
    if (m_transportLoader)
        m_transportLoader->wait();
    teardownClient();
}

void SocketService::prepareTransport()
{
    if (m_transportLoader)
        return;
    // Qt guards the backend's loading with its own lock: a WebSocket made meanwhile
    // waits for this load instead of starting a second one. A thread of its own that ends
    // with the load: a worker kept for this one job held its stack for the session.
    m_transportLoader.reset(QThread::create([] {
        openTlsLibraries();
        if (QSslSocket::supportsSsl())
            QSslConfiguration::defaultConfiguration();
    }));
    m_transportLoader->setObjectName(QStringLiteral("ru.soluvan.qelt.tls-load"));
    m_transportLoader->start();
}

void SocketService::openTlsLibraries()
{
#if defined(__GLIBC__) && defined(RTLD_DEEPBIND) && !defined(__SANITIZE_ADDRESS__)
    // The backend opens libssl and libcrypto by name. Opened first here, each binds its own
    // thousands of symbols within itself instead of searching every library the program links
    // first; the loader's lock, which every new thread waits for, is held that much shorter.
    // The backend's own opening then finds them loaded.
    for (const char* name : {"libcrypto.so.3", "libssl.so.3"})
        dlopen(name, RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND);
#endif
#if defined(__GLIBC__)
    // Initialised first without its error texts, which the backend would load: their tables
    // and the code that fills them held ~0.3 MiB for good. An error then reads as its code
    // ("error:0A00010B:lib(20)::reason(267)"), which `openssl errstr` spells out; the app's
    // own texts for a failed connection do not come from these.
    if (void* ssl = dlopen("libssl.so.3", RTLD_LAZY | RTLD_LOCAL))
        if (auto init = reinterpret_cast<decltype(&OPENSSL_init_ssl)>(dlsym(ssl, "OPENSSL_init_ssl")))
            init(OPENSSL_INIT_NO_LOAD_SSL_STRINGS | OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr);
#endif
}

JSONValue SocketService::authPayload(const QString& token) const
{
    return JSONValue::object({
        {QStringLiteral("token"), token},
        {QStringLiteral("client"), JSONValue::object({
                                       {QStringLiteral("platform"), m_clientInfo.platform},
                                       {QStringLiteral("version"), m_clientInfo.version},
                                       {QStringLiteral("build"), m_clientInfo.build},
                                       {QStringLiteral("callMerge"), 1},
                                   })},
    });
}

void SocketService::connectSocket(const QString& token)
{
    std::optional<APIRequestSession> session;
    if (m_api) {
        session = m_api->currentSession();
        if (!session || !session->scope.user) {
            qCInfo(lcSocket) << "not connecting: no signed-in session";
            return;
        }
    }
    if (m_origin && m_token == token && m_session == session
        && (m_state == State::Connected || m_state == State::Connecting))
        return;
    // A back-off still armed would later replace the connection made here.
    m_reconnectTimer->stop();
    const bool wasConnected = dropLink();
    m_origin = true;
    m_token = token;
    m_session = session;
    m_attempts = 0;
    if (wasConnected)
        publish(SocketEvent::disconnected, JSONValue());
    if (m_origin && m_state == State::Idle)
        startAttempt();
}

void SocketService::ensureConnected()
{
    if (!m_origin || !m_token)
        return;
    if (m_state == State::Connected || m_state == State::Connecting)
        return;
    m_reconnectTimer->stop();
    startAttempt();
}

void SocketService::disconnectSocket()
{
    m_origin = false;
    m_watchdog.stop();
    m_reconnectTimer->stop();
    QPointer<SocketService> self(this);
    const bool wasConnected = dropLink();
    if (self)
        setAuthRefused(false);
    if (self && wasConnected)
        publish(SocketEvent::disconnected, JSONValue());
}

void SocketService::teardownClient()
{
    if (!m_client)
        return;
    SocketIOClient* client = m_client.release();
    QObject::disconnect(client, nullptr, this, nullptr);
    client->close();
    // We may be inside one of its signals.
    client->deleteLater();
}

bool SocketService::dropLink()
{
    teardownClient();
    m_connectTimer->stop();
    m_state = State::Idle;
    const bool wasConnected = m_connected;
    setConnected(false);
    return wasConnected;
}

void SocketService::startAttempt()
{
    if (!m_origin)
        return;
    m_reconnectTimer->stop();
    // A link that is up is replaced, and its end is told like any other.
    if (m_connected) {
        QPointer<SocketService> self(this);
        dropLink();
        publish(SocketEvent::disconnected, JSONValue());
        if (!self || !m_origin || m_state != State::Idle)
            return;
    }
    teardownClient();
    if (!SocketIOClient::allows(m_url)) {
        refuseAddress();
        return;
    }
    if (!m_token)
        return;
    // Fetching the token belongs to the attempt: it counts as connecting and is bounded
    // by the connect time-out.
    m_state = State::Connecting;
    m_lastActivity = steady_clock::now();
    if (!m_watchdog.isActive())
        m_watchdog.start();
    // The server's pings keep the watchdog content, so a namespace that never answers needs its own bound.
    m_connectTimer->start(m_timing.connectTimeout);
    openWithFreshToken(++m_attemptSerial);
}

QCoro::Task<std::optional<QString>> SocketService::freshToken() const
{
    if (!m_api)
        co_return std::nullopt;
    try {
        auto fetching = m_api->currentAccessToken();
        co_return co_await std::move(fetching);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> SocketService::openWithFreshToken(quint64 attempt)
{
    QPointer<SocketService> self(this);
    // A token refreshed since connectSocket() is the one to use now.
    auto fetching = freshToken();
    const std::optional<QString> fresh = co_await std::move(fetching);
    // A connect, a disconnect or a time-out meanwhile has taken this attempt over.
    if (!self || attempt != m_attemptSerial || m_state != State::Connecting || !m_origin)
        co_return;
    if (fresh && !fresh->isEmpty())
        m_token = *fresh;
    m_attemptToken = *m_token;

    m_client = std::make_unique<SocketIOClient>();
    SocketIOClient* client = m_client.get();
    QObject::connect(client, &SocketIOClient::activity, this, [this] { m_lastActivity = steady_clock::now(); });
    QObject::connect(client, &SocketIOClient::connected, this, &SocketService::onClientConnected);
    QObject::connect(client, &SocketIOClient::closed, this, &SocketService::onClientClosed);
    QObject::connect(client, &SocketIOClient::refused, this, &SocketService::onClientRefused);
    QObject::connect(client, &SocketIOClient::eventReceived, this, &SocketService::onEvent);
    client->setFrameHandler([this](const QString& name, const JSONFrameData& argument) { publish(name, argument); });
    client->setPacketHandler([this](QByteArrayView packet) { return takePacket(packet); });
    if (!client->open(m_url, authPayload(m_attemptToken))) {
        teardownClient();
        refuseAddress();
    }
}

std::optional<QString> SocketService::addressRefusal() const
{
    if (SocketIOClient::allows(m_url))
        return std::nullopt;
    return SecureAddress::refusedText;
}

void SocketService::refuseAddress()
{
    if (!m_addressRefusalLogged) {
        m_addressRefusalLogged = true;
        qCWarning(lcSocket, "realtime address refused: it must be wss (plain ws only to this machine)");
    }
    // Like a refused token: nothing more is tried until connectSocket() or ensureConnected().
    m_connectTimer->stop();
    m_watchdog.stop();
    m_state = State::Refused;
    publish(SocketEvent::refused, JSONValue(SecureAddress::refusedText));
}

void SocketService::onClientConnected()
{
    m_connectTimer->stop();
    m_state = State::Connected;
    m_attempts = 0;
    QPointer<SocketService> self(this);
    setConnected(true);
    if (self)
        setAuthRefused(false);
    if (!self || m_state != State::Connected)
        return;
    // Queued emits leave first, in order, so that "socket:connected" finds them sent.
    while (!m_queue.empty() && m_state == State::Connected) {
        Pending pending = std::move(m_queue.front());
        m_queue.pop_front();
        if (m_api && pending.session != m_api->currentSession()) {
            qCInfo(lcSocket) << "dropped a queued emit of an earlier session:" << pending.name;
            continue;
        }
        send(pending);
    }
    if (self && m_state == State::Connected)
        publish(SocketEvent::connected, JSONValue());
}

void SocketService::onClientClosed(const QString& reason)
{
    qCInfo(lcSocket) << "connection lost:" << reason;
    const bool wasConnected = dropLink();
    scheduleReconnect();
    if (wasConnected)
        publish(SocketEvent::disconnected, JSONValue());
}

void SocketService::onClientRefused(const JSONValue& reason)
{
    const bool wasConnected = dropLink();
    decideAfterRefusal(++m_attemptSerial, wasConnected, reason);
}

QCoro::Task<void> SocketService::decideAfterRefusal(quint64 attempt, bool wasConnected, JSONValue reason)
{
    QPointer<SocketService> self(this);
    auto fetching = freshToken();
    const std::optional<QString> fresh = co_await std::move(fetching);
    if (!self)
        co_return;
    // A connect or disconnect meanwhile has decided already; the link's end is still told.
    if (attempt != m_attemptSerial || m_state != State::Idle || !m_origin) {
        if (wasConnected)
            publish(SocketEvent::disconnected, JSONValue());
        co_return;
    }
    if (fresh && !fresh->isEmpty() && *fresh != m_attemptToken) {
        qCInfo(lcSocket) << "token refused; retrying with the refreshed one";
        scheduleReconnect();
        if (wasConnected)
            publish(SocketEvent::disconnected, JSONValue());
        co_return;
    }
    // The same token would be refused again: wait for connectSocket() or ensureConnected().
    qCWarning(lcSocket) << "token refused by the realtime service";
    m_state = State::Refused;
    m_watchdog.stop();
    if (self && wasConnected)
        publish(SocketEvent::disconnected, JSONValue());
    if (self && m_state == State::Refused)
        setAuthRefused(true);
    if (self && m_state == State::Refused)
        publish(SocketEvent::refused, reason);
}

void SocketService::onConnectTimeout()
{
    if (m_state != State::Connecting)
        return;
    qCWarning(lcSocket) << "realtime connect timed out; backing off";
    dropLink();
    scheduleReconnect();
}

void SocketService::scheduleReconnect()
{
    if (!m_origin)
        return;
    const milliseconds delay =
        socketReconnectDelay(m_attempts++, m_timing.reconnectDelayMin, m_timing.reconnectDelayMax,
                             m_timing.jitter, QRandomGenerator::global()->generateDouble());
    m_state = State::Waiting;
    m_reconnectTimer->start(delay);
}

milliseconds SocketService::effectiveStallLimit() const
{
    // A server that pings less often than the limit is not stalled between its pings.
    if (m_client && m_state == State::Connected) {
        const auto& handshake = m_client->handshake();
        if (milliseconds(handshake.pingIntervalMs) >= m_timing.stallLimit)
            return milliseconds(handshake.pingIntervalMs + handshake.pingTimeoutMs);
    }
    return m_timing.stallLimit;
}

void SocketService::onWatchdogTick()
{
    if (m_state != State::Connecting && m_state != State::Connected)
        return;
    if (steady_clock::now() - m_lastActivity < effectiveStallLimit())
        return;
    qCWarning(lcSocket) << "realtime link stalled; reconnecting";
    const bool wasConnected = dropLink();
    m_attempts++;
    QPointer<SocketService> self(this);
    if (wasConnected)
        publish(SocketEvent::disconnected, JSONValue());
    if (self && m_origin && m_state == State::Idle)
        startAttempt();
}

void SocketService::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    Q_EMIT isConnectedChanged(connected);
}

void SocketService::setAuthRefused(bool refused)
{
    if (m_authRefused == refused)
        return;
    m_authRefused = refused;
    Q_EMIT authRefusedChanged(refused);
}

void SocketService::publish(const QString& name, const JSONFrameData& data)
{
    // Data still in its frame stays there for the handlers, which read it only as they need.
    const JSONFrameValue frame = data.frame();
    const SocketEvent event{name, frame.present() ? JSONFrameData::inFrame(frame) : JSONFrameData(data.value()),
                            m_session};
    QPointer<SocketService> self(this);
    Q_EMIT events(event);
    if (self)
        Q_EMIT eventsBesideFrames(event);
}

bool SocketService::takePacket(QByteArrayView packet)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&SocketService::frames)))
        return false;
    QPointer<SocketService> self(this);
    Q_EMIT frames(SocketFrame{packet.toByteArray(), m_session});
    if (!self || !isSignalConnected(QMetaMethod::fromSignal(&SocketService::events)))
        return true;
    // The events' own subscribers get it too, read here as the client reads what its frame
    // reader does not take (a frame reader's subscribers are the many, these the few).
    auto decoded = SocketIOPlainEvent::decoded(packet);
    if (auto* event = std::get_if<SocketIOPlainEvent::Decoded>(&decoded))
        Q_EMIT events(SocketEvent{std::move(event->name), std::move(event->argument), m_session});
    return true;
}

void SocketService::onEvent(const QString& name, const JSONArray& arguments)
{
    publish(name, arguments.empty() ? JSONValue() : arguments.front());
}

bool SocketService::send(const Pending& pending)
{
    try {
        return m_client && m_client->sendEvent(pending.name, pending.data);
    } catch (const JSONEncodeError&) {
        qCWarning(lcSocket) << "dropped an emit that JSON cannot carry:" << pending.name;
        return true;
    }
}

void SocketService::emitEvent(const QString& name, const JSONValue& data)
{
    Pending pending{name, data, std::nullopt};
    if (m_api) {
        pending.session = m_api->currentSession();
        if (!pending.session || !pending.session->scope.user) {
            qCDebug(lcSocket) << "dropped an emit without a signed-in session:" << name;
            return;
        }
    }
    if (m_state == State::Connected && send(pending))
        return;
    m_queue.push_back(std::move(pending));
}

void SocketService::dropBuffered(const QString& name)
{
    std::erase_if(m_queue, [&](const Pending& p) { return p.name == name; });
}

void SocketService::dropBuffered(const QString& name, const QString& room)
{
    const JSONValue wanted(room);
    std::erase_if(m_queue, [&](const Pending& p) {
        const JSONValue* value = p.data.find(u"room");
        return p.name == name && value && *value == wanted;
    });
}

void SocketService::clearPendingEmits() { m_queue.clear(); }

std::optional<std::pair<QMetaObject::Connection, QMetaObject::Connection>>
SocketService::subscribeFrames(QObject* context, std::function<void(const SocketFrame&)> frames,
                               std::function<void(const SocketEvent&)> rest)
{
    return std::pair(QObject::connect(this, &SocketService::frames, context, std::move(frames)),
                     QObject::connect(this, &SocketService::eventsBesideFrames, context, std::move(rest)));
}

bool SocketService::sessionCurrent(const std::optional<APIRequestSession>& session) const
{
    return !m_api || session == m_api->currentSession();
}

QMetaObject::Connection SocketService::subscribeEvents(QObject* context,
                                                       std::function<void(const SocketEvent&)> handler)
{
    return QObject::connect(this, &SocketService::events, context, std::move(handler));
}

} // namespace qelt
