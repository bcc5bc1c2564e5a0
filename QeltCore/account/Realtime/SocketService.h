#pragma once
// The process's realtime connection: connects with the session's token, keeps
// emits made while it is down and sends them in order once it is up, reconnects
// with back-off after a loss and when the link stalls, and fans every event out
// on the main thread in arrival order.

#include "Realtime/RealtimePorts.h"
#include "Realtime/SocketClientInfo.h"
#include "Realtime/SocketEvent.h"
#include "Realtime/SocketSessionSource.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace qelt {

class SocketIOClient;

// A single-shot timer of the service. The back-off and the connect time-out run on
// these so that tests can fire them instead of waiting.
class SocketTimer {
public:
    enum class Kind { Reconnect, ConnectTimeout };
    virtual ~SocketTimer() = default;
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};
// Makes a timer that calls `onTimeout` on the main thread when it fires.
using SocketTimerFactory =
    std::function<std::unique_ptr<SocketTimer>(SocketTimer::Kind kind, std::function<void()> onTimeout)>;

// Delay before reconnection attempt `attempt` (0 for the first after a loss):
// min doubled per attempt up to max, spread by ±jitter; `random01` in [0, 1).
std::chrono::milliseconds socketReconnectDelay(int attempt, std::chrono::milliseconds min,
                                               std::chrono::milliseconds max, double jitter,
                                               double random01);

class SocketService : public QObject, public ChatRoomSocket, public PresenceSocket {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds watchdogTick{2000};
        // Without any frame from the server for this long the link counts as stalled.
        std::chrono::milliseconds stallLimit{15000};
        std::chrono::milliseconds reconnectDelayMin{1000};
        std::chrono::milliseconds reconnectDelayMax{5000};
        double jitter = 0.5;
        // From opening the WebSocket to the namespace's answer; pings do not extend it.
        std::chrono::milliseconds connectTimeout{15000};
        // Empty: timers of the Qt event loop.
        SocketTimerFactory makeTimer;
    };

    // `api` may be null (no session checks, no session on events); it must outlive the service.
    SocketService(QUrl url, SocketClientInfo clientInfo, SocketSessionSource* api, QObject* parent = nullptr);
    SocketService(QUrl url, SocketClientInfo clientInfo, SocketSessionSource* api, Timing timing,
                  QObject* parent = nullptr);
    ~SocketService() override;

    bool isConnected() const override { return m_connected; }
    // The server refused the token and nothing more is tried by itself; cleared once a
    // connection is established or the origin is forgotten.
    bool authRefused() const { return m_authRefused; }
    // None while the address may carry the token; otherwise the text the app shows.
    // A refused address is never connected to: every attempt ends at once in
    // "socket:refused" with that text, and nothing is retried by itself.
    std::optional<QString> addressRefusal() const;

    // Loads the TLS backend on a worker now. The first WebSocket loads it (plain ws
    // included), which would otherwise happen on the main thread at sign-in.
    void prepareTransport();
    // Opens the TLS libraries the backend will ask for, each bound within itself, and initialises
    // them without their error texts; prepareTransport() does it first. Blocks; safe from any
    // thread, before the application too.
    static void openTlsLibraries();

    // Connects with the bearer token for the API client's current session, which
    // stamps every event of this connection; does nothing without a signed-in session.
    // Cancels a pending reconnection.
    void connectSocket(const QString& token);
    // Reconnects at once when a connection origin and a token exist and the socket
    // is neither connected nor connecting.
    void ensureConnected() override;
    // Forgets the connection origin, stops the watchdog and closes the socket.
    void disconnectSocket();

    // Sends now, or queues while not connected. Dropped when the API client's
    // session is empty, or (for queued ones) no longer current when it would leave.
    void emitEvent(const QString& name, const JSONValue& data) override;
    // Removes queued emits of that name (and, with a room, only those whose data has that "room").
    void dropBuffered(const QString& name);
    void dropBuffered(const QString& name, const QString& room);
    // Drops every queued emit.
    void clearPendingEmits();
    qsizetype pendingEmitCount() const { return qsizetype(m_queue.size()); }

    QMetaObject::Connection subscribeEvents(QObject* context,
                                            std::function<void(const SocketEvent&)> handler) override;
    std::optional<std::pair<QMetaObject::Connection, QMetaObject::Connection>>
    subscribeFrames(QObject* context, std::function<void(const SocketFrame&)> frames,
                    std::function<void(const SocketEvent&)> rest) override;
    // The API client's current session is the event's (always, without an API client).
    bool sessionCurrent(const std::optional<APIRequestSession>& session) const override;

Q_SIGNALS:
    // Every server event and the local "socket:connected" / "socket:disconnected" / "socket:refused".
    void events(const qelt::SocketEvent& event);
    // While connected to, every plain server event, unread; every other event, local ones
    // included, comes to eventsBesideFrames.
    void frames(const qelt::SocketFrame& frame);
    void eventsBesideFrames(const qelt::SocketEvent& event);
    void isConnectedChanged(bool connected);
    void authRefusedChanged(bool refused);

private:
    enum class State { Idle, Waiting, Connecting, Connected, Refused };
    struct Pending {
        QString name;
        JSONValue data;
        std::optional<APIRequestSession> session;
    };

    JSONValue authPayload(const QString& token) const;
    void startAttempt();
    // The rest of the attempt numbered `attempt`, once the token is fetched.
    QCoro::Task<void> openWithFreshToken(quint64 attempt);
    QCoro::Task<void> decideAfterRefusal(quint64 attempt, bool wasConnected, JSONValue reason);
    QCoro::Task<std::optional<QString>> freshToken() const;
    void teardownClient();
    bool dropLink();
    void onClientConnected();
    void onClientClosed(const QString& reason);
    void onClientRefused(const JSONValue& reason);
    void onConnectTimeout();
    void refuseAddress();
    void onEvent(const QString& name, const JSONArray& arguments);
    void onWatchdogTick();
    void scheduleReconnect();
    void setConnected(bool connected);
    void setAuthRefused(bool refused);
    void publish(const QString& name, const JSONFrameData& data);
    bool takePacket(QByteArrayView packet);
    bool send(const Pending& pending);
    std::chrono::milliseconds effectiveStallLimit() const;

    QUrl m_url;
    SocketClientInfo m_clientInfo;
    SocketSessionSource* m_api;
    Timing m_timing;

    State m_state = State::Idle;
    bool m_origin = false;
    bool m_connected = false;
    bool m_authRefused = false;
    bool m_addressRefusalLogged = false;
    std::optional<QString> m_token;
    QString m_attemptToken;
    std::optional<APIRequestSession> m_session;
    std::unique_ptr<SocketIOClient> m_client;
    std::deque<Pending> m_queue;
    int m_attempts = 0;
    // Moves with every attempt and refusal, so an awaited token fetch can tell that
    // something else has happened to the link since.
    quint64 m_attemptSerial = 0;
    std::chrono::steady_clock::time_point m_lastActivity;
    QTimer m_watchdog;
    std::unique_ptr<SocketTimer> m_reconnectTimer;
    std::unique_ptr<SocketTimer> m_connectTimer;
    // Its thread ends with its one job; the service's end waits for that.
    std::unique_ptr<QThread> m_transportLoader;
};

} // namespace qelt
