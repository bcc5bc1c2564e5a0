#include "Services/StrictMessageReaders.h"

#include "Push/PushIdentifier.h"
#include "Values/Date.h"

namespace qelt {

std::optional<ChatMessage> StrictMessageReaders::decodedCore(const JSONValue& json, const QString& chatId) const
{
    if (!json.object())
        return std::nullopt;
    const std::optional<QString> id = json[u"id"].stringValue();
    const std::optional<QString> sender = json[u"senderId"].stringValue();
    const std::optional<QString> created = json[u"createdAt"].stringValue();
    if (!id || !isPushIdentifier(*id) || id->startsWith(ChatMessage::localIdPrefix))
        return std::nullopt;
    if (json[u"chatId"].stringValue() != chatId || !sender || !isPushIdentifier(*sender))
        return std::nullopt;
    // A message without its own time would be stored at the time it was read.
    if (!created || !JSONValue::parseISODate(*created))
        return std::nullopt;
    std::optional<ChatMessage> message = ChatMessage::fromJSON(json, Date::now());
    if (!message || message->status != ChatMessage::Status::sent || message->chatId != chatId)
        return std::nullopt;
    return message;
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
