/*
 * Chooses the name shown for a person in call texts. snapshot() hands out the kept names or an
 * empty map, name() looks one id up in such a map, and notificationTitle() works out from a
 * notification's data whose id to look up. A missing id or a blank name ends in the caller's
 * fallback text.
 */
#include "CallHistory/CallDisplayNames.h"

#include "Contacts/ContactNamesStore.h"
#include "Values/JSONValue.h"

namespace qelt::CallDisplayNames {

Names snapshot(const ContactNamesStore& store)
{
    const Names& names = store.names();
    // One of the map's own keys is probed: if localName() gives nothing even for that, the names
    // are withheld as a whole.
    if (names.isEmpty() || !store.localName(names.constBegin().key()))
        return {};
    return names;
}

QString name(const std::optional<QString>& userId, const QString& fallback, const Names& names)
{
    if (!userId || userId->isEmpty())
        return fallback;
    const auto found = names.constFind(*userId);
    if (found == names.cend() || found->trimmed().isEmpty())
        return fallback;
    return *found;
}

namespace {

std::optional<QString> idOf(const JSONValue& data, const char* key)
{
    const JSONValue& value = data[key];
    if (value.kind() != JSONValue::Kind::String)
        return std::nullopt;
    auto text = value.stringValue();
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

QString notificationTitle(const JSONValue& data, const QString& fallback, const std::optional<QString>& chatType,
                          const std::optional<QString>& peerId, const ResolveName& resolveName)
{
    const JSONObject* object = data.object();
    if (!object || object->empty() || data["type"].kind() != JSONValue::Kind::String)
        return fallback;
    const QString type = data["type"].stringValue().value_or(QString());
    if (type == QStringLiteral("call"))
        return resolveName(idOf(data, "callerId"), fallback);
    if (type != QStringLiteral("message") && type != QStringLiteral("missed_call"))
        return fallback;

    std::optional<QString> kind = chatType;
    if (!kind && data["chatType"].kind() == JSONValue::Kind::String)
        kind = data["chatType"].stringValue();
    // With the chat type given neither by the caller nor by the data, this differs too, so an
    // unknown chat keeps the fallback.
    if (kind != QStringLiteral("direct"))
        return fallback;
    std::optional<QString> who = peerId;
    if (!who)
        who = idOf(data, "peerId");
    // The last resort depends on the type: a "missed_call" with no peer id but with callerId "u7"
    // resolves "u7", while a "message" looks at senderId.
    if (!who)
        who = idOf(data, type == QStringLiteral("message") ? "senderId" : "callerId");
    return resolveName(who, fallback);
}

QString notificationTitle(const JSONValue& data, const QString& fallback, const Names& names,
                          const std::optional<QString>& chatType, const std::optional<QString>& peerId)
{
    return notificationTitle(data, fallback, chatType, peerId,
                             [&names](const std::optional<QString>& userId, const QString& orElse) {
                                 return name(userId, orElse, names);
                             });
}

} // namespace qelt::CallDisplayNames
