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
    // consumed front is dropped without moving what follows more than once. The
    // picture of a large frame is decoded as its text arrives, straight from the
    // bytes given, and only the rest of the frame is kept.
    class Decoder {
    public:
        // The messages these bytes complete, oldest first. Throws WireError or the
        // JSON reader's error; a failing frame stays at the head of the buffer, so
        // every later call fails the same way.
        std::vector<Message> append(const QByteArray& bytes);
        // Bytes of the incomplete frame received so far (its picture's text included).
        qsizetype buffered() const
        {
            return m_bytes.size() - m_offset + (m_picture ? m_picture->letters + m_picture->carried : 0);
        }
        void clear()
        {
            m_bytes.clear();
            m_offset = 0;
            m_picture.reset();
        }

    private:
        // While it is decoded, the buffer holds the frame's header and the body up to
        // the text, then (once the text has ended) the rest of the body.
        struct Picture {
            qsizetype length = 0; // of the body
            qsizetype start = 0;  // where the text begins in the body
            QByteArray bytes;     // room for the whole text
            qsizetype letters = 0; // read into bytes, whole groups
            char carry[4] = {};   // a group cut by the end of the bytes given
            int carried = 0;
            bool ended = false; // the text has ended; the rest is kept as it comes
        };

        void beginPicture(qsizetype length, qsizetype start);
        qsizetype takePicture(const char* in, qsizetype size);
        Message finishPicture();
        void restoreFrame(qsizetype start, const QByteArray& picture, qsizetype decoded);

        QByteArray m_bytes;
        qsizetype m_offset = 0; // bytes at the front already consumed
        std::optional<Picture> m_picture;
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
