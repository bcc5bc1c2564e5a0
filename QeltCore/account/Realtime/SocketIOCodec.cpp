/*
 * Turns the bytes of realtime frames into typed packets and back, one layer at a time. The digit
 * in front of a text frame gives the Engine.IO type, the open packet's payload becomes the
 * handshake, and a message's payload goes through the Socket.IO decoder, which the plain-event
 * reader builds on. Decoders return a variant of result or error and turn the parser's
 * JSONParseError into such an error, while encoding lets exceptions through. No state is kept
 * between calls.
 */
#include "Realtime/SocketIOCodec.h"

#include <limits>

namespace qelt {

namespace {

SocketIOCodecError failure(const char* reason)
{
    return SocketIOCodecError{QString::fromLatin1(reason)};
}

// Compares ASCII values only, so a byte of a multi-byte UTF-8 character is no digit, whether char
// is signed or not.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The kind is tested first, so a text such as "25000" gives none, just like 0 or -1.
std::optional<qint64> positiveInteger(const JSONValue& value)
{
    if (value.kind() != JSONValue::Kind::Int)
        return std::nullopt;
    const auto n = value.intValue();
    if (!n || *n <= 0)
        return std::nullopt;
    return n;
}

} // namespace

std::variant<EngineIOPacket::Type, SocketIOCodecError> EngineIOPacket::decodeType(QByteArrayView frame)
{
    if (frame.isEmpty())
        return failure("empty Engine.IO frame");
    const char c = frame.front();
    // The range matches the seven enumerators Open to Noop, so the cast below cannot produce a
    // value outside the enum.
    if (c < '0' || c > '6')
        return failure("unknown Engine.IO packet type");
    return Type(c - '0');
}

std::variant<EngineIOPacket, SocketIOCodecError> EngineIOPacket::decode(const QByteArray& frame)
{
    auto type = decodeType(frame);
    if (auto* error = std::get_if<SocketIOCodecError>(&type))
        return std::move(*error);
    // Only one layer is peeled off: "42[...]" becomes Message with the payload "2[...]", and a
    // bare "2" becomes Ping with an empty payload.
    return EngineIOPacket{std::get<Type>(type), frame.mid(1)};
}

QByteArray EngineIOPacket::encoded() const
{
    QByteArray out;
    out.reserve(payload.size() + 1);
    out.append(char('0' + int(type)));
    out.append(payload);
    return out;
}

std::variant<EngineIOHandshake, SocketIOCodecError> EngineIOHandshake::fromPayload(const QByteArray& payload)
{
    JSONValue json;
    try {
        json = JSONValue::fromData(payload);
    } catch (const JSONParseError&) {
        return failure("open packet is not JSON");
    }
    if (!json.object())
        return failure("open packet is not an object");
    EngineIOHandshake handshake;
    const JSONValue& sid = json["sid"];
    if (sid.kind() != JSONValue::Kind::String || sid.stringValue()->isEmpty())
        return failure("open packet without sid");
    handshake.sid = *sid.stringValue();
    const auto interval = positiveInteger(json["pingInterval"]);
    const auto timeout = positiveInteger(json["pingTimeout"]);
    if (!interval || !timeout)
        return failure("open packet without ping timings");
    handshake.pingIntervalMs = *interval;
    handshake.pingTimeoutMs = *timeout;
    // Optional, unlike the timings: a missing, zero or non-integer value keeps the default of
    // 1000000 instead of failing the handshake.
    if (const auto max = positiveInteger(json["maxPayload"]))
        handshake.maxPayload = *max;
    return handshake;
}

std::variant<SocketIOPacket, SocketIOCodecError> SocketIOPacket::decode(const QByteArray& payload)
{
    return decodeView(payload);
}

// Reads left to right with i at the first unread byte: type, attachment count, namespace, ack id,
// JSON. For 51-/chat,7["x"] that gives type 5, one attachment, "/chat", id 7 and the array ["x"].
std::variant<SocketIOPacket, SocketIOCodecError> SocketIOPacket::decodeView(QByteArrayView payload)
{
    const qsizetype n = payload.size();
    if (n == 0)
        return failure("empty Socket.IO packet");
    const char c = payload.front();
    if (c < '0' || c > '6')
        return failure("unknown Socket.IO packet type");
    SocketIOPacket packet;
    packet.type = Type(c - '0');
    qsizetype i = 1;

    if (packet.type == Type::BinaryEvent || packet.type == Type::BinaryAck) {
        const qsizetype dash = payload.indexOf('-', i);
        // At most six digits are let through, so the count stays at or below 999999 and cannot
        // overflow the int.
        if (dash < 0 || dash == i || dash - i > 6)
            return failure("binary packet without attachment count");
        int count = 0;
        for (qsizetype k = i; k < dash; ++k) {
            if (!isDigit(payload[k]))
                return failure("binary packet with a bad attachment count");
            count = count * 10 + (payload[k] - '0');
        }
        packet.attachments = count;
        i = dash + 1;
    }

    // The comma ends the namespace and is skipped; without one, as in "0/chat", the namespace runs
    // to the end of the packet. With no leading slash the default "/" stays.
    if (i < n && payload[i] == '/') {
        qsizetype end = payload.indexOf(',', i);
        if (end < 0)
            end = n;
        packet.nsp = QString::fromUtf8(payload.constData() + i, end - i);
        i = end < n ? end + 1 : n;
    }

    // Taking every leading digit is unambiguous, because the data shapes accepted below start with
    // a brace, a bracket or a quote.
    if (i < n && isDigit(payload[i])) {
        quint64 id = 0;
        while (i < n && isDigit(payload[i])) {
            const quint64 digit = quint64(payload[i] - '0');
            // Tested before multiplying, since unsigned overflow would wrap silently. With id at
            // 1844674407370955161 a next digit of 5 still fits the maximum exactly, while 6 is
            // refused.
            if (id > (std::numeric_limits<quint64>::max() - digit) / 10)
                return failure("ack id out of range");
            id = id * 10 + digit;
            ++i;
        }
        packet.ackId = id;
    }

    if (i < n) {
        try {
            // The parser copies into its own padded buffer; no copy of ours is needed.
            packet.data = JSONValue::fromData(QByteArray::fromRawData(payload.data() + i, n - i));
        } catch (const JSONParseError&) {
            return failure("Socket.IO packet data is not JSON");
        }
    }

    // Null means that no JSON came at all. A literal JSON null counts as data and fails the checks
    // of every type.
    const JSONValue* data = packet.data ? &*packet.data : nullptr;
    switch (packet.type) {
    case Type::Connect:
        if (data && !data->object())
            return failure("CONNECT data is not an object");
        break;
    case Type::Disconnect:
        if (data)
            return failure("DISCONNECT with data");
        break;
    case Type::Event:
    case Type::BinaryEvent: {
        const JSONArray* args = data ? data->array() : nullptr;
        if (!args || args->empty() || args->front().kind() != JSONValue::Kind::String)
            return failure("EVENT without a name");
        break;
    }
    case Type::Ack:
    case Type::BinaryAck:
        if (!packet.ackId)
            return failure("ACK without an id");
        if (!data || !data->array())
            return failure("ACK data is not an array");
        break;
    case Type::ConnectError:
        if (!data || !(data->object() || data->kind() == JSONValue::Kind::String))
            return failure("CONNECT_ERROR without a reason");
        break;
    }
    return packet;
}

QByteArray SocketIOPacket::encoded() const
{
    QByteArray out;
    out.append(char('0' + int(type)));
    if (type == Type::BinaryEvent || type == Type::BinaryAck) {
        out.append(QByteArray::number(attachments));
        out.append('-');
    }
    // The default namespace is left out, and decoding fills it in again. An event "hi" with
    // argument 1 and ack id 5 is written as 25["hi",1].
    if (nsp != QLatin1String("/")) {
        out.append(nsp.toUtf8());
        out.append(',');
    }
    if (ackId)
        out.append(QByteArray::number(*ackId));
    if (data)
        out.append(data->encoded());
    return out;
}

SocketIOPacket SocketIOPacket::event(const QString& name, const JSONArray& args, std::optional<quint64> ackId)
{
    JSONArray items;
    items.reserve(args.size() + 1);
    items.emplace_back(name);
    items.insert(items.end(), args.begin(), args.end());
    SocketIOPacket packet;
    packet.type = Type::Event;
    packet.ackId = ackId;
    packet.data = JSONValue(std::move(items));
    return packet;
}

QString SocketIOPacket::eventName() const
{
    if (!data)
        return {};
    return (*data)[0].stringValue().value_or(QString());
}

JSONArray SocketIOPacket::eventArguments() const
{
    const JSONArray* items = data ? data->array() : nullptr;
    if (!items || items->size() < 2)
        return {};
    return JSONArray(items->begin() + 1, items->end());
}

std::variant<std::monostate, SocketIOPlainEvent::Decoded, SocketIOCodecError>
SocketIOPlainEvent::decoded(QByteArrayView packet)
{
    auto decoded = SocketIOPacket::decodeView(packet);
    if (auto* error = std::get_if<SocketIOCodecError>(&decoded))
        return std::move(*error);
    const SocketIOPacket& event = std::get<SocketIOPacket>(decoded);
    // A valid packet of another kind gives monostate rather than an error, so callers can tell it
    // from malformed input.
    if (event.type != SocketIOPacket::Type::Event || event.nsp != QLatin1String("/") || event.ackId || !event.data)
        return std::monostate();
    const JSONArray& items = *event.data->array(); // checked by the decoder
    // A missing argument becomes null, so 2["x"] and 2["x",null] give the same result.
    return Decoded{items.front().stringValue().value_or(QString()), items.size() > 1 ? items[1] : JSONValue()};
}

} // namespace qelt
