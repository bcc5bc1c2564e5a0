/*
 * Converts broadcast messages to framed JSON and back, and converts and checks the descriptor of a
 * session. On the way out packet() encodes a message and puts its length in front; on the way in
 * Decoder::append() gathers bytes, cuts out complete frames and hands their bodies to
 * Message::fromJSON(). Messages and descriptors share the helpers for required strings and
 * canonical UUIDs, so both report a bad field as the same kind of DecodingError. Framing errors,
 * and a picture that does not fit the kind of its message, are WireErrors. The decoder's buffer
 * and offset are the only state kept between calls.
 */
#include "ScreenBroadcast/BroadcastWire.h"

#include "Values/DecodingError.h"

#include <QtCore/QtEndian>

#include <array>

namespace qelt {

namespace {

// An absent key and a key holding null are told apart: the first gives keyNotFound with an empty
// path, the second valueNotFound with the key as its path. The text can name String because
// requiredString() is the only caller.
const JSONValue& required(const JSONObject& object, const char* key)
{
    const JSONValue* value = object.find(QString::fromLatin1(key));
    if (!value)
        throw DecodingError(DecodingError::Kind::keyNotFound, {},
                            QStringLiteral("No value associated with key %1.").arg(QLatin1String(key)));
    if (value->isNull())
        throw DecodingError(DecodingError::Kind::valueNotFound, {QString::fromLatin1(key)},
                            QStringLiteral("Expected String value but found null instead."));
    return *value;
}

QString requiredString(const JSONObject& object, const char* key)
{
    const JSONValue& value = required(object, key);
    if (value.kind() != JSONValue::Kind::String)
        throw DecodingError::mismatch({QString::fromLatin1(key)}, "String", value);
    return *value.stringValue();
}

[[noreturn]] void corrupted(const char* key, const QString& why)
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, {QString::fromLatin1(key)}, why);
}

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Only the canonical 8-4-4-4-12 form, in either case.
std::optional<QUuid> canonicalUuid(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != QLatin1Char('-') : !isHex(text[i]))
            return std::nullopt;
    }
    // QUuid::fromString() also takes other spellings, such as one in braces, so the loop has to
    // settle the form first.
    return QUuid::fromString(text);
}

QString tokenText(const QUuid& token) { return token.toString(QUuid::WithoutBraces).toUpper(); }

// Value of each Base64 letter; 0x80 marks everything else.
constexpr std::array<quint8, 128> kBase64Values = [] {
    std::array<quint8, 128> t{};
    t.fill(0x80);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (quint8 i = 0; i < 64; ++i)
        t[size_t(quint8(letters[i]))] = i;
    return t;
}();

// Standard Base64 with padding, nothing else, read straight from the text in one pass
// (a picture is two mebibytes of it per frame).
std::optional<QByteArray> strictBase64(QStringView text)
{
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    if (size == 0)
        return QByteArray();
    const char16_t* in = text.utf16();
    const int padding = in[size - 1] == u'=' ? (in[size - 2] == u'=' ? 2 : 1) : 0;
    // The exact size, as the bytes start uninitialized and must all be written: 8 letters ending
    // in one '=' make 8 / 4 * 3 - 1 = 5 bytes, 3 from the loop and 2 from the padded group.
    QByteArray out((size / 4) * 3 - padding, Qt::Uninitialized);
    char* to = out.data();
    const qsizetype whole = size - (padding ? 4 : 0);
    const auto value = [](char16_t c) -> quint32 { return c < 128 ? kBase64Values[c] : 0x80; };
    for (qsizetype i = 0; i < whole; i += 4) {
        const quint32 a = value(in[i]), b = value(in[i + 1]), c = value(in[i + 2]), d = value(in[i + 3]);
        // Letter values end at 63, so bit 7 of the combined value is set only if one of the four
        // is no Base64 letter. An '=' before the last group is refused here too.
        if ((a | b | c | d) & 0x80)
            return std::nullopt;
        const quint32 v = (a << 18) | (b << 12) | (c << 6) | d;
        to[0] = char(v >> 16);
        to[1] = char(v >> 8);
        to[2] = char(v);
        to += 3;
    }
    if (padding) {
        const qsizetype i = whole;
        // For "TWE=" the values are 19, 22 and 4, v is 0x4D6100 and the bytes written are 4D 61.
        // With two '=' only the first byte is written.
        const quint32 a = value(in[i]), b = value(in[i + 1]);
        const quint32 c = padding == 1 ? value(in[i + 2]) : 0;
        if ((a | b | c) & 0x80)
            return std::nullopt;
        const quint32 v = (a << 18) | (b << 12) | (c << 6);
        to[0] = char(v >> 16);
        if (padding == 1)
            to[1] = char(v >> 8);
    }
    return out;
}

} // namespace

