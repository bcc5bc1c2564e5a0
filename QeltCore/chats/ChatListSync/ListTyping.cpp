/*
 * Decodes realtime JSON payloads into typing and membership values. Both decoders begin with
 * chatIdOf and yield nothing without a non-empty chat id, while other unreadable fields fall back
 * to a default or stay absent.
 */
#include "ChatListSync/ListTyping.h"

#include "Chats/TypingText.h"

namespace qelt {

namespace {

std::optional<QString> chatIdOf(const JSONValue& data)
{
    if (!data.object())
        return std::nullopt;
    std::optional<QString> id = data[u"chatId"].stringValue();
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

} // namespace

std::optional<ListTyping> ListTyping::fromData(const JSONValue& data, const std::optional<QString>& myId)
{
    std::optional<QString> chatId = chatIdOf(data);
    if (!chatId)
        return std::nullopt;
    std::optional<QString> userId = data[u"userId"].stringValue();
    // Both ids must be present to recognise an echo; when either is absent the event is kept.
    if (userId && myId && *userId == *myId)
        return std::nullopt;
    ListTyping typing;
    typing.chatId = std::move(*chatId);
    typing.userId = std::move(userId);
    typing.name = data[u"name"].stringValue().value_or(QString());
    // A payload without a readable flag counts as typing, so a stop has to be sent as an explicit
    // false.
    typing.typing = data[u"typing"].boolValue().value_or(true);
    return typing;
}

QString ListTyping::label(bool isDirect) const { return TypingText::one(isDirect, name); }

std::optional<ChatMemberUpdate> ChatMemberUpdate::fromData(const JSONValue& data)
{
    std::optional<QString> chatId = chatIdOf(data);
    if (!chatId)
        return std::nullopt;
    ChatMemberUpdate update;
    update.chatId = std::move(*chatId);
    if (const std::optional<QString> text = data[u"clearedAt"].stringValue())
        update.clearedAt = JSONValue::parseISODate(*text);
    return update;
}

} // namespace qelt
