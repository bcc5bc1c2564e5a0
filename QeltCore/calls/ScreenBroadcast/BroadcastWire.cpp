#include "ScreenBroadcast/BroadcastWire.h"

#include "ScreenBroadcast/BroadcastBase64.h"
#include "Values/DecodingError.h"

#include <QtCore/QtEndian>

#include <cstring>
#include <string_view>
#include <utility>

namespace qelt {

namespace {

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
    return QUuid::fromString(text);
}

QString tokenText(const QUuid& token) { return token.toString(QUuid::WithoutBraces).toUpper(); }

// The picture frame as writers lay it out: a short head of JSON, the picture's Base64
// text, a short tail. Read without the picture going through the JSON reader (two
// mebibytes of it a frame): the head and tail are read as JSON with the text left out,
// the text is decoded straight from the frame's bytes. That reads the same as the
// whole body would whenever the text holds nothing but Base64 letters and padding
// (which never change what the JSON means) and "jpeg" is named nowhere else; anything
// else takes the ordinary road, where the whole body is read as JSON.
constexpr std::string_view kOpening = "\"jpeg\":\"";
constexpr std::string_view kName = "\"jpeg\"";
constexpr qsizetype kHeadWindow = 256; // where the opening is looked for
constexpr qsizetype kPictureLeast = 4096; // smaller frames are read whole

bool escapeFreeWithoutName(std::string_view text)
{
    return text.find('\\') == std::string_view::npos && text.find(kName) == std::string_view::npos;
}

// Where the text begins in a body whose first bytes (at least the window's, or all) are
// given; none when the body is not laid out so. Without escapes, the quotes found are
// the JSON's own, and the text found is the key.
std::optional<qsizetype> pictureStart(const char* body, qsizetype available)
{
    const std::string_view front(body, std::size_t(std::min(available, kHeadWindow)));
    const std::size_t at = front.find(kOpening);
    if (at == std::string_view::npos || !escapeFreeWithoutName(front.substr(0, at)))
        return std::nullopt;
    return qsizetype(at + kOpening.size());
}

// The message of a picture frame from its head (the body up to the text), the picture
// decoded so far (`size` bytes of whole groups) and the rest of the body after the
// letters read; none when the rest does not finish the text as the layout wants.
std::optional<BroadcastWire::Message> finishPicture(std::string_view head, QByteArray& picture, qsizetype size,
                                                    std::string_view rest)
{
    const std::size_t close = rest.find('"');
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string_view last = rest.substr(0, close);
    if (!last.empty()) {
        // Only a padded last group may be left.
        if (last.size() != 4 || last[3] != '=')
            return std::nullopt;
        const std::optional<QByteArray> bytes = BroadcastBase64::decodeStrict(QString::fromLatin1(last.data(), 4));
        if (!bytes)
            return std::nullopt;
        std::memcpy(picture.data() + size, bytes->constData(), std::size_t(bytes->size()));
        size += bytes->size();
    }
    const std::string_view after = rest.substr(close);
    if (!escapeFreeWithoutName(after))
        return std::nullopt;

    QByteArray json;
    json.reserve(qsizetype(head.size() + after.size()));
    json.append(head.data(), qsizetype(head.size()));
    json.append(after.data(), qsizetype(after.size()));
    BroadcastWire::Message message;
    try {
        message = BroadcastWire::Message::fromJSON(JSONValue::fromData(json));
    } catch (...) {
        return std::nullopt; // the ordinary road says why
    }
    if (message.jpeg) { // else the key was inside another object
        picture.resize(size);
        message.jpeg = std::move(picture);
    }
    return message;
}

std::optional<BroadcastWire::Message> pictureFrame(const char* body, qsizetype length)
{
    const std::optional<qsizetype> start = pictureStart(body, length);
    if (!start)
        return std::nullopt;
    const qsizetype room = length - *start;
    QByteArray picture((room / 4) * 3, Qt::Uninitialized);
    const qsizetype read = BroadcastBase64::decodeBlocks(body + *start, room, picture.data());
    return finishPicture(std::string_view(body, std::size_t(*start)), picture, (read / 4) * 3,
                         std::string_view(body + *start + read, std::size_t(room - read)));
}

void checkPicture(const BroadcastWire::Message& message)
{
    const bool isVideo = message.kind == BroadcastWire::Message::Kind::video;
    if (isVideo ? !message.jpeg || message.jpeg->isEmpty() : message.jpeg.has_value())
        throw BroadcastWire::WireError(BroadcastWire::WireError::Kind::invalidMessage);
}

BroadcastWire::Message readBody(const char* body, qsizetype length)
{
    std::optional<BroadcastWire::Message> message = pictureFrame(body, length);
    if (!message)
        message = BroadcastWire::Message::fromJSON(JSONValue::fromData(QByteArray::fromRawData(body, length)));
    checkPicture(*message);
    return std::move(*message);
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
        auto bytes = BroadcastBase64::decodeStrict(text);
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
    if (body.isEmpty() || body.size() > maxPayload)
        throw WireError(WireError::Kind::invalidLength);
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), frame.data());
    frame += body;
    return frame;
}

