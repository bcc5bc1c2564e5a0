/*
 * Builds chat messages from server JSON and carries them to and from the database form. fromJSON
 * is lenient: it refuses a message without its ids and otherwise skips or defaults what it cannot
 * read, while fromStored is strict and reports the path of a bad value. stored and storedEncoded
 * produce the same record, one as a value and one directly as text, so their keys must stay in
 * step with each other and with fromStored. keepingReply fills reply details in from another copy
 * of a message.
 */
#include "Chats/ChatMessage.h"

#include "Chats/ChatRecordText.h"
#include "Chats/StoredForm.h"

namespace qelt {

namespace {

// "attachments" when it is an object holding an object under "call", else "call" when
// that is an object.
std::optional<JSONValue> callRecord(const JSONValue& json)
{
    // "attachments" comes in two shapes: as an array it holds the files that fromJSON reads, as an
    // object it can hold the call. The inner record wins when both places have one.
    const JSONValue& inner = json["attachments"]["call"];
    if (inner.object())
        return inner;
    const JSONValue& call = json["call"];
    if (call.object())
        return call;
    return std::nullopt;
}

} // namespace

QString rawValue(ChatMessage::Status status)
{
    switch (status) {
    case ChatMessage::Status::sent: return QStringLiteral("sent");
    case ChatMessage::Status::sending: return QStringLiteral("sending");
    case ChatMessage::Status::failed: return QStringLiteral("failed");
    }
    return {};
}

template<>
std::optional<ChatMessage::Status> fromRawValue<ChatMessage::Status>(QStringView raw)
{
    // Goes through rawValue, so reading and writing share one spelling. An unknown text gives
    // nullopt, which fromStored reports as corruption.
    for (ChatMessage::Status status : allCases<ChatMessage::Status>) {
        if (raw == rawValue(status))
            return status;
    }
    return std::nullopt;
}

std::optional<ChatMessage> ChatMessage::fromJSON(const JSONValue& json, Date now)
{
    if (!json.object())
        return std::nullopt;
    // id and chatId must not be empty, but an empty senderId is let through; it only has to be
    // text.
    std::optional<QString> id = json["id"].nonEmptyString();
    std::optional<QString> chatId = json["chatId"].nonEmptyString();
    std::optional<QString> senderId = json["senderId"].stringValue();
    if (!id || !chatId || !senderId)
        return std::nullopt;

    ChatMessage message;
    message.id = std::move(*id);
    message.chatId = std::move(*chatId);
    message.senderId = std::move(*senderId);

    if (const JSONArray* items = json["attachments"].array()) {
        message.attachments.reserve(items->size());
        for (const JSONValue& item : *items) {
            // Elements that are not objects are left out, so positions here can differ from those
            // in the server's array.
            if (item.object())
                message.attachments.push_back(Attachment::fromJSON(item));
        }
    }
    message.call = callRecord(json);

    const std::optional<QString> status = json["status"].stringValue();
    // "sending" is read as failed, so a message from JSON is never in the sending state; an absent
    // or unfamiliar status means sent. fromStored, by contrast, keeps "sending" as it is.
    message.status = status && (*status == u"sending" || *status == u"failed") ? Status::failed : Status::sent;

    message.text = json["text"].stringValue();
    // A missing or unreadable time becomes the caller's now, so createdAt always has a value to be
    // ordered and compared by.
    message.createdAt = json["createdAt"].date().value_or(now);
    message.editedAt = json["editedAt"].date();
    message.forwardedFrom = json["forwardedFrom"].stringValue();
    message.type = json["type"].stringValue().value_or(QStringLiteral("text"));
    message.clientId = json["clientId"].nonEmptyString();
    message.localFailureNote = json["localFailureNote"].stringValue();

    const JSONValue& sender = json["sender"];
    message.senderName = ChatRecordText::trimmedSpacesAndTabs(sender["firstName"].stringValue().value_or(QString()));
    message.senderAvatar = sender["avatarUrl"].stringValue();

    const JSONValue& reply = json["replyTo"];
    // The id inside "replyTo" goes before the flat "replyToId", which alone can still say that the
    // message is a reply, without its text or sender.
    message.replyToId = reply["id"].nonEmptyString();
    if (!message.replyToId)
        message.replyToId = json["replyToId"].nonEmptyString();
    if (json.find(u"replyTo")) {
        message.replyToText = reply["text"].stringValue();
        message.replyToSender = reply["sender"]["firstName"].stringValue();
        // Whatever value is not null marks the reply as deleted, even one that is no valid date. A
        // null or missing "deletedAt" means it still exists.
        const JSONValue* deletedAt = reply.find(u"deletedAt");
        message.replyToDeleted = deletedAt && !deletedAt->isNull();
    }
    // Has to come after replyToDeleted is known: a deleted reply must not keep a picture of its
    // attachment.
    if (!message.replyToDeleted)
        message.replyAttachment = ChatReplyAttachmentSnapshot::fromReply(reply, message.chatId);

    message.reactions = parseReactions(json.find(u"reactions"));
    return message;
}

// Holds fields put together by hand to the same rule as fromJSON: no attachment snapshot for a
// deleted reply. Nothing else is checked.
ChatMessage ChatMessage::make(ChatMessage fields)
{
    if (fields.replyToDeleted)
        fields.replyAttachment.reset();
    return fields;
}

// No pointer or a value that is not an object gives no reactions. A reaction whose value is not an
// array is dropped, while one with an empty array stays with no users.
ChatMessage::Reactions ChatMessage::parseReactions(const JSONValue* json)
{
    Reactions reactions;
    const JSONObject* members = json ? json->object() : nullptr;
    if (!members)
        return reactions;
    for (const auto& [reaction, value] : *members) {
        const JSONArray* items = value.array();
        if (!items)
            continue;
        QStringList users;
        users.reserve(qsizetype(items->size()));
        for (const JSONValue& item : *items) {
            if (std::optional<QString> user = item.stringValue())
                users.append(*user);
        }
        // The end hint only saves a search when keys arrive in order; it does not decide where the
        // entry goes.
        reactions.emplace_hint(reactions.end(), reaction, std::move(users));
    }
    return reactions;
}

ChatMessage ChatMessage::keepingReply(const ChatMessage& other) const
{
    // The other message may help only if chat and sender match, it has a reply id and this reply
    // is not deleted. Two different ids, such as "r1" here and "r2" there, also leave this message
    // unchanged.
    if (other.chatId != chatId || other.senderId != senderId || replyToDeleted || !other.replyToId
        || (replyToId && *replyToId != *other.replyToId))
        return *this;
    ChatMessage copy = *this;
    // Id, text, sender and deleted flag are taken together, so the quoted words always belong to
    // the id. When this message has its own id, its text and sender stay even if they are absent.
    if (!copy.replyToId) {
        copy.replyToId = other.replyToId;
        copy.replyToText = other.replyToText;
        copy.replyToSender = other.replyToSender;
        copy.replyToDeleted = other.replyToDeleted;
        // A reply that turns out deleted keeps no quote of its attachment.
        if (copy.replyToDeleted)
            copy.replyAttachment.reset();
    }
    // Reached also when the ids already agreed: a message replying to "r1" without a snapshot
    // takes the one from the other copy. Its own snapshot is never replaced, and one that names
    // another chat is refused.
    if (!copy.replyAttachment && !copy.replyToDeleted && other.replyAttachment
        && other.replyAttachment->chatId == chatId)
        copy.replyAttachment = other.replyAttachment;
    return copy;
}

// Attachments and reactions are written even when empty, because fromStored requires both keys;
// the optional fields may be missing.
JSONValue ChatMessage::stored() const
{
    JSONArray storedAttachments;
    storedAttachments.reserve(attachments.size());
    for (const Attachment& attachment : attachments)
        storedAttachments.push_back(attachment.stored());

    std::vector<JSONObject::Member> storedReactions;
    storedReactions.reserve(reactions.size());
    for (const auto& [reaction, users] : reactions)
        storedReactions.emplace_back(reaction, textsJSON(users));

    StoredWriter out;
    out.setText(QStringLiteral("clientId"), clientId)
        .setText(QStringLiteral("localFailureNote"), localFailureNote)
        .set(QStringLiteral("id"), id)
        .set(QStringLiteral("chatId"), chatId)
        .set(QStringLiteral("senderId"), senderId)
        .setText(QStringLiteral("text"), text)
        .setDate(QStringLiteral("createdAt"), createdAt)
        .set(QStringLiteral("senderName"), senderName)
        .setText(QStringLiteral("senderAvatar"), senderAvatar)
        .set(QStringLiteral("attachments"), JSONValue(std::move(storedAttachments)))
        .setText(QStringLiteral("replyToId"), replyToId)
        .setText(QStringLiteral("replyToText"), replyToText)
        .setText(QStringLiteral("replyToSender"), replyToSender)
        .set(QStringLiteral("replyToDeleted"), replyToDeleted);
    if (replyAttachment)
        out.set(QStringLiteral("replyAttachment"), replyAttachment->stored());
    out.setDate(QStringLiteral("editedAt"), editedAt)
        .set(QStringLiteral("reactions"), JSONValue(JSONObject(std::move(storedReactions))))
        .setText(QStringLiteral("forwardedFrom"), forwardedFrom)
        .set(QStringLiteral("status"), rawValue(status))
        .set(QStringLiteral("type"), type);
    if (call)
        out.set(QStringLiteral("call"), *call);
    return std::move(out).value();
}

QByteArray ChatMessage::storedEncoded() const
{
    // Keys in the stored (sorted) order; the nested values, rare on a live message, go
    // through the value model.
    StoredTextWriter out;
    // An empty list is still written out, as the key is required on reading; the fixed text just
    // saves building a value for the common case.
    if (attachments.empty()) {
        out.encoded("attachments", "[]");
    } else {
        JSONArray storedAttachments;
        storedAttachments.reserve(attachments.size());
        for (const Attachment& attachment : attachments)
            storedAttachments.push_back(attachment.stored());
        out.encoded("attachments", JSONValue(std::move(storedAttachments)).encoded());
    }
    if (call)
        out.encoded("call", call->encoded());
    // The writer is fed in key order, so a new key has to go in at its sorted place. Capitals sort
    // before small letters by code: "replyAttachment" precedes "replyToDeleted" because "A" comes
    // before "T".
    out.text("chatId", chatId)
        .text("clientId", clientId)
        .date("createdAt", createdAt)
        .date("editedAt", editedAt)
        .text("forwardedFrom", forwardedFrom)
        .text("id", id)
        .text("localFailureNote", localFailureNote);
    // As with attachments, the key must be there even without reactions, here as an empty object.
    if (reactions.empty()) {
        out.encoded("reactions", "{}");
    } else {
        std::vector<JSONObject::Member> storedReactions;
        storedReactions.reserve(reactions.size());
        for (const auto& [reaction, users] : reactions)
            storedReactions.emplace_back(reaction, textsJSON(users));
        out.encoded("reactions", JSONValue(JSONObject(std::move(storedReactions))).encoded());
    }
    if (replyAttachment)
        out.encoded("replyAttachment", replyAttachment->stored().encoded());
    out.flag("replyToDeleted", replyToDeleted)
        .text("replyToId", replyToId)
        .text("replyToSender", replyToSender)
        .text("replyToText", replyToText)
        .text("senderAvatar", senderAvatar)
        .text("senderId", senderId)
        .text("senderName", senderName)
        .text("status", rawValue(status))
        .text("text", text)
        .text("type", type);
    return std::move(out).bytes();
}

// Reads the record as it was saved, with no cleaning or defaults for required fields. One bad
// attachment or reaction fails the whole message instead of being skipped.
ChatMessage ChatMessage::fromStored(const JSONValue& stored)
{
    const StoredReader in(stored, {});
    ChatMessage message;
    message.clientId = in.text(QStringLiteral("clientId"));
    message.localFailureNote = in.text(QStringLiteral("localFailureNote"));
    message.id = in.requiredText(QStringLiteral("id"));
    message.chatId = in.requiredText(QStringLiteral("chatId"));
    message.senderId = in.requiredText(QStringLiteral("senderId"));
    message.text = in.text(QStringLiteral("text"));
    message.createdAt = in.requiredDate(QStringLiteral("createdAt"));
    message.senderName = in.requiredText(QStringLiteral("senderName"));
    message.senderAvatar = in.text(QStringLiteral("senderAvatar"));

    const QString attachmentsKey = QStringLiteral("attachments");
    const JSONArray& attachments = in.requiredArray(attachmentsKey);
    message.attachments.reserve(attachments.size());
    // The path handed down is the "attachments" key plus the index, so a fault in the third
    // attachment is reported at index 2.
    for (std::size_t i = 0; i < attachments.size(); ++i)
        message.attachments.push_back(
            Attachment::fromStored(attachments[i], StoredReader::elementPath(in.path(attachmentsKey), qsizetype(i))));

    message.replyToId = in.text(QStringLiteral("replyToId"));
    message.replyToText = in.text(QStringLiteral("replyToText"));
    message.replyToSender = in.text(QStringLiteral("replyToSender"));
    message.replyToDeleted = in.requiredFlag(QStringLiteral("replyToDeleted"));
    const QString replyAttachmentKey = QStringLiteral("replyAttachment");
    if (const JSONValue* snapshot = in.present(replyAttachmentKey))
        message.replyAttachment = ChatReplyAttachmentSnapshot::fromStored(*snapshot, in.path(replyAttachmentKey));
    message.editedAt = in.date(QStringLiteral("editedAt"));

    const QString reactionsKey = QStringLiteral("reactions");
    const JSONObject& reactions = in.requiredObject(reactionsKey);
    // A second reader placed on the reactions object, used to build paths that include the
    // reaction's own key.
    const StoredReader reactionsReader(in.required(reactionsKey), in.path(reactionsKey));
    for (const auto& member : reactions) {
        const QStringList path = reactionsReader.path(member.first);
        const JSONArray* users = member.second.array();
        // Where parseReactions would skip such an entry, this reports it. The code relies on
        // mismatch not returning, since users is dereferenced right after.
        if (!users)
            StoredReader::mismatch(path, "an array", member.second);
        QStringList ids;
        ids.reserve(qsizetype(users->size()));
        for (std::size_t i = 0; i < users->size(); ++i)
            ids.append(StoredReader::textValue((*users)[i], StoredReader::elementPath(path, qsizetype(i))));
        message.reactions.emplace_hint(message.reactions.end(), member.first, std::move(ids));
    }

    message.forwardedFrom = in.text(QStringLiteral("forwardedFrom"));

    const QString statusKey = QStringLiteral("status");
    const QString status = in.requiredText(statusKey);
    const std::optional<Status> known = fromRawValue<Status>(status);
    // corrupted must not return either, because known is dereferenced below. Falling back to sent
    // would hide a damaged record.
    if (!known)
        StoredReader::corrupted(in.path(statusKey),
                                QStringLiteral("Cannot initialize Status from invalid String value %1").arg(status));
    message.status = *known;
    message.type = in.requiredText(QStringLiteral("type"));
    if (const JSONValue* call = in.present(QStringLiteral("call")))
        message.call = *call;
    return message;
}

} // namespace qelt
