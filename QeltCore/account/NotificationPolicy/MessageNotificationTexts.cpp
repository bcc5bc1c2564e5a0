#include "NotificationPolicy/MessageNotificationTexts.h"

#include "NotificationPolicy/NotificationAvatar064.h"
#include "NotificationPolicy/NotificationAvatarSnapshot064.h"
#include "Values/Trimming.h"

namespace qelt {

bool MessageNotificationTexts::isSystemSender(const JSONValue& payload)
{
    // The person id as the avatar reading takes it, without reading the rest of the push:
    // this runs for every notice.
    if (!payload.object())
        return false;
    const std::optional<QString> type = NotificationAvatar064::textField(payload, u"type");
    if (type == u"call_cancel")
        return false;
    const bool message = type == u"message";
    const bool call = type == u"call" || type == u"call_alert" || type == u"missed_call";
    std::optional<QString> id;
    if (message || call)
        id = NotificationAvatar064::textField(payload, message ? u"senderId" : u"callerId");
    if (!id)
        id = NotificationAvatar064::textField(payload, u"actorId");
    return id == systemSenderID;
}

QString MessageNotificationTexts::senderName(const std::optional<QString>& userID, const QString& fallback)
{
    return userID == systemSenderID ? systemTitle : fallback;
}

std::optional<QString> MessageNotificationTexts::officialTitle(const JSONValue& payload, const QString& fallback)
{
    if (!isSystemSender(payload))
        return std::nullopt;
    if (const std::optional<QString> type = payload["chatType"].stringValue(); type && *type != u"direct")
        return fallback;
    if (payload["isGroup"].boolValue() == true)
        return fallback;
    const NotificationAvatar064 avatar = NotificationAvatar064::fromPayload(payload);
    if (fallback == systemTitle || (avatar.person && avatar.person->name == fallback))
        return systemTitle;
    return fallback;
}

std::optional<QString> MessageNotificationTexts::visibleSenderTitle086(const JSONValue& payload, const QString& title,
                                                                       const QString& body,
                                                                       const ResolveName& resolveName)
{
    const NotificationAvatar064 avatar = NotificationAvatar064::fromPayload(payload);
    if (avatar.kind != NotificationAvatar064::Kind::message || !avatar.person || !avatar.person->id
        || !avatar.person->name)
        return std::nullopt;
    if (!NotificationAvatarSnapshot064::originalAlertIdentityVisible(payload, title, body))
        return std::nullopt;
    const QString& id = *avatar.person->id;
    const QString& name = *avatar.person->name;
    const QString shown = id == systemSenderID ? systemTitle : (resolveName ? resolveName(id, name) : name);
    if (isGroupNotificationPayload(payload))
        return shown + separator + title;
    // The platform's white space and line breaks: a byte order mark stays part of the title.
    if (trimmedWhiteSpaceAndLineBreaks(title) == name)
        return shown;
    return shown + separator + title;
}

bool NotificationPreviewPrivacy064::isHidden(const JSONValue& payload)
{
    return NotificationAvatarSnapshot064::anyPreviewHidingKey(payload, [](const JSONValue& value) {
        switch (value.kind()) {
        case JSONValue::Kind::Bool:
        case JSONValue::Kind::Int: return value.boolValue() == true;
        case JSONValue::Kind::String: {
            const QString lower = value.stringValue()->toLower();
            return lower == u"true" || lower == u"1";
        }
        default: return false;
        }
    });
}

QString NotificationPreviewPrivacy064::title(const JSONValue& payload, const QString& fallback,
                                             const std::function<QString()>& resolve)
{
    if (isHidden(payload))
        return fallback;
    if (const std::optional<QString> official = MessageNotificationTexts::officialTitle(payload, fallback))
        return *official;
    return resolve ? resolve() : fallback;
}

} // namespace qelt
