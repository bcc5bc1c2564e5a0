/*
 * originalAlertIdentityVisible makes the decision and the other functions supply its tests. It
 * first looks for signs of a hidden preview, then reads the avatar from the payload, and last
 * compares the alert's title and body with the sender's and the chat's names. Any doubt on the way
 * ends in false. The only shared state is constant tables built on first use.
 */
#include "NotificationPolicy/NotificationAvatarSnapshot064.h"

#include "NotificationPolicy/NotificationAvatar064.h"
#include "Values/Trimming.h"

namespace qelt {

namespace {

const QStringList& hidingKeys()
{
    static const QStringList keys{QStringLiteral("hidePreview"), QStringLiteral("previewHidden"),
                                  QStringLiteral("privacyHidden")};
    return keys;
}

bool groupChatType(const QString& type)
{
    return type == u"group" || type == u"family" || type == u"channel";
}

// Limits count bytes, not letters: a Cyrillic letter takes 2, so 256 bytes hold 128 of them.
qsizetype utf8Size(const QString& text) { return text.toUtf8().size(); }

} // namespace

bool isGroupNotificationPayload(const JSONValue& payload)
{
    // A missing chatType becomes an empty string, which matches no group type, and isGroup then
    // decides. A false isGroup does not overrule a group chatType.
    if (groupChatType(payload["chatType"].stringValue().value_or(QString())))
        return true;
    return payload["isGroup"].boolValue() == true;
}

const QSet<QString>& NotificationAvatarSnapshot064::authoredContentTypes()
{
    static const QSet<QString> types{QStringLiteral("comment"),        QStringLiteral("post_comment"),
                                     QStringLiteral("comment_reply"),  QStringLiteral("status"),
                                     QStringLiteral("status_reply"),   QStringLiteral("status_comment"),
                                     QStringLiteral("post"),           QStringLiteral("new_post")};
    return types;
}

const QSet<QString>& NotificationAvatarSnapshot064::genericAlertTitles()
{
    // Both brand names stay: alerts written under either name nothing about a sender.
    static const QSet<QString> titles{QStringLiteral("VAMO"),        QStringLiteral("КЕЛТ"),
                                      QStringLiteral("Qelt"),        QStringLiteral("Сообщение"),
                                      QStringLiteral("Новое сообщение"), QStringLiteral("Уведомление"),
                                      QStringLiteral("Новое уведомление"), QStringLiteral("Звонок"),
                                      QStringLiteral("Пропущенный звонок")};
    return titles;
}

bool NotificationAvatarSnapshot064::previewHidden(const JSONValue& payload)
{
    // One hiding key is enough: a key set to false only moves the loop on to the next and cannot
    // outvote another.
    for (const QString& key : hidingKeys()) {
        const JSONValue* value = payload.find(key);
        if (!value)
            continue;
        switch (value->kind()) {
        case JSONValue::Kind::Bool:
        case JSONValue::Kind::Int:
            if (value->boolValue() == true)
                return true;
            continue;
        case JSONValue::Kind::String: {
            const QString lower = value->stringValue()->toLower();
            if (lower == u"false" || lower == u"0")
                continue;
            // Any other text hides, such as "no" or an empty string.
            return true;
        }
        default:
            // A value of an unexpected kind hides the preview too, so a malformed flag errs
            // towards privacy.
            return true;
        }
    }
    return false;
}

bool NotificationAvatarSnapshot064::isValidIdentifier(const std::optional<QString>& id)
{
    return id && !id->isEmpty() && utf8Size(*id) <= 256 && !containsWhitespaceOrControl(*id);
}

bool NotificationAvatarSnapshot064::isAuthoredUserContent(const JSONValue& payload)
{
    // The type is trimmed but compared with its case: " post " counts, "Post" does not.
    const JSONValue* type = payload.find(u"type");
    return payload.object() && type && type->kind() == JSONValue::Kind::String
           && authoredContentTypes().contains(trimmed(*type->stringValue()));
}

bool NotificationAvatarSnapshot064::originalAlertIdentityVisible(const JSONValue& payload, const QString& title,
                                                                 const QString& body)
{
    if (previewHidden(payload))
        return false;
    if (const std::optional<QString> privacy = payload["privacy"].stringValue(); privacy && privacy->toLower() == u"hidden")
        return false;
    const NotificationAvatar064 avatar = NotificationAvatar064::fromPayload(payload);
    using Kind = NotificationAvatar064::Kind;
    if (avatar.kind == Kind::cancellation)
        return false;
    // Such an avatar is accepted only for content a user wrote, such as a comment or a status.
    if (avatar.kind == Kind::userOther && !isAuthoredUserContent(payload))
        return false;
    if (!avatar.person || !isValidIdentifier(avatar.person->id) || !avatar.person->name)
        return false;
    const QString name = *avatar.person->name;
    // An empty name must be refused here, or any body starting with ": " would pass as naming the
    // sender.
    if (utf8Size(name) < 1 || utf8Size(name) > 512)
        return false;
    if (utf8Size(title) > 1024 || utf8Size(body) > 16384)
        return false;
    const QString t = trimmed(title);
    if (t.isEmpty())
        return false;
    // For the name "Anna", the body "Anna: hi" counts and "Anna wrote" does not.
    const bool bodyNamed = body.startsWith(name + QStringLiteral(": ")) || body.startsWith(name + QStringLiteral(":\n"));
    const bool generic = genericAlertTitles().contains(t);
    if (avatar.kind == Kind::userOther)
        return !generic && bodyNamed;

    // A message with a valid chat id whose body names the sender, while its title is something
    // else, is handled as a group alert even if the payload does not say so. This also lets a
    // generic title through: "Сообщение" above "Anna: hi" passes when no chatName contradicts it.
    const bool chatNamed = avatar.kind == Kind::message && isValidIdentifier(avatar.chatID) && t != name && bodyNamed;
    if (generic && !chatNamed)
        return false;
    const bool group = isGroupNotificationPayload(payload) || chatNamed;
    // In a one-to-one chat the title must be the sender's name itself. The body is not consulted.
    if (!group)
        return t == name;
    // A chatName that is present has to be a non-empty string equal to the title. When it is
    // absent, the sender's name in the body is enough.
    if (const JSONValue* chatName = payload.find(u"chatName")) {
        if (chatName->kind() != JSONValue::Kind::String || chatName->stringValue()->isEmpty())
            return false;
        return t == trimmed(*chatName->stringValue()) && bodyNamed;
    }
    return bodyNamed;
}

} // namespace qelt
