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

namespace qelt {

class SocketIOClient;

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
    };

    // `api` may be null (no session checks, no session on events); it must outlive the service.
    SocketService(QUrl url, SocketClientInfo clientInfo, SocketSessionSource* api, QObject* parent = nullptr);
    SocketService(QUrl url, SocketClientInfo clientInfo, SocketSessionSource* api, Timing timing,
                  QObject* parent = nullptr);
    ~SocketService() override;

    bool isConnected() const override { return m_connected; }

    // Connects with the bearer token for the API client's current session, which
    // stamps every event of this connection; does nothing without a signed-in session.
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

Q_SIGNALS:
    // Every server event and the local "socket:connected" / "socket:disconnected".
    void events(const qelt::SocketEvent& event);
    // The same stream, for the call layer.
    void callEvents(const qelt::SocketEvent& event);
    void isConnectedChanged(bool connected);

private:
    enum class State { Idle, Waiting, Connecting, Connected, Refused };
    struct Pending {
        QString name;
        JSONValue data;
        std::optional<APIRequestSession> session;
    };

    JSONValue authPayload(const QString& token) const;
    void startAttempt();
    void teardownClient();
    void onClientConnected();
    void onClientClosed(const QString& reason);
    void onClientRefused();
    void onEvent(const QString& name, const JSONArray& arguments);
    void onWatchdogTick();
    void scheduleReconnect();
    void setConnected(bool connected);
    void publish(const QString& name, const JSONValue& data);
    bool send(const Pending& pending);
    std::chrono::milliseconds effectiveStallLimit() const;

    QUrl m_url;
    SocketClientInfo m_clientInfo;
    SocketSessionSource* m_api;
    Timing m_timing;

    State m_state = State::Idle;
    bool m_origin = false;
    bool m_connected = false;
    std::optional<QString> m_token;
    QString m_attemptToken;
    std::optional<APIRequestSession> m_session;
    std::unique_ptr<SocketIOClient> m_client;
    std::deque<Pending> m_queue;
    int m_attempts = 0;
    std::chrono::steady_clock::time_point m_lastActivity;
    QTimer m_watchdog;
    QTimer m_reconnectTimer;
};

} // namespace qelt
