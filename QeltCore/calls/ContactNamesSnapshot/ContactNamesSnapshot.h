#pragma once
// What a process without a contact names store needs to title message notifications
// with the phone-book names of their senders, kept in the user defaults: the owner, the
// phone key of each matched user and the peer of each direct chat. With a fresh map
// from phone key to phone-book name, read by that process itself, it composes the title
// or the sender line. The desktop neither writes nor reads it; the formats are fixed here.

#include "Chats/ChatSummary.h"
#include "Contacts/ContactPhone.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

class UserDefaults;

struct ContactNamesSnapshot {
    using Names = QHash<QString, QString>;

    static inline const QString ownerKey = QStringLiteral("qelt.contact-names.owner");
    static inline const QString snapshotKey = QStringLiteral("qelt.contact-names.snapshot");

    // The snapshot as read back.
    struct Value {
        QString owner;
        std::optional<Names> phones; // user id to phone key; absent when not a text map
        Names peers;                 // chat id to the peer's user id
        friend bool operator==(const Value&, const Value&) = default;
    };

    // Every operation without defaults does nothing and gives nothing.
    // An absent or empty owner removes both keys; another owner drops the snapshot.
    static void setOwner(const std::optional<QString>& owner, UserDefaults* defaults);
    static std::optional<QString> owner(const UserDefaults* defaults);
    // Written only for the owner setOwner recorded; an absent owner removes both keys.
    // The phones are taken as international numbers: their digits are kept as they are.
    static void save(const Names& names, const std::vector<ChatSummary>& chats, const std::optional<QString>& owner,
                     UserDefaults* defaults, const Names& phones);
    static std::optional<Value> load(const UserDefaults* defaults);

    // The notification's title with the sender's fresh phone-book name where the snapshot
    // knows the sender's number; else the fallback.
    static QString title(const JSONValue& data, const QString& fallback, const std::optional<Value>& snapshot,
                         const std::optional<QString>& owner, PhoneBookAccess access,
                         const std::optional<Names>& actualNamesByPhone);
    static QString title(const JSONValue& data, const QString& fallback, PhoneBookAccess access,
                         const std::optional<Names>& actualNamesByPhone, const UserDefaults* defaults);
    // The sender line of a message notification, or none for anything else or where the
    // preview hides the sender.
    static std::optional<QString> senderTitle086(const JSONValue& data, const QString& title, const QString& body,
                                                 const std::optional<Value>& snapshot,
                                                 const std::optional<QString>& owner, PhoneBookAccess access,
                                                 const std::optional<Names>& actualNamesByPhone);
};

} // namespace qelt
