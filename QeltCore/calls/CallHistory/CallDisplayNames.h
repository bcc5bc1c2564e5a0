#pragma once
// Which name stands for a person in call texts when the user keeps their own names for
// people: pure functions over a map from user id to the user's name for them.

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace qelt {

class ContactNamesStore;
class JSONValue;

namespace CallDisplayNames {

using Names = QHash<QString, QString>;
using ResolveName = std::function<QString(const std::optional<QString>& userId, const QString& fallback)>;

// The store's phone-book names while they may be used (an owner is signed in and the
// phone book is not denied); otherwise none.
Names snapshot(const ContactNamesStore& store);

// The stored name, untrimmed, when it has anything but white space; else the fallback.
QString name(const std::optional<QString>& userId, const QString& fallback, const Names& names);

// A call is named after its caller in any chat; messages and missed calls only in
// one-to-one chats.
QString notificationTitle(const JSONValue& data, const QString& fallback, const std::optional<QString>& chatType,
                          const std::optional<QString>& peerId, const ResolveName& resolveName);
QString notificationTitle(const JSONValue& data, const QString& fallback, const Names& names,
                          const std::optional<QString>& chatType, const std::optional<QString>& peerId);

} // namespace CallDisplayNames

} // namespace qelt
