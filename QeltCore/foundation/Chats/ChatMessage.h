#pragma once
// One message of a chat, as the server sends it or as this device holds it before the
// server has it. A message that exists only here has an id beginning with "local_".

#include "Chats/Attachment.h"
#include "Chats/ChatReplyAttachmentSnapshot.h"
#include "Values/Date.h"
#include "Values/EnumCases.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace qelt {

struct ChatMessage {
    enum class Status { sent, sending, failed };

    // Reaction (an emoji) to the users who gave it.
    using Reactions = std::map<QString, QStringList>;

    static inline const QString localIdPrefix = QStringLiteral("local_");

    std::optional<QString> clientId; // the sender's own id of the message, echoed by the server
    std::optional<QString> localFailureNote;
    QString id;
    QString chatId;
    QString senderId;
    std::optional<QString> text;
    Date createdAt;
    QString senderName; // the sender's first name; empty when unknown
    std::optional<QString> senderAvatar;
    std::vector<Attachment> attachments;
    std::optional<QString> replyToId;
    std::optional<QString> replyToText;
    std::optional<QString> replyToSender;
    bool replyToDeleted = false;
    std::optional<ChatReplyAttachmentSnapshot> replyAttachment; // absent when replyToDeleted
    std::optional<Date> editedAt;
    Reactions reactions;
    std::optional<QString> forwardedFrom;
    Status status = Status::sent;
    QString type = QStringLiteral("text"); // "call" for call records
    std::optional<JSONValue> call;         // the call record, as received

    // The server's message object; none without a non-empty "id" and "chatId" and a
    // "senderId" with a text form. now is the creation time when "createdAt" is unreadable.
    // A message read from JSON is never sending.
    static std::optional<ChatMessage> fromJSON(const JSONValue& json, Date now);
    // The memberwise form: the fields as given, without replyAttachment when the reply
    // is deleted.
    static ChatMessage make(ChatMessage fields);

    // Only arrays under an object's members count; their elements' text forms, in order.
    static Reactions parseReactions(const JSONValue* json);

    // This newer copy with the reply details of an older copy of the same message filled in.
    ChatMessage keepingReply(const ChatMessage& other) const;

    // The database form. Reading requires "id", "chatId", "senderId", "createdAt",
    // "senderName", "attachments", "replyToDeleted", "reactions", "status" and "type", and
    // applies no normalisation; it throws DecodingError on a missing or mistyped member.
    JSONValue stored() const;
    // The same bytes as stored().encoded(), written straight from the fields.
    QByteArray storedEncoded() const;
    static ChatMessage fromStored(const JSONValue& stored);

    bool isLocal() const { return id.startsWith(localIdPrefix); }
    bool isPending() const { return isLocal() && status != Status::sent; }

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

template<>
inline constexpr std::array<ChatMessage::Status, 3> allCases<ChatMessage::Status>{
    ChatMessage::Status::sent, ChatMessage::Status::sending, ChatMessage::Status::failed};

// "sent", "sending", "failed".
QString rawValue(ChatMessage::Status status);
template<>
std::optional<ChatMessage::Status> fromRawValue<ChatMessage::Status>(QStringView raw);

} // namespace qelt
