/*
 * Stores the owner of the contact names and a snapshot of phone keys and direct-chat peers in the
 * user defaults, and later builds notification titles from them. setOwner has to record an owner
 * before save will write for that owner. load reads the snapshot back, and title joins its map of
 * users to phone keys with a fresh map of phone keys to names, so the names shown come from the
 * phone book and not from the stored copy. When the owners differ, title gives the fallback.
 */
#include "ContactNamesSnapshot/ContactNamesSnapshot.h"

#include "CallHistory/CallDisplayNames.h"
#include "NotificationPolicy/MessageNotificationTexts.h"
#include "Settings/UserDefaults.h"
#include "Values/Trimming.h"

namespace qelt {

namespace {

// An entry of another type counts as absent, so it never equals a given owner.
std::optional<QString> storedText(const UserDefaults& defaults, const QString& key)
{
    const std::optional<UserDefaults::Value> value = defaults.object(key);
    const QString* text = value ? std::get_if<QString>(&*value) : nullptr;
    return text ? std::optional<QString>(*text) : std::nullopt;
}

QVariantMap variantMap(const ContactNamesSnapshot::Names& names)
{
    QVariantMap out;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// A dictionary whose every value is text; anything else gives none.
std::optional<ContactNamesSnapshot::Names> textMap(const QVariant& value)
{
    // A key missing from the snapshot arrives as an invalid variant and ends here too.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    ContactNamesSnapshot::Names out;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // One value of another type rejects the whole dictionary, so a partial map is never
        // returned.
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

} // namespace

void ContactNamesSnapshot::setOwner(const std::optional<QString>& owner, UserDefaults* defaults)
{
    if (!defaults)
        return;
    if (!owner || owner->isEmpty()) {
        defaults->remove(ownerKey);
        defaults->remove(snapshotKey);
        return;
    }
    // Another owner's snapshot never outlives the change.
    if (storedText(*defaults, ownerKey) != owner)
        defaults->remove(snapshotKey);
    // Written last, because the comparison above needs the previous owner. With "a" stored,
    // setting "b" drops the snapshot and then stores "b"; setting "a" again keeps the snapshot.
    defaults->set(ownerKey, *owner);
}

std::optional<QString> ContactNamesSnapshot::owner(const UserDefaults* defaults)
{
    return defaults ? storedText(*defaults, ownerKey) : std::nullopt;
}

void ContactNamesSnapshot::save(const Names& names, const std::vector<ChatSummary>& chats,
                                const std::optional<QString>& owner, UserDefaults* defaults, const Names& phones)
{
    if (!defaults)
        return;
    if (!owner) {
        defaults->remove(ownerKey);
        defaults->remove(snapshotKey);
        return;
    }
    // An empty owner changes nothing here, unlike an absent one. A save for an owner that has
    // since been replaced is dropped as well, so it cannot overwrite the new owner's snapshot.
    if (owner->isEmpty() || storedText(*defaults, ownerKey) != owner)
        return;
    Names peers;
    for (const ChatSummary& chat : chats) {
        // Chats of other types, and direct chats without a known peer, are left out; title then
        // finds no peer for them.
        if (chat.type == QStringLiteral("direct") && chat.peerId)
            peers.insert(chat.id, *chat.peerId);
    }
    Names keys;
    for (auto it = phones.cbegin(); it != phones.cend(); ++it) {
        // A phone that gives no key is skipped, and the other users are still saved.
        if (const std::optional<QString> key = ContactPhone::key(QStringLiteral("+") + it.value()))
            keys.insert(it.key(), *key);
    }
    const QVariantMap snapshot{{QStringLiteral("owner"), *owner},
                               {QStringLiteral("names"), variantMap(names)},
                               {QStringLiteral("phones"), variantMap(keys)},
                               {QStringLiteral("peers"), variantMap(peers)}};
    defaults->set(snapshotKey, UserDefaults::Value(snapshot));
}

std::optional<ContactNamesSnapshot::Value> ContactNamesSnapshot::load(const UserDefaults* defaults)
{
    if (!defaults)
        return std::nullopt;
    const std::optional<UserDefaults::Value> stored = defaults->object(snapshotKey);
    const QVariantMap* map = stored ? std::get_if<QVariantMap>(&*stored) : nullptr;
    if (!map)
        return std::nullopt;
    const QVariant owner = map->value(QStringLiteral("owner"));
    if (owner.typeId() != QMetaType::QString)
        return std::nullopt;
    // Phones and peers fail differently: unusable phones stay absent, which makes title give the
    // fallback, while unusable peers become an empty map and title goes on without them.
    return Value{owner.toString(), textMap(map->value(QStringLiteral("phones"))),
                 textMap(map->value(QStringLiteral("peers"))).value_or(Names())};
}

QString ContactNamesSnapshot::title(const JSONValue& data, const QString& fallback, const std::optional<Value>& snapshot,
                                    const std::optional<QString>& owner, PhoneBookAccess access,
                                    const std::optional<Names>& actualNamesByPhone)
{
    // An absent owner argument never equals the snapshot's owner, so it gives the fallback as
    // well.
    if (access == PhoneBookAccess::denied || !actualNamesByPhone || !snapshot || snapshot->owner.isEmpty()
        || owner != snapshot->owner || !snapshot->phones)
        return fallback;
    CallDisplayNames::Names names;
    for (auto it = snapshot->phones->cbegin(); it != snapshot->phones->cend(); ++it) {
        const std::optional<QString> key = ContactPhone::key(QStringLiteral("+") + it.value());
        if (!key)
            continue;
        const auto found = actualNamesByPhone->constFind(*key);
        // A name of only white space counts as no name. The result maps user id to name: with
        // phones {u1: k} and the fresh map {k: Mum}, names becomes {u1: Mum}.
        if (found != actualNamesByPhone->cend() && !trimmedWhiteSpaceAndLineBreaks(*found).isEmpty())
            names.insert(it.key(), *found);
    }
    std::optional<QString> chatType;
    std::optional<QString> peerId;
    // A peer found here shows that the chat is direct, as save records peers for direct chats
    // only; otherwise both values stay absent.
    if (const std::optional<QString> chatId = data["chatId"].stringValue()) {
        const auto peer = snapshot->peers.constFind(*chatId);
        if (peer != snapshot->peers.cend()) {
            chatType = QStringLiteral("direct");
            peerId = *peer;
        }
    }
    return CallDisplayNames::notificationTitle(data, fallback, names, chatType, peerId);
}

QString ContactNamesSnapshot::title(const JSONValue& data, const QString& fallback, PhoneBookAccess access,
                                    const std::optional<Names>& actualNamesByPhone, const UserDefaults* defaults)
{
    if (!defaults)
        return fallback;
    // Snapshot and owner come from separate keys and the full form compares them, so a snapshot
    // stored under a different owner gives the fallback.
    return title(data, fallback, load(defaults), owner(defaults), access, actualNamesByPhone);
}

std::optional<QString> ContactNamesSnapshot::senderTitle086(const JSONValue& data, const QString& title,
                                                            const QString& body, const std::optional<Value>& snapshot,
                                                            const std::optional<QString>& owner, PhoneBookAccess access,
                                                            const std::optional<Names>& actualNamesByPhone)
{
    // The sender as a one-to-one message of that person: the local name when known.
    const auto resolve = [&](const QString& id, const QString& name) {
        // This message carries no chatId, so title looks up no peer for it; the name passed in
        // serves as the fallback.
        const JSONValue asDirect = JSONValue::object({{QStringLiteral("type"), QStringLiteral("message")},
                                                      {QStringLiteral("chatType"), QStringLiteral("direct")},
                                                      {QStringLiteral("senderId"), id}});
        return ContactNamesSnapshot::title(asDirect, name, snapshot, owner, access, actualNamesByPhone);
    };
    return MessageNotificationTexts::visibleSenderTitle086(data, title, body, resolve);
}

} // namespace qelt
