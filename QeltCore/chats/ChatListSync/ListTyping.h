#pragma once
// The decoders of the realtime payloads that the chat list follows: someone typing in a
// chat, and a change of the user's membership or of a block. Each yields a complete
// value or nothing.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ListTyping {
    QString chatId; // never empty
    QString name; // empty when the event gives none
    std::optional<QString> userId;
    bool typing = true;

    // None for the user's own typing echoed back.
    static std::optional<ListTyping> fromData(const JSONValue& data, const std::optional<QString>& myId);
    // "печатает…", after the name outside one-to-one chats.
    QString label(bool isDirect) const;

    friend bool operator==(const ListTyping&, const ListTyping&) = default;
};

struct ChatMemberUpdate {
    static inline const QString event = QStringLiteral("chat:member-updated");
    static inline const QString blockEvent = QStringLiteral("user:block-updated");

    QString chatId; // never empty
    std::optional<Date> clearedAt;

    // A bad date leaves clearedAt absent; it never rejects the payload.
    static std::optional<ChatMemberUpdate> fromData(const JSONValue& data);

    friend bool operator==(const ChatMemberUpdate&, const ChatMemberUpdate&) = default;
};

} // namespace qelt
