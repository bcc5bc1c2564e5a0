/*
 * Builds search hits from the server's JSON and words them for a row. fromJSON refuses an answer
 * without usable identifiers, reads the other members leniently, and passes the result through
 * fromFields, which has the last word on the system account.
 */
#include "Chats/MessageSearchHit.h"

#include "Chats/SystemAccount066.h"
#include "Dates/HumanDate.h"
#include "Values/JSONValue.h"
#include "Values/Trimming.h"

#include <QtCore/QTimeZone>

namespace qelt {

std::optional<QString> MessageSearchHit::idText(const JSONValue& value)
{
    if (auto text = value.nonEmptyString())
        return text;
    if (auto number = value.intValue())
        return QString::number(*number);
    return std::nullopt;
}

MessageSearchHit MessageSearchHit::fromFields(MessageSearchHit hit)
{
    if (hit.peerId == SystemAccount066::peerID) {
        hit.readOnly = true;
        hit.isSystemAccount = true;
        hit.chatTitle = SystemAccount066::title;
        hit.chatAvatarURL = SystemAccount066::avatarPath;
    }
    // Tested apart from the peer: a message by the account in another chat gets the account's
    // name, while that chat keeps its own title and rights.
    if (hit.senderId == SystemAccount066::peerID)
        hit.senderName = SystemAccount066::title;
    return hit;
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
    // Without a type the hit stays "group", so its chat line is shown.
    if (auto type = json[u"chatType"].stringValue())
        hit.chatType = *type;
    hit.chatTitle = json[u"chatTitle"].stringValue();
    hit.chatAvatarURL = json[u"chatAvatarUrl"].stringValue();
    hit.readOnly = json[u"readOnly"].isTrue();
    hit.isSystemAccount = json[u"isSystemAccount"].isTrue();
    // An empty peer or key names nothing: a route made of it would be a chat with nobody.
    hit.peerId = json[u"peerId"].nonEmptyString();
    hit.systemKey = json[u"systemKey"].nonEmptyString();
    hit.senderName = trimmed(json[u"senderName"].stringValue().value_or(QString()));
    // The flat member wins; the nested sender object is asked only when the flat one holds no
    // text.
    hit.senderId = json[u"senderId"].stringValue();
    if (!hit.senderId)
        hit.senderId = json[u"sender"][u"id"].stringValue();
    hit.senderAvatarURL = json[u"senderAvatarUrl"].stringValue();
    hit.text = json[u"text"].stringValue();
    hit.createdAt = HumanDate::parseServerDate(json.find(u"createdAt"), QTimeZone::systemTimeZone());
    // Comes last, so that the account's rule overrides what was just decoded.
    return fromFields(std::move(hit));
}

QString MessageSearchHit::senderLine() const
{
    return senderName.isEmpty() ? QStringLiteral("Без имени") : senderName;
}

QString MessageSearchHit::chatLine() const
{
    return chatTitle.value_or(QStringLiteral("Чат"));
}

bool MessageSearchHit::showsChatLine() const
{
    // A direct chat "Anna" with a hit sent by "Anna" would name her twice; a hit from the other
    // side of that chat still shows the title.
    return !(chatType == u"direct" && chatLine() == senderName);
}

} // namespace qelt