QString rawValue(BroadcastWire::Message::Kind kind)
{
    using K = BroadcastWire::Message::Kind;
    switch (kind) {
    case K::hello: return QStringLiteral("hello");
    case K::video: return QStringLiteral("video");
    case K::stopped: return QStringLiteral("stopped");
    case K::paused: return QStringLiteral("paused");
    }
    return {};
}

// Compares with rawValue(), case included, so the names stand in one place. A new kind needs a
// case there and an entry in this loop's list, or it can be sent but not read.
std::optional<BroadcastWire::Message::Kind> broadcastKindFromRawValue(QStringView text)
{
    using K = BroadcastWire::Message::Kind;
    for (const K k : {K::hello, K::video, K::stopped, K::paused})
        if (text == rawValue(k))
            return k;
    return std::nullopt;
}

QString BroadcastWire::WireError::description() const
{
    return m_kind == Kind::invalidLength ? QStringLiteral("broadcast frame: invalid length")
                                         : QStringLiteral("broadcast frame: invalid message");
}

// Throws at the first field that does not read, in the order kind, token, jpeg. A null jpeg counts
// as absent, while an empty string gives a present but empty picture. Whether the picture suits
// the kind is not checked here; Decoder::append() does that.
BroadcastWire::Message BroadcastWire::Message::fromJSON(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object)
        throw DecodingError::mismatch({}, "Dictionary<String, Any>", json);
    Message message;
    const QString kind = requiredString(*object, "kind");
    const auto parsedKind = broadcastKindFromRawValue(kind);
    if (!parsedKind)
        corrupted("kind", QStringLiteral("Cannot initialize Kind from invalid String value %1").arg(kind));
    message.kind = *parsedKind;
    const auto token = canonicalUuid(requiredString(*object, "token"));
    if (!token)
        corrupted("token", QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    message.token = *token;
    if (const JSONValue* jpeg = object->find(u"jpeg"); jpeg && !jpeg->isNull()) {
        if (jpeg->kind() != JSONValue::Kind::String)
            throw DecodingError::mismatch({QStringLiteral("jpeg")}, "String", *jpeg);
        const QString text = *jpeg->stringValue();
        auto bytes = strictBase64(text);
        if (!bytes)
            corrupted("jpeg", QStringLiteral("Encountered Data is not valid Base64."));
        message.jpeg = std::move(*bytes);
    }
    return message;
}

QByteArray BroadcastWire::Message::encoded() const
{
    const QByteArray image = jpeg ? jpeg->toBase64() : QByteArray();
    QByteArray out;
    // The fixed text fits in 80 bytes: a video message has 73 besides its picture, a stopped
    // message 65 in all. The JSON can be put together by hand because kind names, UUIDs and Base64
    // hold nothing that needs escaping.
    out.reserve(80 + image.size());
    out += R"({"kind":")";
    out += rawValue(kind).toLatin1();
    out += R"(","token":")";
    out += tokenText(token).toLatin1();
    out += '"';
    if (jpeg) {
        out += R"(,"jpeg":")";
        out += image;
        out += '"';
    }
    out += '}';
    return out;
}

QByteArray BroadcastWire::packet(const Message& message)
{
    const QByteArray body = message.encoded();
    // The limit applies to the Base64 form, a third larger than the picture: with 73 bytes of
    // other text, a video message can carry at most 1572807 picture bytes.
    if (body.isEmpty() || body.size() > maxPayload)
        throw WireError(WireError::Kind::invalidLength);
    QByteArray frame(4, Qt::Uninitialized);
    // The length counts the body without these four bytes: a body of 65 bytes is preceded by 00 00
    // 00 41.
    qToBigEndian(quint32(body.size()), frame.data());
    frame += body;
    return frame;
}