std::vector<BroadcastWire::Message> BroadcastWire::Decoder::append(const QByteArray& bytes)
{
    if (buffered() + bytes.size() > maxBuffered)
        throw WireError(WireError::Kind::invalidLength);
    if (m_offset > 0) {
        // What is left is less than one frame.
        m_bytes.remove(0, m_offset);
        m_offset = 0;
    }
    const char* in = bytes.constData();
    qsizetype size = bytes.size();
    std::vector<Message> out;
    while (m_picture) {
        const qsizetype taken = takePicture(in, size);
        in += taken;
        size -= taken;
        const Picture& p = *m_picture;
        if (p.start + p.letters + p.carried + (m_bytes.size() - m_offset - 4 - p.start) < p.length)
            return out; // all taken, the frame goes on
        try {
            out.push_back(finishPicture());
        } catch (...) {
            m_bytes.append(in, size);
            throw;
        }
    }
    m_bytes.append(in, size);
    while (buffered() >= 4) {
        const char* head = m_bytes.constData() + m_offset;
        const quint32 length = qFromBigEndian<quint32>(head);
        if (length == 0 || length > maxPayload)
            throw WireError(WireError::Kind::invalidLength);
        const qsizetype body = buffered() - 4;
        if (body < qsizetype(length)) {
            if (qsizetype(length) >= kPictureLeast && body >= kHeadWindow) {
                if (const std::optional<qsizetype> start = pictureStart(head + 4, body)) {
                    beginPicture(qsizetype(length), *start);
                    break;
                }
            }
            // Room for the rest of the frame and the next chunk, so that filling it
            // copies each byte once.
            const qsizetype wanted = m_offset + 4 + qsizetype(length) + 65536;
            if (m_bytes.capacity() < wanted)
                m_bytes.reserve(wanted);
            break;
        }
        out.push_back(readBody(head + 4, qsizetype(length)));
        m_offset += 4 + qsizetype(length);
    }
    if (m_offset == m_bytes.size() && !m_picture) {
        m_bytes.resize(0);
        m_offset = 0;
    }
    return out;
}

void BroadcastWire::Decoder::beginPicture(qsizetype length, qsizetype start)
{
    Picture p;
    p.length = length;
    p.start = start;
    p.bytes = QByteArray(((length - start) / 4) * 3, Qt::Uninitialized);
    const qsizetype headEnd = m_offset + 4 + start;
    // Only the head is copied; the text received so far (less than the frame) is taken
    // from where it lies.
    const QByteArray received = std::exchange(m_bytes, QByteArray());
    m_bytes = received.left(headEnd);
    m_picture = std::move(p);
    takePicture(received.constData() + headEnd, received.size() - headEnd);
}

// Takes the bytes of the frame that `in` holds, up to the frame's end.
qsizetype BroadcastWire::Decoder::takePicture(const char* in, qsizetype size)
{
    Picture& p = *m_picture;
    const qsizetype rest = m_bytes.size() - m_offset - 4 - p.start;
    const qsizetype take = std::min(size, p.length - (p.start + p.letters + p.carried + rest));
    const auto end = [&](const char* from, qsizetype count) {
        m_bytes.append(p.carry, p.carried);
        p.carried = 0;
        m_bytes.append(from, count);
        p.ended = true;
    };
    if (p.ended) {
        m_bytes.append(in, take);
        return take;
    }
    qsizetype at = 0;
    if (p.carried > 0) {
        while (p.carried < 4 && at < take)
            p.carry[p.carried++] = in[at++];
        if (p.carried < 4)
            return at;
        if (BroadcastBase64::decodeBlocks(p.carry, 4, p.bytes.data() + (p.letters / 4) * 3) != 4) {
            end(in + at, take - at);
            return take;
        }
        p.letters += 4;
        p.carried = 0;
    }
    const qsizetype read = BroadcastBase64::decodeBlocks(in + at, take - at, p.bytes.data() + (p.letters / 4) * 3);
    p.letters += read;
    at += read;
    const qsizetype left = take - at;
    if (left >= 4) { // a group that is not all letters: the text ends in it
        end(in + at, left);
    } else {
        std::memcpy(p.carry, in + at, std::size_t(left));
        p.carried = int(left);
    }
    return take;
}

BroadcastWire::Message BroadcastWire::Decoder::finishPicture()
{
    Picture p = std::move(*m_picture);
    m_picture.reset();
    m_bytes.append(p.carry, p.carried); // a cut group at the very end is part of the rest
    const qsizetype headAt = m_offset + 4;
    const qsizetype decoded = (p.letters / 4) * 3;
    const std::string_view head(m_bytes.constData() + headAt, std::size_t(p.start));
    const std::string_view rest(m_bytes.constData() + headAt + p.start, std::size_t(m_bytes.size() - headAt - p.start));
    std::optional<Message> message = qelt::finishPicture(head, p.bytes, decoded, rest);
    if (!message) {
        restoreFrame(p.start, p.bytes, decoded);
        message = readBody(m_bytes.constData() + headAt, p.length); // the frame stays if this throws
    } else {
        try {
            checkPicture(*message);
        } catch (...) {
            restoreFrame(p.start, message->jpeg ? *message->jpeg : p.bytes, decoded);
            throw;
        }
    }
    m_offset = m_bytes.size();
    return std::move(*message);
}

// The frame as it came, at the head of the buffer: the letters read are the Base64 of
// the bytes they gave, whole groups without padding.
void BroadcastWire::Decoder::restoreFrame(qsizetype start, const QByteArray& picture, qsizetype decoded)
{
    const qsizetype textAt = m_offset + 4 + start;
    const QByteArray rest = m_bytes.mid(textAt);
    m_bytes.truncate(textAt);
    m_bytes.append(QByteArray::fromRawData(picture.constData(), decoded).toBase64());
    m_bytes.append(rest);
}

bool BroadcastSessionDescriptor::valid(Date now) const
{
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
    return socketName.toUtf8().size() <= maxSocketNameBytes;
}

JSONValue BroadcastSessionDescriptor::toJSON() const
{
    return JSONValue::object({
        {QStringLiteral("token"), tokenText(token)},
        {QStringLiteral("socketName"), socketName},
        {QStringLiteral("createdAt"), createdAt.toUTCDateTime().toString(Qt::ISODateWithMs)},
    });
}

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
