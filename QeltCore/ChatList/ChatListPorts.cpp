/*
 * Turns JSON from push payloads and socket events into typed values for the chat list. Each
 * field's kind is checked before it is used, and a value that lacks what it needs comes back as
 * nullopt.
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
    // The message id may be absent, but one of another kind rejects the whole payload instead of
    // being ignored.
    if (const JSONValue* id = payload.find(u"messageId")) {
        if (id->kind() != JSONValue::Kind::String)
            return std::nullopt;
        messageId = id->stringValue();
    }
    return validated(*chatId->stringValue(), messageId);
}

std::optional<ChatMemberUpdate> ChatMemberUpdate::fromData(const JSONValue& data)
{
    const JSONValue& id = data[u"chatId"];
    if (id.kind() != JSONValue::Kind::String)
        return std::nullopt;
    ChatMemberUpdate update{*id.stringValue(), std::nullopt};
    // Optional: an update without a clear time is still returned, with clearedAt empty.
    if (const std::optional<QString> cleared = data[u"clearedAt"].stringValue();
        cleared && data[u"clearedAt"].kind() == JSONValue::Kind::String)
        update.clearedAt = JSONValue::parseISODate(*cleared);
    return update;
}

std::optional<ListTyping> ListTyping::fromData(const JSONValue& data, const std::optional<QString>& myId)
{
    if (!data.object())
        return std::nullopt;
    const JSONValue& chat = data[u"chatId"];
    if (chat.kind() != JSONValue::Kind::String || chat.stringValue()->isEmpty())
        return std::nullopt;
    ListTyping out;
    out.chatId = *chat.stringValue();
    const JSONValue& user = data[u"userId"];
    if (user.kind() == JSONValue::Kind::String) {
        out.userId = user.stringValue();
        // The user's own typing gives no entry. An event without a user id, or one read while myId
        // is unknown, passes.
        if (myId && *out.userId == *myId)
            return std::nullopt;
    }
    const JSONValue& name = data[u"name"];
    out.name = name.kind() == JSONValue::Kind::String ? *name.stringValue() : QString();
    const JSONValue& typing = data[u"typing"];
    // A missing or non-boolean flag counts as typing, so only an explicit false ends it.
    out.typing = typing.kind() == JSONValue::Kind::Bool ? *typing.boolValue() : true;
    return out;
}

} // namespace qelt
