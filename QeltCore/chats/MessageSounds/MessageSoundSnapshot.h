#pragma once
// A copy of the message-sound policy (choice, owner, enabled, muted chats) and a
// short-lived in-call mark, kept in a preference store the caller passes, and the rule
// that decides from that copy alone whether a message of a chat may sound. Every
// operation takes an absent store: writes do nothing, reads answer the defaults.

#include "Settings/MessageSoundChoice.h"
#include "Settings/UserDefaults.h"
#include "Values/Date.h"

#include <QtCore/QStringList>

#include <optional>

namespace qelt {

struct MessageSoundSnapshot {
    static inline const QString choiceKey = QStringLiteral("qelt.messageSound.choice");
    static inline const QString ownerKey = QStringLiteral("qelt.messageSound.owner");
    static inline const QString enabledKey = QStringLiteral("qelt.messageSound.enabled");
    static inline const QString mutedKey = QStringLiteral("qelt.messageSound.mutedChats");
    static inline const QString callKey = QStringLiteral("qelt.messageSound.inCall");
    static inline const QString callUntilKey = QStringLiteral("qelt.messageSound.callUntil");
    // An in-call mark counts while its end lies more than 0 and at most this far ahead,
    // so a clock set back does not keep it alive.
    static constexpr double callLease = 60;

    static void writeCall(UserDefaults* defaults, bool active, Date now);
    static bool callActive(const UserDefaults* defaults, Date now);
    static MessageSoundChoice choice(const UserDefaults* defaults);
    static void write(UserDefaults* defaults, MessageSoundChoice choice, const std::optional<QString>& owner,
                      bool enabled, const QStringList& mutedChats);
    static bool allows(const UserDefaults* defaults, const QString& chatId, Date now);
};

} // namespace qelt
