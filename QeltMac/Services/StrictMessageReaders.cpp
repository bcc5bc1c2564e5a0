/*
 * Admits a server message in two stages: the raw JSON is checked first, then the decoded message.
 * decodedCore does its own decoding, admittedCore takes a message decoded elsewhere, and decoded
 * adds a check of the id. A failure at either stage gives std::nullopt.
 */
#include "Services/StrictMessageReaders.h"

#include "Push/PushIdentifier.h"
#include "Values/Date.h"

namespace qelt {

namespace {

// What the JSON must say before its message is worth decoding.
bool fitsBeforeDecoding(const JSONValue& json, const QString& chatId)
{
    if (!json.object())
        return false;
    const std::optional<QString> id = json[u"id"].stringValue();
    const std::optional<QString> sender = json[u"senderId"].stringValue();
    const std::optional<QString> created = json[u"createdAt"].stringValue();
    // An id such as "local_5" is refused, because that prefix marks messages that did not come
    // from the server.
    if (!id || !isPushIdentifier(*id) || id->startsWith(ChatMessage::localIdPrefix))
        return false;
    // A missing chatId is unequal to the expected one, so it is refused like a wrong one.
    if (json[u"chatId"].stringValue() != chatId || !sender || !isPushIdentifier(*sender))
        return false;
    // A message without its own time would be stored at the time it was read.
    return created && JSONValue::parseISODate(*created);
}

std::optional<ChatMessage> admitted(std::optional<ChatMessage> message, const QString& chatId)
{
    // The chat is compared again on the decoded value, which for admittedCore comes from the
    // caller and not from this JSON.
    if (!message || message->status != ChatMessage::Status::sent || message->chatId != chatId)
        return std::nullopt;
    return message;
}

} // namespace

std::optional<ChatMessage> StrictMessageReaders::decodedCore(const JSONValue& json, const QString& chatId) const
{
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

std::optional<ChatMessage> StrictMessageReaders::decoded(const JSONValue& json, const QString& chatId,
                                                         const QString& messageId) const
{
    std::optional<ChatMessage> message = decodedCore(json, chatId);
    if (!message || message->id != messageId)
        return std::nullopt;
    return message;
}

} // namespace qelt
