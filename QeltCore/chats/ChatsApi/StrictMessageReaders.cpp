/*
 * Decides whether a server's JSON message is accepted, testing its members in turn and stopping at
 * the first that does not fit. The raw JSON is tested first and the decoded ChatMessage second,
 * because the sent status and the local-address rule are asked of the decoded value. The readings
 * of a page and of a live event share both steps and differ in who decodes; the reading by id adds
 * the full-message rules on top. No state is kept between calls.
 */
#include "ChatsApi/StrictMessageReaders.h"

#include "Push/PushIdentifier.h"
#include "Values/Date.h"

#include <QtCore/QUrl>

namespace qelt {

namespace {

using Kind = JSONValue::Kind;

bool isString(const JSONValue* value)
{
    return value && value->kind() == Kind::String;
}

// Missing, or a string or null.
bool isOptionalStringOrNull(const JSONValue* value)
{
    return !value || value->kind() == Kind::String || value->isNull();
}

bool isMissingOrNull(const JSONValue* value)
{
    return !value || value->isNull();
}

bool isNonEmptyObject(const JSONValue* value)
{
    return value && value->object() && !value->object()->empty();
}

bool isIdentifierString(const JSONValue* value)
{
    // The kind is tested first because the text is dereferenced without a further check.
    return isString(value) && isPushIdentifier(*value->stringValue());
}

bool hasNonEmptyText(const JSONValue* value)
{
    if (!value)
        return false;
    const std::optional<QString> text = value->stringValue();
    return text && !text->isEmpty();
}

// Missing, null, or an array of push-identifier strings.
bool isOptionalIdentifierList(const JSONValue* value)
{
    if (isMissingOrNull(value))
        return true;
    const JSONArray* items = value->array();
    if (!items)
        return false;
    for (const JSONValue& item : *items) {
        // Null is accepted for the list as a whole but not for an item: one null or malformed
        // entry refuses the list.
        if (!isIdentifierString(&item))
            return false;
    }
    return true;
}

// Null and an empty array fit every message type. An object fits only a call, and only with an
// object under "call": {"call": {}} passes for type "call" and is refused for type "text". A
// missing member is refused for all types.
bool fitsAttachments(const JSONValue* attachments, bool isCall)
{
    if (!attachments)
        return false;
    if (attachments->isNull())
        return true;
    if (const JSONArray* items = attachments->array()) {
        for (const JSONValue& item : *items) {
            // An attachment needs both texts, so one with a url but an empty kind refuses the
            // whole message.
            if (!isNonEmptyObject(&item) || !hasNonEmptyText(item.find(u"kind")) || !hasNonEmptyText(item.find(u"url")))
                return false;
        }
        return true;
    }
    if (!isCall)
        return false;
    const JSONValue* call = attachments->find(u"call");
    return call && call->object();
}

// What the JSON must say before its message is worth decoding.
bool fitsBeforeDecoding(const JSONValue& json, const QString& chatId)
{
    if (!isNonEmptyObject(&json))
        return false;
    const JSONValue* id = json.find(u"id");
    // "local_7" is made only of characters a push identifier may hold, so the prefix has to be
    // refused separately.
    if (!isIdentifierString(id) || id->stringValue()->startsWith(ChatMessage::localIdPrefix))
        return false;
    const JSONValue* chat = json.find(u"chatId");
    if (!isString(chat) || *chat->stringValue() != chatId)
        return false;
    if (!isIdentifierString(json.find(u"senderId")))
        return false;
    // A message without its own time would be stored at the time it was read.
    const JSONValue* created = json.find(u"createdAt");
    const std::optional<QString> createdText = created ? created->stringValue() : std::nullopt;
    if (!createdText || !JSONValue::parseISODate(*createdText))
        return false;
    // A deleted message must not come back.
    if (!isMissingOrNull(json.find(u"deletedAt")))
        return false;
    const JSONValue* type = json.find(u"type");
    if (!isString(type))
        return false;
    const QString typeText = *type->stringValue();
    if (typeText != u"text" && typeText != u"media" && typeText != u"system" && typeText != u"call")
        return false;
    // The member must be present even when the message has no text: null fits, a missing "text"
    // does not.
    const JSONValue* text = json.find(u"text");
    if (!text || !(text->kind() == Kind::String || text->isNull()))
        return false;
    return fitsAttachments(json.find(u"attachments"), typeText == u"call");
}

// A local address, in any letter case or spelling of the scheme, is not a server's media.
bool isLocalFileAddress(const QString& url)
{
    if (url.startsWith(Attachment::localFilePrefix, Qt::CaseInsensitive))
        return true;
    // The scheme is read after trimming, so white space before "file:/a.jpg" does not hide it, and
    // it is compared without regard to case.
    return QUrl(url.trimmed()).scheme().compare(u"file", Qt::CaseInsensitive) == 0;
}

// The chat is compared again on the decoded message because admittedCore() and admitsCore()
// receive one that the caller decoded, and nothing else here ties it to the expected chat.
bool admits(const ChatMessage& message, const QString& chatId)
{
    if (message.status != ChatMessage::Status::sent || message.chatId != chatId)
        return false;
    for (const Attachment& attachment : message.attachments) {
        if (attachment.url.isEmpty() || isLocalFileAddress(attachment.url))
            return false;
    }
    return true;
}

// Takes the message by value so that an admitted one is moved out to the caller rather than
// copied. An empty input, from a failed decoding, stays empty.
std::optional<ChatMessage> admitted(std::optional<ChatMessage> message, const QString& chatId)
{
    if (!message || !admits(*message, chatId))
        return std::nullopt;
    return message;
}

// The member must be present, though it may be null; the sender inside a reply, by contrast, may
// also be missing.
bool fitsSender(const JSONValue* sender)
{
    if (!sender)
        return false;
    if (sender->isNull())
        return true;
    if (!sender->object())
        return false;
    return isOptionalStringOrNull(sender->find(u"firstName")) && isOptionalStringOrNull(sender->find(u"avatarUrl"));
}

// A message that replies to nothing passes. A reply that is there must name its message: {"text":
// "hi"} is refused because it has no id.
bool fitsReply(const JSONValue* reply)
{
    if (isMissingOrNull(reply))
        return true;
    if (!isNonEmptyObject(reply) || !isIdentifierString(reply->find(u"id")))
        return false;
    if (!isOptionalStringOrNull(reply->find(u"text")) || !isOptionalStringOrNull(reply->find(u"deletedAt")))
        return false;
    const JSONValue* sender = reply->find(u"sender");
    if (isMissingOrNull(sender))
        return true;
    return sender->object() && isOptionalStringOrNull(sender->find(u"firstName"));
}

bool fitsReactions(const JSONValue* reactions)
{
    if (isMissingOrNull(reactions))
        return true;
    const JSONObject* members = reactions->object();
    if (!members)
        return false;
    for (const auto& [key, users] : *members) {
        // The list check alone would let null through, so the array test comes first: {"x": []}
        // fits and {"x": null} does not. The keys themselves are not checked.
        if (!users.array() || !isOptionalIdentifierList(&users))
            return false;
    }
    return true;
}

bool fitsFullAttachments(const JSONValue* attachments)
{
    const JSONArray* items = attachments ? attachments->array() : nullptr;
    // Passing anything but an array is right only because fitsBeforeDecoding() has run: by then
    // what remains is null or the object of a call.
    if (!items)
        return true;
    for (const JSONValue& item : *items) {
        if (!isNonEmptyObject(&item))
            return false;
        const JSONValue* kind = item.find(u"kind");
        const JSONValue* url = item.find(u"url");
        if (!isString(kind) || kind->stringValue()->isEmpty() || !isString(url) || url->stringValue()->isEmpty())
            return false;
        if (!isOptionalIdentifierList(item.find(u"listenedBy")))
            return false;
    }
    return true;
}

// The rules of a message fetched by its id, beyond those of a page's message.
bool fitsFullMessage(const JSONValue& json)
{
    if (!fitsSender(json.find(u"sender")))
        return false;
    const JSONValue* clientId = json.find(u"clientId");
    const JSONValue* status = json.find(u"status");
    if (!isOptionalStringOrNull(clientId) || !isOptionalStringOrNull(json.find(u"forwardedFrom"))
        || !isOptionalStringOrNull(status))
        return false;
    if (!isMissingOrNull(json.find(u"localFailureNote")))
        return false;
    if (isString(clientId) && !isPushIdentifier(*clientId->stringValue()))
        return false;
    // Only the raw word is tested here. The decoded status is a separate matter: admits() has
    // already required it to be sent.
    if (isString(status)) {
        const QString text = *status->stringValue();
        if (text != u"sent" && text != u"delivered" && text != u"read")
            return false;
    }
    const JSONValue* edited = json.find(u"editedAt");
    // Missing and null mean no edit time; a text that does not parse as an ISO date refuses the
    // message instead of being ignored.
    if (!isMissingOrNull(edited) && !(isString(edited) && JSONValue::parseISODate(*edited->stringValue())))
        return false;
    if (!isString(json.find(u"createdAt")))
        return false;
    return fitsReply(json.find(u"replyTo")) && fitsReactions(json.find(u"reactions"))
           && fitsFullAttachments(json.find(u"attachments"));
}

} // namespace

std::optional<ChatMessage> StrictMessageReaders::decodedCore(const JSONValue& json, const QString& chatId) const
{
    // The tests go first so that JSON which fails them is never decoded.
    if (!fitsBeforeDecoding(json, chatId))
        return std::nullopt;
    return admitted(ChatMessage::fromJSON(json, Date::now()), chatId);
}

std::optional<ChatMessage> StrictMessageReaders::admittedCore(const JSONValue& json, ChatMessage decoded,
                                                              const QString& chatId) const
{
    if (!fitsBeforeDecoding(json, chatId))
        return std::nullopt;
    return admitted(std::move(decoded), chatId);
}

// Answers without the message copy that the base class's version needs. Its two conditions are
// those of admittedCore(), so a rule added to one must be added to the other, or a message could
// be admitted here and refused there.
bool StrictMessageReaders::admitsCore(const JSONValue& json, const ChatMessage& decoded, const QString& chatId) const
{
    return fitsBeforeDecoding(json, chatId) && admits(decoded, chatId);
}

std::optional<ChatMessage> StrictMessageReaders::decoded(const JSONValue& json, const QString& chatId,
                                                         const QString& messageId) const
{
    // The core reading must come first: fitsFullMessage() leaves the attachments' outer shape, the
    // chat and the sender's id to it.
    std::optional<ChatMessage> message = decodedCore(json, chatId);
    if (!message || message->id != messageId || !fitsFullMessage(json))
        return std::nullopt;
    return message;
}

} // namespace qelt
