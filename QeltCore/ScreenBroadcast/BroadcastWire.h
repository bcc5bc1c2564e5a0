#pragma once
// What crosses the screen-broadcast channel between the recording process and the
// application: messages as JSON bodies, each framed by a 4-byte big-endian length,
// the incremental decoder that turns received bytes back into messages, and the
// session descriptor through which the listening side announces its socket.

#include "Support/Error.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>
#include <vector>

namespace qelt {

struct BroadcastWire {
    static inline const QString appGroup = QStringLiteral("group.ru.soluvan.soluvan");
    static inline const QString extensionID = QStringLiteral("ru.soluvan.soluvan.BroadcastUpload");
    static constexpr qint64 maxPayload = 2097152; // largest JSON body of one frame
    // The decoder's buffer: the largest incomplete frame plus one received chunk.
    static constexpr qint64 maxBuffered = maxPayload + 65536 + 4;

    struct Message {
        enum class Kind { hello, video, stopped, paused };

        Kind kind = Kind::hello;
        QUuid token;
        std::optional<QByteArray> jpeg; // present exactly on video messages

        // Throws DecodingError (a missing or mistyped key, an unknown kind, a token
        // or Base64 text that does not read).
        static Message fromJSON(const JSONValue& json);
        // The compact JSON body, keys in field order, the token in upper case.
        QByteArray encoded() const;

        friend bool operator==(const Message&, const Message&) = default;
    };

    class WireError final : public Error {
    public:
        enum class Kind { invalidLength, invalidMessage };
        explicit WireError(Kind kind) : m_kind(kind) {}
        Kind kind() const { return m_kind; }
        QString description() const override;
        friend bool operator==(const WireError& a, const WireError& b) { return a.m_kind == b.m_kind; }

    private:
        Kind m_kind;
    };

    // One frame; throws WireError(invalidLength) for an empty or oversized body.
    static QByteArray packet(const Message& message);

    // Owned by one reader. Complete frames leave the buffer at once, so it never
    // holds more than one incomplete frame; bytes are copied in once and the
    // consumed front is dropped without moving what follows more than once.
    class Decoder {
    public:
        // The messages these bytes complete, oldest first. Throws WireError or the
        // JSON reader's error; a failing frame stays at the head of the buffer, so
        // every later call fails the same way.
        std::vector<Message> append(const QByteArray& bytes);
        qsizetype buffered() const { return m_bytes.size() - m_offset; }
        void clear()
        {
            m_bytes.clear();
            m_offset = 0;
        }

    private:
        QByteArray m_bytes;
        qsizetype m_offset = 0; // bytes at the front already consumed
    };
};

QString rawValue(BroadcastWire::Message::Kind kind);
std::optional<BroadcastWire::Message::Kind> broadcastKindFromRawValue(QStringView text);

struct BroadcastSessionDescriptor {
    static inline const QString filename = QStringLiteral("vamo-broadcast.json");
    static constexpr qsizetype maxSocketNameBytes = 24;

    QUuid token;
    QString socketName; // "vb-" + a middle part + ".sock", a file name, not a path
    Date createdAt;

    // Whether a reader may use it: made at most 120 s before `now` and at most 5 s
    // after, and a socket name of the required form that is a plain file name of
    // printable characters.
    bool valid(Date now) const;

    // createdAt is written as an RFC 3339 UTC date-time with milliseconds.
    JSONValue toJSON() const;
    static BroadcastSessionDescriptor fromJSON(const JSONValue& json); // throws DecodingError

    friend bool operator==(const BroadcastSessionDescriptor&, const BroadcastSessionDescriptor&) = default;
};

} // namespace qelt
