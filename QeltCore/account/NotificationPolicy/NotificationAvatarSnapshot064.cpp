/*
 * Decides whether a server alert already shows its sender and keeps the user's notice settings as
 * one JSON text in the preferences. write stores a record that passes isValid or removes what was
 * there; load repeats the size, type, validity and owner checks before it hands a record out. A
 * loaded record's access joins its switches and blocked IDs with the alert check to answer for one
 * payload. Each stored write carries a new revision, so isCurrent, which loads again, tells a
 * holder whether its copy is still the stored one.
 */
#include "NotificationPolicy/NotificationAvatarSnapshot064.h"

#include "NotificationPolicy/NotificationAvatar064.h"

#include <algorithm>
#include "Values/Trimming.h"

namespace qelt {

namespace {

// previewHidden reaches these keys through anyPreviewHidingKey, so a key added here takes effect
// for every caller of that method at once.
const QStringList& hidingKeys()
{
    static const QStringList keys{QStringLiteral("hidePreview"), QStringLiteral("previewHidden"),
                                  QStringLiteral("privacyHidden")};
    return keys;
}

// Compared exactly, letter case included: "Group" is no group type.
bool groupChatType(const QString& type)
{
    return type == u"group" || type == u"family" || type == u"channel";
}

// Limits here count encoded bytes, not characters: "Звонок" has 6 letters but measures 12.
qsizetype utf8Size(const QString& text) { return text.toUtf8().size(); }

} // namespace

bool isGroupNotificationPayload(const JSONValue& payload)
{
    // A chatType without a string value reads as empty text and leaves the answer to isGroup.
    // Another type, such as "private", does not overrule a true isGroup either.
    if (groupChatType(payload["chatType"].stringValue().value_or(QString())))
        return true;
    return payload["isGroup"].boolValue() == true;
}

// Both the identity check and the feed switch in access consult this set through
// isAuthoredUserContent, so a type added here opens both.
const QSet<QString>& NotificationAvatarSnapshot064::authoredContentTypes()
{
    static const QSet<QString> types{QStringLiteral("comment"),        QStringLiteral("post_comment"),
                                     QStringLiteral("comment_reply"),  QStringLiteral("status"),
                                     QStringLiteral("status_reply"),   QStringLiteral("status_comment"),
                                     QStringLiteral("post"),           QStringLiteral("new_post")};
    return types;
}

// Matched against the whole trimmed title with its letter case, so "Звонок 2" is not generic.
const QSet<QString>& NotificationAvatarSnapshot064::genericAlertTitles()
{
    // Titles that name no sender: a server alert titled so says nothing about who wrote.
    static const QSet<QString> titles{QStringLiteral("VAMO"),        QStringLiteral("КЕЛТ"),
                                      QStringLiteral("Сообщение"),
                                      QStringLiteral("Новое сообщение"), QStringLiteral("Уведомление"),
                                      QStringLiteral("Новое уведомление"), QStringLiteral("Звонок"),
                                      QStringLiteral("Пропущенный звонок")};
    return titles;
}

// One key that `hides` accepts is enough, whatever the others hold; an absent key is not put to
// it. The parameter is a plain function pointer, so a lambda passed here cannot capture anything.
bool NotificationAvatarSnapshot064::anyPreviewHidingKey(const JSONValue& payload, bool (*hides)(const JSONValue& value))
{
    for (const QString& key : hidingKeys()) {
        if (const JSONValue* value = payload.find(key); value && hides(*value))
            return true;
    }
    return false;
}

bool NotificationAvatarSnapshot064::previewHidden(const JSONValue& payload)
{
    return anyPreviewHidingKey(payload, [](const JSONValue& value) {
        switch (value.kind()) {
        case JSONValue::Kind::Bool:
        case JSONValue::Kind::Int: return value.boolValue() == true;
        case JSONValue::Kind::String: {
            const QString lower = value.stringValue()->toLower();
            // The text is not trimmed and anything unrecognised hides: "FALSE" shows the preview,
            // while "no", " false" and an empty string hide it.
            return lower != u"false" && lower != u"0";
        }
        // Unexpected kinds, such as an array or an object, count as a request to hide.
        default: return true;
        }
    });
}

bool NotificationAvatarSnapshot064::isValidIdentifier(const std::optional<QString>& id)
{
    // The optional is tested first, so an absent ID is simply invalid. With two-byte letters 128
    // of them fit the limit and 129, at 258 bytes, do not.
    return id && !id->isEmpty() && utf8Size(*id) <= 256 && !containsWhitespaceOrControl(*id);
}

bool NotificationAvatarSnapshot064::isAuthoredUserContent(const JSONValue& payload)
{
    const JSONValue* type = payload.find(u"type");
    // Trimmed by the payload reading's own rule: " post " is accepted, but a type with a leading
    // tab is not.
    return payload.object() && type && type->kind() == JSONValue::Kind::String
           && authoredContentTypes().contains(NotificationAvatar064::payloadTrimmed(*type->stringValue()));
}

// Refusals come first, then the shape of the alert is matched. A direct alert must carry the
// sender's name as its title; a group alert must open its body with that name. With sender "Anna",
// title "Anna" passes for a direct message, and title "Trip" with body "Anna: hi" passes for a
// group.
bool NotificationAvatarSnapshot064::originalAlertIdentityVisible(const JSONValue& payload, const QString& title,
                                                                 const QString& body)
{
    if (previewHidden(payload))
        return false;
    // A separate rule from the hiding keys: only the word "hidden", in any letter case, refuses
    // here.
    if (const std::optional<QString> privacy = payload["privacy"].stringValue(); privacy && privacy->toLower() == u"hidden")
        return false;
    const NotificationAvatar064 avatar = NotificationAvatar064::fromPayload(payload);
    using Kind = NotificationAvatar064::Kind;
    if (avatar.kind == Kind::cancellation)
        return false;
    if (avatar.kind == Kind::userOther && !isAuthoredUserContent(payload))
        return false;
    if (!avatar.person || !isValidIdentifier(avatar.person->id) || !avatar.person->name)
        return false;
    const QString name = *avatar.person->name;
    // An empty name must not get further, since any body starting with ": " would then seem to
    // name the sender.
    if (utf8Size(name) < 1 || utf8Size(name) > 512)
        return false;
    if (utf8Size(title) > 1024 || utf8Size(body) > 16384)
        return false;
    // The platform's white space and line breaks: a byte order mark stays part of the title.
    const QString t = trimmedWhiteSpaceAndLineBreaks(title);
    if (t.isEmpty())
        return false;
    // The separator keeps a name from matching the start of a longer one: for "Anna", the bodies
    // "Anna: hi" and "Anna:\nhi" count, "Annabel: hi" and "Anna:hi" do not.
    const bool bodyNamed = body.startsWith(name + QStringLiteral(": ")) || body.startsWith(name + QStringLiteral(":\n"));
    const bool generic = genericAlertTitles().contains(t);
    // Authored content has no chat to compare with, so the body has to name the author under a
    // title that is not generic.
    if (avatar.kind == Kind::userOther)
        return !generic && bodyNamed;

    // Recognises a group message whose payload does not mark it as one: a valid chat ID, a title
    // other than the sender's name and a body that names the sender. It also lets a generic title
    // through, so "Сообщение" with body "Anna: hi" goes on to the group checks.
    const bool chatNamed = avatar.kind == Kind::message && isValidIdentifier(avatar.chatID) && t != name && bodyNamed;
    if (generic && !chatNamed)
        return false;
    const bool group = isGroupNotificationPayload(payload) || chatNamed;
    if (!group)
        return t == name;
    // A chatName that is present has to agree: a wrong kind or an empty text refuses instead of
    // being ignored. Title "Trip 2" with chatName "Trip" fails even if the body names the sender.
    if (const JSONValue* chatName = payload.find(u"chatName")) {
        if (chatName->kind() != JSONValue::Kind::String || chatName->stringValue()->isEmpty())
            return false;
        return t == trimmedWhiteSpaceAndLineBreaks(*chatName->stringValue()) && bodyNamed;
    }
    return bodyNamed;
}

namespace {

// The stored spelling of a policy, read back by policyFromText. Every value but disabled takes the
// second text, so a new policy needs its own case in both functions.
QString policyText(NotificationAvatarSnapshot064::IdentityPolicy policy)
{
    return policy == NotificationAvatarSnapshot064::IdentityPolicy::disabled ? QStringLiteral("disabled")
                                                                             : QStringLiteral("originalAlertIdentityVisible");
}

std::optional<NotificationAvatarSnapshot064::IdentityPolicy> policyFromText(const QString& text)
{
    if (text == u"disabled")
        return NotificationAvatarSnapshot064::IdentityPolicy::disabled;
    if (text == u"originalAlertIdentityVisible")
        return NotificationAvatarSnapshot064::IdentityPolicy::originalAlertIdentityVisible;
    return std::nullopt;
}

// Null for a missing key and for a wrong kind alike, with no conversion between kinds; this is
// what allows decoded to dereference the typed values unchecked.
const JSONValue* typed(const JSONValue& json, QStringView key, JSONValue::Kind kind)
{
    const JSONValue* value = json.find(key);
    return value && value->kind() == kind ? value : nullptr;
}

std::optional<NotificationAvatarSnapshot064::Value> decoded(const QString& text)
{
    using Kind = JSONValue::Kind;
    try {
        const JSONValue json = JSONValue::fromData(text.toUtf8());
        const JSONValue* owner = typed(json, u"owner", Kind::String);
        const JSONValue* revision = typed(json, u"revision", Kind::String);
        const JSONValue* blocked = typed(json, u"blockedIDs", Kind::Array);
        const JSONValue* calls = typed(json, u"callsEnabled", Kind::Bool);
        const JSONValue* feed = typed(json, u"feedEnabled", Kind::Bool);
        const JSONValue* policy = typed(json, u"identityPolicy", Kind::String);
        const JSONValue* version = typed(json, u"version", Kind::Int);
        if (!owner || !revision || !blocked || !calls || !feed || !policy || !version)
            return std::nullopt;
        const QUuid uuid = QUuid::fromString(*revision->stringValue());
        const auto identity = policyFromText(*policy->stringValue());
        // write stores the revision without braces, which is 36 characters; the braced form has 38
        // and is refused.
        if (uuid.isNull() || revision->stringValue()->size() != 36 || !identity)
            return std::nullopt;
        // Positional initialisation: the order must follow the fields of Value.
        NotificationAvatarSnapshot064::Value out{*owner->stringValue(), uuid, {}, *calls->boolValue(),
                                                 *feed->boolValue(), *identity, *version->intValue()};
        for (const JSONValue& id : *blocked->array()) {
            // One bad entry rejects the whole record, as dropping it would silently unblock
            // someone.
            if (id.kind() != Kind::String)
                return std::nullopt;
            out.blockedIDs.insert(*id.stringValue());
        }
        return out;
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

bool NotificationAvatarSnapshot064::Value::isValid() const
{
    // Applied on writing and on loading, so a change of the accepted version makes records already
    // stored load as none. Exactly maximumBlocked IDs still pass.
    if (version != 1 || !isValidIdentifier(owner) || blockedIDs.size() > maximumBlocked)
        return false;
    return std::all_of(blockedIDs.begin(), blockedIDs.end(), [](const QString& id) { return isValidIdentifier(id); });
}

void NotificationAvatarSnapshot064::write(UserDefaults* defaults, const std::optional<QString>& owner,
                                          const std::optional<QSet<QString>>& blockedIDs,
                                          std::optional<bool> callsEnabled,
                                          std::optional<IdentityPolicy> identityPolicy, bool feedEnabled)
{
    if (!defaults)
        return;
    // Removing, not keeping, the old record matters: otherwise settings that no longer hold,
    // perhaps of another account, would go on deciding.
    if (!owner || !blockedIDs || !callsEnabled || !identityPolicy) {
        defaults->remove(key);
        return;
    }
    // The revision is new even if nothing else changed, so copies loaded earlier stop being
    // current.
    const Value value{*owner, QUuid::createUuid(), *blockedIDs, *callsEnabled, feedEnabled, *identityPolicy, 1};
    if (!value.isValid()) {
        defaults->remove(key);
        return;
    }
    std::vector<JSONValue> blocked;
    blocked.reserve(size_t(value.blockedIDs.size()));
    for (const QString& id : value.blockedIDs)
        blocked.emplace_back(id);
    // The member names and kinds must match what decoded asks for, or the record is written but
    // never loads.
    const QByteArray data = JSONValue::object({{"owner", value.owner},
                                               {"revision", value.revision.toString(QUuid::WithoutBraces)},
                                               {"blockedIDs", JSONValue(JSONArray(std::move(blocked)))},
                                               {"callsEnabled", value.callsEnabled},
                                               {"feedEnabled", value.feedEnabled},
                                               {"identityPolicy", policyText(value.identityPolicy)},
                                               {"version", value.version}})
                                .encoded();
    // The count limit alone does not ensure this: 4,096 IDs of 256 bytes already make 1,048,576
    // bytes, before quotes, commas and the other members.
    if (data.size() > maximumBytes) {
        defaults->remove(key);
        return;
    }
    defaults->set(key, QString::fromUtf8(data));
}

std::optional<NotificationAvatarSnapshot064::Value> NotificationAvatarSnapshot064::load(const UserDefaults* defaults,
                                                                                       const std::optional<QString>& owner)
{
    if (!isValidIdentifier(owner) || !defaults)
        return std::nullopt;
    const std::optional<UserDefaults::Value> stored = defaults->object(key);
    const QString* text = stored ? std::get_if<QString>(&*stored) : nullptr;
    // Measured before parsing, so an oversized text is never decoded.
    if (!text || text->toUtf8().size() > maximumBytes)
        return std::nullopt;
    std::optional<Value> value = decoded(*text);
    // A record of another owner is not returned, but it stays in the preferences.
    if (!value || !value->isValid() || value->owner != *owner)
        return std::nullopt;
    return value;
}

bool NotificationAvatarSnapshot064::Value::isCurrent(const UserDefaults* defaults) const
{
    // A failed load gives none, which equals no value, so a removed or unreadable record also
    // means not current.
    return load(defaults, owner) == *this;
}

// The fields are independent answers: muting or blocking does not clear notificationsAllowed, and
// a blocked sender may still have allowsSenderIdentity set. The caller has to weigh them together.
NotificationAvatar064::Access NotificationAvatarSnapshot064::Value::access(const JSONValue& payload,
                                                                           const QString& originalTitle,
                                                                           const QString& originalBody,
                                                                           bool messagesEnabled, bool muted) const
{
    const NotificationAvatar064 avatar = NotificationAvatar064::fromPayload(payload);
    using Kind = NotificationAvatar064::Kind;
    NotificationAvatar064::Access out;
    switch (avatar.kind) {
    case Kind::message: out.notificationsAllowed = messagesEnabled; break;
    case Kind::call:
    case Kind::missedCall: out.notificationsAllowed = callsEnabled; break;
    case Kind::userOther: out.notificationsAllowed = feedEnabled && isAuthoredUserContent(payload); break;
    case Kind::cancellation: out.notificationsAllowed = false; break;
    }
    out.muted = muted;
    // A sender without an ID cannot be looked up in the blocked set, so it counts as blocked.
    out.blocked = !avatar.person || !avatar.person->id || blockedIDs.contains(*avatar.person->id);
    // The user's policy and the alert itself must both agree; with the policy disabled the alert
    // is not examined.
    const bool identity = identityPolicy == IdentityPolicy::originalAlertIdentityVisible
                          && originalAlertIdentityVisible(payload, originalTitle, originalBody);
    out.allowsSenderIdentity = identity;
    out.allowsAvatarDownload = identity;
    return out;
}

} // namespace qelt
