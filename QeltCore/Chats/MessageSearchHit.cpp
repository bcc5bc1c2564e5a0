/*
 * Turns one JSON object of a search answer into a hit: the two ids decide whether there is one,
 * and the other members fall back to a default or stay empty.
 */
#include "Chats/MessageSearchHit.h"

#include "Values/JSONValue.h"

namespace qelt {

std::optional<QString> MessageSearchHit::idText(const JSONValue& value)
{
    if (auto text = value.nonEmptyString())
        return text;
    // An id sent as the number 42 becomes "42", so it compares equal to the same id sent as text.
    if (auto number = value.intValue())
        return QString::number(*number);
    return std::nullopt;
}

std::optional<MessageSearchHit> MessageSearchHit::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const auto id = idText(json[u"id"]);
    const auto chatId = idText(json[u"chatId"]);
    if (!id || !chatId)
        return std::nullopt;
    MessageSearchHit hit;
    hit.id = *id;
    hit.chatId = *chatId;
    hit.chatType = json[u"chatType"].stringValue().value_or(QStringLiteral("direct"));
    hit.chatTitle = json[u"chatTitle"].stringValue();
    hit.chatAvatarURL = json[u"chatAvatarUrl"].stringValue();
    hit.readOnly = json[u"readOnly"].isTrue();
    hit.isSystemAccount = json[u"isSystemAccount"].isTrue();
    // Unlike the title, an empty text here counts as none.
    hit.peerId = json[u"peerId"].nonEmptyString();
    hit.systemKey = json[u"systemKey"].nonEmptyString();
    hit.createdAt = json[u"createdAt"].date();
    return hit;
}

} // namespace qelt