std::vector<BroadcastWire::Message> BroadcastWire::Decoder::append(const QByteArray& bytes)
{
    // Checked before the buffer is touched, so a refused chunk leaves it as it was. Only unread
    // bytes count, not the consumed ones still at the front.
    if (buffered() + bytes.size() > maxBuffered)
        throw WireError(WireError::Kind::invalidLength);
    if (m_offset > 0) {
        // What is left is less than one frame.
        m_bytes.remove(0, m_offset);
        m_offset = 0;
    }
    m_bytes.append(bytes);
    std::vector<Message> out;
    while (buffered() >= 4) {
        const char* head = m_bytes.constData() + m_offset;
        const quint32 length = qFromBigEndian<quint32>(head);
        // Judged as soon as the four length bytes are there, so a frame with an impossible length
        // is refused without waiting for its body.
        if (length == 0 || length > maxPayload)
            throw WireError(WireError::Kind::invalidLength);
        if (buffered() < 4 + qsizetype(length)) {
            // Room for the rest of the frame and the next chunk, so that filling it
            // copies each byte once.
            const qsizetype wanted = m_offset + 4 + qsizetype(length) + 65536;
            if (m_bytes.capacity() < wanted)
                m_bytes.reserve(wanted);
            break;
        }
        // The body is parsed in place, without a copy. This holds only while m_bytes is left
        // alone, so nothing may append to it or shrink it before the message is built.
        Message message = Message::fromJSON(JSONValue::fromData(QByteArray::fromRawData(head + 4, length)));
        const bool isVideo = message.kind == Message::Kind::video;
        // A video message needs a picture of at least one byte; the other kinds may have no jpeg
        // at all, not even an empty one.
        if (isVideo ? !message.jpeg || message.jpeg->isEmpty() : message.jpeg.has_value())
            throw WireError(WireError::Kind::invalidMessage);
        out.push_back(std::move(message));
        // Moved only after the message has passed every check; this is what keeps a failing frame
        // at the head.
        m_offset += 4 + qsizetype(length);
    }
    if (m_offset == m_bytes.size()) {
        // Unlike clear(), this keeps the allocated room for the next frame, and the next call has
        // no front to remove.
        m_bytes.resize(0);
        m_offset = 0;
    }
    return out;
}

bool BroadcastSessionDescriptor::valid(Date now) const
{
    // Seconds since creation, negative when createdAt lies ahead of `now`: a descriptor made 3 s
    // ahead has age -3 and passes, one 121 s old does not.
    const double age = double(now.microsecondsSinceEpoch - createdAt.microsecondsSinceEpoch) / 1e6;
    if (!(age >= -5 && age <= 120))
        return false;
    if (!socketName.startsWith(QLatin1String("vb-")) || !socketName.endsWith(QLatin1String(".sock")))
        return false;
    if (socketName.contains(QLatin1Char('/')) || socketName.contains(QLatin1String("..")))
        return false;
    // A zero byte would cut the name short where it becomes a C string, and other
    // control bytes have no place in a file name.
    for (const QChar c : socketName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    // Counted in UTF-8 bytes, not characters: "vb-" and ".sock" take 8 of the 24, which leaves 16
    // for the middle part.
    return socketName.toUtf8().size() <= maxSocketNameBytes;
}

JSONValue BroadcastSessionDescriptor::toJSON() const
{
    // Digits below a millisecond are dropped, so a descriptor read back may not compare equal to
    // the one written.
    return JSONValue::object({
        {QStringLiteral("token"), tokenText(token)},
        {QStringLiteral("socketName"), socketName},
        {QStringLiteral("createdAt"), createdAt.toUTCDateTime().toString(Qt::ISODateWithMs)},
    });
}

// Checks only that the fields are there and can be read. Age and socket name are left to valid(),
// which the reader has to call before using the result.
BroadcastSessionDescriptor BroadcastSessionDescriptor::fromJSON(const JSONValue& json)
{
    const JSONObject* object = json.object();
    if (!object)
        throw DecodingError::mismatch({}, "Dictionary<String, Any>", json);
    BroadcastSessionDescriptor d;
    const auto token = canonicalUuid(requiredString(*object, "token"));
    if (!token)
        corrupted("token", QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    d.token = *token;
    d.socketName = requiredString(*object, "socketName");
    const auto created = JSONValue::parseISODate(requiredString(*object, "createdAt"));
    if (!created)
        corrupted("createdAt", QStringLiteral("Expected date string to be ISO8601-formatted."));
    d.createdAt = *created;
    return d;
}

} // namespace qelt
