/*
 * Turns a chat id with an optional message id, or a push payload, into a target, giving none as
 * soon as a part fails its check; the payload's ids end in the same identifier check.
 */
#include "ChatList/ChatListPorts.h"

#include "Push/PushIdentifier.h"

namespace qelt {

std::optional<PushTarget076> PushTarget076::validated(const QString& chatId, const std::optional<QString>& messageId)
{
    if (!isPushIdentifier(chatId) || (messageId && !isPushIdentifier(*messageId)))
        return std::nullopt;
    return PushTarget076{chatId, messageId};
}

std::optional<PushTarget076> PushTarget076::fieldsFromPayload(const JSONValue& payload)
{
    if (!payload.object())
        return std::nullopt;
    const JSONValue* type = payload.find(u"type");
    if (!type || type->kind() != JSONValue::Kind::String || *type->stringValue() != u"message")
        return std::nullopt;
    const JSONValue* chatId = payload.find(u"chatId");
    if (!chatId || chatId->kind() != JSONValue::Kind::String)
        return std::nullopt;
    std::optional<QString> messageId;
    // A missing member leaves a target for the chat alone, but one that is present and not text
    // refuses the whole payload.
    if (const JSONValue* id = payload.find(u"messageId")) {
        if (id->kind() != JSONValue::Kind::String)
            return std::nullopt;
        messageId = id->stringValue();
    }
    return validated(*chatId->stringValue(), messageId);
}

} // namespace qelt
