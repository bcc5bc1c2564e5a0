/*
 * Reduces a message to the fields its chat row shows and writes them into that row. digest fills a
 * Digest from the message; the take functions then replace the row's last-message fields as a
 * whole, absent ones included, so nothing of the previous message lingers. Neither compares ids,
 * so the caller has to pair digest and row.
 */
#include "Chats/ChatLastMessage.h"

#include "Chats/ChatMessage.h"
#include "Chats/ChatRecordText.h"

#include <utility>

namespace qelt {

ChatLastMessage::Digest ChatLastMessage::digest(const ChatMessage& message, const std::optional<QString>& myId)
{
    Digest out;
    out.id = message.chatId;
    if (!message.id.isEmpty())
        out.lastMessageId = message.id;
    std::optional<QString> text = message.text;
    if (!text || ChatRecordText::isBlank(*text)) {
        // Leaves before text, time and sender are set. The digest then holds just the chat's id
        // and the message's, if it has one.
        if (message.attachments.empty() || message.type == u"call")
            return out;
        text = Attachment::previewText(message.attachments);
    }
    out.lastText = std::move(text);
    out.lastAt = message.createdAt;
    if (!message.senderId.isEmpty())
        out.lastSenderId = message.senderId;
    if (!message.senderName.isEmpty())
        out.lastSenderName = message.senderName;

    // A call value that is not an object counts as no call at all.
    const JSONValue* call = message.call && message.call->object() ? &*message.call : nullptr;
    if (call) {
        out.lastCallMissed = (*call)["status"].stringValue() == u"missed";
        out.lastCallVideo = (*call)["video"].isTrue();
    }
    // The call test comes first, so a call with attachments is still "call". Otherwise the first
    // attachment names the kind, as it does in previewText.
    if (message.type == u"call" || call)
        out.lastKind = QStringLiteral("call");
    else if (!message.attachments.empty())
        out.lastKind = message.attachments.front().kind;
    else
        out.lastKind = QStringLiteral("text");
    // Only the first "audio" attachment counts; the outer break ends the search there even if it
    // has no duration or listeners. The sender's own listening does not mark it as listened.
    for (const Attachment& attachment : message.attachments) {
        if (attachment.kind != u"audio")
            continue;
        out.lastDurationMs = attachment.durationMs;
        if (attachment.listenedBy)
            for (const QString& listener : *attachment.listenedBy)
                if (listener != message.senderId) {
                    out.lastListened = true;
                    break;
                }
        break;
    }
    // An empty myId is refused, since it would otherwise match a message whose senderId is empty.
    if (myId && !myId->isEmpty() && message.senderId == *myId)
        out.lastStatus = QStringLiteral("sent");
    return out;
}

void ChatLastMessage::take(ChatSummary& row, const Digest& digest)
{
    row.lastText = digest.lastText;
    row.lastAt = digest.lastAt;
    row.lastMessageId = digest.lastMessageId;
    row.lastSenderId = digest.lastSenderId;
    row.lastSenderName = digest.lastSenderName;
    row.lastKind = digest.lastKind;
    row.lastDurationMs = digest.lastDurationMs;
    row.lastListened = digest.lastListened;
    row.lastCallMissed = digest.lastCallMissed;
    row.lastCallVideo = digest.lastCallVideo;
    row.lastStatus = digest.lastStatus;
}

// Leaves the digest's texts in a moved-from state, so it must not be read afterwards. A field
// added to Digest has to be copied in both overloads.
void ChatLastMessage::take(ChatSummary& row, Digest&& digest)
{
    row.lastText = std::move(digest.lastText);
    row.lastAt = digest.lastAt;
    row.lastMessageId = std::move(digest.lastMessageId);
    row.lastSenderId = std::move(digest.lastSenderId);
    row.lastSenderName = std::move(digest.lastSenderName);
    row.lastKind = std::move(digest.lastKind);
    row.lastDurationMs = digest.lastDurationMs;
    row.lastListened = digest.lastListened;
    row.lastCallMissed = digest.lastCallMissed;
    row.lastCallVideo = digest.lastCallVideo;
    row.lastStatus = std::move(digest.lastStatus);
}

} // namespace qelt
