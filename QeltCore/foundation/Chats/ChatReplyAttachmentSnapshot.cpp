/*
 * Makes a snapshot in two ways: from a reply object in received JSON, where an unusable reply
 * gives none, and from the database form, where a broken one throws. Writing and reading the
 * database form share the same four keys, so a key renamed on one side must be renamed on the
 * other.
 */
#include "Chats/ChatReplyAttachmentSnapshot.h"

#include "Chats/StoredForm.h"

namespace qelt {

std::optional<ChatReplyAttachmentSnapshot> ChatReplyAttachmentSnapshot::fromReply(const JSONValue& reply,
                                                                                  const QString& chatId)
{
    if (!reply.object() || !reply["id"].nonEmptyString())
        return std::nullopt;
    // An explicit null means not deleted; any other value, even false, counts as deleted.
    if (const JSONValue* deletedAt = reply.find(u"deletedAt"); deletedAt && !deletedAt->isNull())
        return std::nullopt;
    // A reply with a missing or empty chatId is accepted and taken to belong to the given chat.
    if (const std::optional<QString> replyChat = reply["chatId"].nonEmptyString(); replyChat && *replyChat != chatId)
        return std::nullopt;
    const JSONArray* items = reply["attachments"].array();
    if (!items)
        return std::nullopt;
    // Entries that are not objects are passed over, so [null, {...}] yields the second entry, and
    // an array without objects yields none.
    for (const JSONValue& item : *items) {
        if (!item.object())
            continue;
        return ChatReplyAttachmentSnapshot{Attachment::fromJSON(item), chatId, reply["senderId"].nonEmptyString(),
                                           reply["createdAt"].date()};
    }
    return std::nullopt;
}

JSONValue ChatReplyAttachmentSnapshot::stored() const
{
    StoredWriter out;
    out.set(QStringLiteral("attachment"), attachment.stored())
        .set(QStringLiteral("chatId"), chatId)
        .setText(QStringLiteral("senderId"), senderId)
        .setDate(QStringLiteral("createdAt"), createdAt);
    return std::move(out).value();
}

ChatReplyAttachmentSnapshot ChatReplyAttachmentSnapshot::fromStored(const JSONValue& stored)
{
    return fromStored(stored, {});
}

ChatReplyAttachmentSnapshot ChatReplyAttachmentSnapshot::fromStored(const JSONValue& stored, const QStringList& path)
{
    const StoredReader in(stored, path);
    const QString attachmentKey = QStringLiteral("attachment");
    ChatReplyAttachmentSnapshot snapshot;
    snapshot.attachment = Attachment::fromStored(in.required(attachmentKey), in.path(attachmentKey));
    snapshot.chatId = in.requiredText(QStringLiteral("chatId"));
    // These two may be absent, unlike the attachment and chatId above.
    snapshot.senderId = in.text(QStringLiteral("senderId"));
    snapshot.createdAt = in.date(QStringLiteral("createdAt"));
    return snapshot;
}

} // namespace qelt
