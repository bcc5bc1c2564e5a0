#pragma once
// The first attachment of a replied-to message, kept with the reply so that the quote can
// show it.

#include "Chats/Attachment.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ChatReplyAttachmentSnapshot {
    Attachment attachment;
    QString chatId; // the chat of the answering message
    std::optional<QString> senderId;
    std::optional<Date> createdAt;

    // From the reply object of a message of chatId: none unless it has an id, is not
    // deleted, names no other chat and holds an attachment object.
    static std::optional<ChatReplyAttachmentSnapshot> fromReply(const JSONValue& reply, const QString& chatId);

    // The database form. Reading throws DecodingError when "attachment" or "chatId" is
    // missing or malformed.
    JSONValue stored() const;
    static ChatReplyAttachmentSnapshot fromStored(const JSONValue& stored);
    static ChatReplyAttachmentSnapshot fromStored(const JSONValue& stored, const QStringList& path);

    friend bool operator==(const ChatReplyAttachmentSnapshot&, const ChatReplyAttachmentSnapshot&) = default;
};

} // namespace qelt
