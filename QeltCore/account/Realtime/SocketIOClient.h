#pragma once
// One Socket.IO v5 session over one WebSocket (Engine.IO v4, WebSocket transport
// only, default namespace): handshake, namespace connect with an auth object,
// answers to the server's pings, events in and out. It never reconnects by
// itself; SocketService decides that. Lives on the main thread.

#include "Realtime/SocketIOCodec.h"
#include "Values/JSONFrame.h"

#include <QtCore/QObject>
#include <QtCore/QStringEncoder>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

class QWebSocket;

namespace qelt {

class SocketIOClient : public QObject {
    Q_OBJECT
public:
    explicit SocketIOClient(QObject* parent = nullptr);
    ~SocketIOClient() override;

    // ws(s)://host[:port]/socket.io/?EIO=4&transport=websocket for an http(s) or ws(s) base.
    static QUrl endpoint(const QUrl& base);

    // Whether the endpoint of `base` may carry the token: wss anywhere, plain ws only
    // to this machine (the rule of the REST side).
    static bool allows(const QUrl& base);

    // Starts the session; `auth` goes into the namespace CONNECT packet. False when
    // the endpoint is not allowed: nothing is opened or sent, no signal follows, and
    // the refusal is logged once per process.
    bool open(const QUrl& base, const JSONValue& auth);
    // Leaves the namespace when connected and closes the WebSocket. No signal follows.
    void close();

    bool isConnected() const { return m_state == State::Connected; }
    const EngineIOHandshake& handshake() const { return m_handshake; }

    // False (nothing sent) unless connected. An event over the server's maxPayload is
    // dropped (logged). Throws JSONEncodeError for a NaN or an infinity.
    bool sendEvent(const QString& name, const JSONValue& data);

    // Takes the plain events (no acknowledgement asked, one argument or none) in place of
    // eventReceived: the name and the argument still in the frame it came in, valid for the
    // call (null when there is none). Events that come while one is being handed over, and
    // any other shape, still come as eventReceived.
    using FrameHandler = std::function<void(const QString& name, const JSONFrameData& argument)>;
    void setFrameHandler(FrameHandler handler) { m_frameHandler = std::move(handler); }
    // Asked first for every plain event while connected, with its packet unread ("2[..."),
    // valid for the call: true when it took the event, which then goes nowhere else.
    using PacketHandler = std::function<bool(QByteArrayView packet)>;
    void setPacketHandler(PacketHandler handler) { m_packetHandler = std::move(handler); }

Q_SIGNALS:
    // Any frame arrived from the server (pings included).
    void activity();
    // The namespace accepted the CONNECT.
    void connected();
    // The namespace refused the CONNECT (CONNECT_ERROR); the WebSocket is closed.
    void refused(const qelt::JSONValue& reason);
    // The session ended other than by close(): transport lost or failed, missed pings, server left.
    void closed(const QString& reason);
    // A server event: its name and the arguments after the name.
    void eventReceived(const QString& name, const qelt::JSONArray& arguments);

private:
    enum class State { Idle, Opening, Handshaken, Connected, Closed };

    void onText(const QString& text);
    void onBinary(const QByteArray& data);
    void onEngineIO(const EngineIOPacket& packet);
    void onMessage(QByteArrayView payload);
    void onSocketIO(const SocketIOPacket& packet);
    bool deliverInFrame(QByteArrayView payload);
    void end(const QString& reason);
    void sendFrame(const QByteArray& frame);
    void armPingTimer();

    QWebSocket* m_socket = nullptr;
    State m_state = State::Idle;
    JSONValue m_auth;
    EngineIOHandshake m_handshake;
    QTimer m_pingTimer;
    // Reused for every frame: its UTF-8 bytes, and the arguments of an event.
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    QByteArray m_frame;
    JSONArray m_arguments;
    bool m_dispatching = false; // an event's handler may spin the event loop
    FrameHandler m_frameHandler;
    PacketHandler m_packetHandler;
    // The frame of the event being handed over in place; parsed again only outside a handler.
    JSONFrame m_parsed;
};

} // namespace qelt
