#pragma once
// A remote notification's payload read once: what kind of event it is, the person
// behind it, and its chat, message and call; and from an access decision, what a
// notice may show of that person. Beside it, the identity of one avatar request and
// the guard that lets its result count only while that request is the current one.

#include "Push/NotificationAvatar064URLPolicy.h"
#include "Values/JSONValue.h"

#include <optional>

namespace qelt {

struct NotificationAvatar064 {
    enum class Kind { message, call, missedCall, userOther, cancellation };

    struct Person {
        std::optional<QString> id;
        std::optional<QString> name;
        std::optional<QString> avatarURL; // as sent, unchecked
        friend bool operator==(const Person&, const Person&) = default;
    };

    struct Access {
        bool notificationsAllowed = false;
        bool muted = false;
        bool blocked = false;
        bool allowsSenderIdentity = false;
        bool allowsAvatarDownload = false;
        friend bool operator==(const Access&, const Access&) = default;
    };

    struct Presentation {
        std::optional<QString> personID;
        std::optional<QString> personName;
        std::optional<QUrl> personAvatarURL;
        std::optional<QUrl> groupAvatarURL;
        friend bool operator==(const Presentation&, const Presentation&) = default;
    };

    Kind kind = Kind::userOther;
    std::optional<Person> person;
    std::optional<QString> chatID;
    std::optional<QString> groupAvatarURL; // as sent, unchecked
    std::optional<QString> messageID;
    std::optional<QString> callID;
    friend bool operator==(const NotificationAvatar064&, const NotificationAvatar064&) = default;

    static NotificationAvatar064 fromPayload(const JSONValue& payload);
    // A text member of the payload as the reading counts it: a JSON string, trimmed,
    // not empty, within 4,096 UTF-8 bytes and free of control characters.
    static std::optional<QString> textField(const JSONValue& payload, QStringView key);
    // Trimmed of separators (category Z) and line breaks only; a tab or a byte order mark stays.
    static QString payloadTrimmed(const QString& text);

    std::optional<Presentation> presentation(const Access& access, const NotificationAvatar064URLPolicy& urlPolicy) const;
};

struct NotificationAvatar064Identity {
    QString accountID;
    QString requestID;
    std::optional<QString> chatID;
    std::optional<QString> messageID;
    std::optional<QString> callID;
    std::optional<QString> personID;
    friend bool operator==(const NotificationAvatar064Identity&, const NotificationAvatar064Identity&) = default;

    static NotificationAvatar064Identity make(QString accountID, QString requestID, const NotificationAvatar064& avatar);
};

struct NotificationAvatar064IdentityGuard {
    struct Ticket {
        quint64 generation = 0;
        NotificationAvatar064Identity identity;
        friend bool operator==(const Ticket&, const Ticket&) = default;
    };

    quint64 generation = 0;
    std::optional<Ticket> current;

    // A new generation; a ticket only for an identity with an account and a request.
    std::optional<Ticket> begin(const NotificationAvatar064Identity& identity);
    void invalidate();
    bool accepts(const Ticket& ticket, const NotificationAvatar064Identity& currentIdentity) const;
};

} // namespace qelt
