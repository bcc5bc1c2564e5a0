#pragma once
// The two wire layers of the realtime connection as pure functions, so that
// they can be tested and fuzzed without a socket:
//   Engine.IO v4 packets, one per WebSocket text frame ("0{...}", "2", "3", "4<payload>");
//   Socket.IO v5 packets inside Engine.IO message packets ("40{...}", "42[\"name\",{...}]").
// Decoding never throws: malformed input gives a SocketIOCodecError with a reason for the log.

#include "Values/JSONFrame.h"
#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <optional>
#include <string_view>
#include <utility>
#include <variant>

namespace qelt {

struct SocketIOCodecError {
    QString reason;
    friend bool operator==(const SocketIOCodecError&, const SocketIOCodecError&) = default;
};

struct EngineIOPacket {
    enum class Type : quint8 { Open, Close, Ping, Pong, Message, Upgrade, Noop };
    Type type = Type::Noop;
    QByteArray payload; // UTF-8, without the type digit

    // One text frame; an empty frame or an unknown type digit is an error.
    static std::variant<EngineIOPacket, SocketIOCodecError> decode(const QByteArray& frame);
    // The type digit alone, with decode()'s errors; the payload is the rest of the frame.
    static std::variant<Type, SocketIOCodecError> decodeType(QByteArrayView frame);
    QByteArray encoded() const;

    friend bool operator==(const EngineIOPacket&, const EngineIOPacket&) = default;
};

// The payload of the server's open packet.
struct EngineIOHandshake {
    QString sid;
    qint64 pingIntervalMs = 25000;
    qint64 pingTimeoutMs = 20000;
    qint64 maxPayload = 1000000;

    // Needs a non-empty "sid" and positive integer "pingInterval" and "pingTimeout".
    static std::variant<EngineIOHandshake, SocketIOCodecError> fromPayload(const QByteArray& payload);

    friend bool operator==(const EngineIOHandshake&, const EngineIOHandshake&) = default;
};

struct SocketIOPacket {
    enum class Type : quint8 { Connect, Disconnect, Event, Ack, ConnectError, BinaryEvent, BinaryAck };
    Type type = Type::Event;
    QString nsp = QStringLiteral("/");
    std::optional<quint64> ackId;
    // Absent when the packet carries no JSON.
    std::optional<JSONValue> data;
    int attachments = 0; // binary packets only

    // The packet inside one Engine.IO message payload. Checks the shape each type needs:
    // CONNECT an object or nothing, DISCONNECT nothing, EVENT a non-empty array led by a
    // text, ACK an array, CONNECT_ERROR an object or a text.
    static std::variant<SocketIOPacket, SocketIOCodecError> decode(const QByteArray& payload);
    // The same on bytes the caller keeps alive for the call, without copying them first.
    static std::variant<SocketIOPacket, SocketIOCodecError> decodeView(QByteArrayView payload);
    // Throws JSONEncodeError when the data holds a NaN or an infinity.
    QByteArray encoded() const;

    // An EVENT packet: ["name", args...].
    static SocketIOPacket event(const QString& name, const JSONArray& args,
                                std::optional<quint64> ackId = std::nullopt);
    // For an EVENT: the name and its arguments after the name.
    QString eventName() const;
    JSONArray eventArguments() const;

    friend bool operator==(const SocketIOPacket&, const SocketIOPacket&) = default;
};

// A plain event: an EVENT of the default namespace with no acknowledgement asked, its
// name and at most one argument ("2[name]" or "2[name, argument]"). Every reader of the
// socket's events splits its packet here, in one of two ways.
struct SocketIOPlainEvent {
    // Read in place: the name (unescaped UTF-8) and the argument (absent when there is
    // none) are in the frame `parser` holds, valid until its next parse. None for any other
    // packet, and for bytes the frame does not read exactly as JSONValue::fromData would
    // (see JSONFrame::parse), which take the decoder's way.
    struct InFrame {
        std::string_view name;
        JSONFrameValue argument;
    };
    // Inline: the client reads every event of the link through it.
    static std::optional<InFrame> read(JSONFrame& parser, QByteArrayView packet)
    {
        if (packet.size() < 2 || packet[0] != '2' || packet[1] != '[')
            return std::nullopt;
        const JSONFrameValue items = parser.parse(packet.sliced(1));
        const std::optional<std::string_view> name = items.at(0).utf8();
        if (!name || items.at(2).present())
            return std::nullopt;
        return InFrame{*name, items.at(1)};
    }

    // Through the decoder, which mends or refuses what the frame does not read: the name
    // and the first argument (null when there is none; further ones are ignored). The
    // decoder's error, or none for a packet that is no event of the default namespace.
    struct Decoded {
        QString name;
        JSONValue argument;
    };
    static std::variant<std::monostate, Decoded, SocketIOCodecError> decoded(QByteArrayView packet);
};

} // namespace qelt
