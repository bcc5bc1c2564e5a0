#include "NotificationPolicy/NotificationAvatar064.h"

#include "Api/AppConfig.h"

namespace qelt {

namespace {

// Payload texts are trimmed of separators and line breaks only: a tab or a byte order mark at an end
// stays and makes the value a control-carrying one, which is refused.
bool isPayloadSpace(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x000A && u <= 0x000D) || u == 0x0085)
        return true;
    const QChar::Category category = c.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

} // namespace

QString NotificationAvatar064::payloadTrimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isPayloadSpace(text[begin]))
        ++begin;
    while (end > begin && isPayloadSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<QString> NotificationAvatar064::textField(const JSONValue& payload, QStringView key)
{
    const JSONValue* value = payload.find(key);
    if (!value || value->kind() != JSONValue::Kind::String)
        return std::nullopt;
    const QString text = payloadTrimmed(*value->stringValue());
    if (text.isEmpty() || text.toUtf8().size() > 4096 || containsControlCharacters(text))
        return std::nullopt;
    return text;
}

NotificationAvatar064 NotificationAvatar064::fromPayload(const JSONValue& payload)
{
    NotificationAvatar064 out;
    if (!payload.object())
        return out;
    const std::optional<QString> type = textField(payload, u"type");
    if (type == u"message")
        out.kind = Kind::message;
    else if (type == u"call" || type == u"call_alert")
        out.kind = Kind::call;
    else if (type == u"missed_call")
        out.kind = Kind::missedCall;
    else if (type == u"call_cancel")
        out.kind = Kind::cancellation;
    out.chatID = textField(payload, u"chatId");
    if (!out.chatID)
        out.chatID = textField(payload, u"roomId");
    out.messageID = textField(payload, u"messageId");
    out.callID = textField(payload, u"callId");
    if (textField(payload, u"chatType") != u"direct")
        out.groupAvatarURL = textField(payload, u"chatAvatarUrl");

    const std::optional<QString> actorId = textField(payload, u"actorId");
    const std::optional<QString> actorName = textField(payload, u"actorName");
    const std::optional<QString> actorAvatar = textField(payload, u"avatarUrl");
    Person person;
    switch (out.kind) {
    case Kind::cancellation:
        return out;
    case Kind::userOther:
        person = Person{actorId, actorName, actorAvatar};
        break;
    case Kind::message:
    case Kind::call:
    case Kind::missedCall: {
        const bool message = out.kind == Kind::message;
        const std::optional<QString> own = textField(payload, message ? u"senderId" : u"callerId");
        const bool consistent = !own || !actorId || *own == *actorId;
        person.id = own ? own : actorId;
        person.name = textField(payload, message ? u"senderName" : u"callerName");
        if (!person.name && consistent)
            person.name = actorName;
        person.avatarURL = textField(payload, message ? u"senderAvatarUrl" : u"callerAvatarUrl");
        if (!person.avatarURL && consistent)
            person.avatarURL = actorAvatar;
        break;
    }
    }
    if (person.id || person.name || person.avatarURL)
        out.person = person;
    return out;
}

std::optional<NotificationAvatar064::Presentation>
NotificationAvatar064::presentation(const Access& access, const NotificationAvatar064URLPolicy& urlPolicy) const
{
    if (!access.notificationsAllowed || access.muted || access.blocked || !access.allowsSenderIdentity
        || kind == Kind::cancellation || !person)
        return std::nullopt;
    Presentation out{person->id, person->name, std::nullopt, std::nullopt};
    if (access.allowsAvatarDownload) {
        out.personAvatarURL = urlPolicy.url(person->avatarURL);
        out.groupAvatarURL = urlPolicy.url(groupAvatarURL);
    }
    return out;
}

NotificationAvatar064Identity NotificationAvatar064Identity::make(QString accountID, QString requestID,
                                                                  const NotificationAvatar064& avatar)
{
    return NotificationAvatar064Identity{std::move(accountID), std::move(requestID), avatar.chatID, avatar.messageID,
                                         avatar.callID, avatar.person ? avatar.person->id : std::nullopt};
}

std::optional<NotificationAvatar064IdentityGuard::Ticket>
NotificationAvatar064IdentityGuard::begin(const NotificationAvatar064Identity& identity)
{
    ++generation; // wraps
    current.reset();
    if (identity.accountID.isEmpty() || identity.requestID.isEmpty())
        return std::nullopt;
    current = Ticket{generation, identity};
    return current;
}

void NotificationAvatar064IdentityGuard::invalidate()
{
    ++generation;
    current.reset();
}

bool NotificationAvatar064IdentityGuard::accepts(const Ticket& ticket,
                                                 const NotificationAvatar064Identity& currentIdentity) const
{
    return current && *current == ticket && ticket.identity == currentIdentity;
}

} // namespace qelt
