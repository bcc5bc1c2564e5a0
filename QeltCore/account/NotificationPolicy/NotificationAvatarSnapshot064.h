#pragma once
// Whether a server alert already shows who sent it, in a shape we recognise, with
// nothing in the payload asking to hide the preview: only then may a notice name or
// picture the sender; otherwise it stays as the server wrote it.

#include "NotificationPolicy/NotificationAvatar064.h"
#include "Settings/UserDefaults.h"
#include "Values/JSONValue.h"

#include <QtCore/QSet>
#include <QtCore/QUuid>

namespace qelt {

// The signed-in user's settings a notice needs (blocked senders, the call and feed
// switches, whether sender identities may show), kept as one record in the device's
// preferences, bound to its account and stamped anew at every write, with the access
// decision they make for a payload.
struct NotificationAvatarSnapshot064 {
    static inline const QString key = QStringLiteral("qelt.notificationAvatar064.snapshot");
    static constexpr qsizetype maximumBytes = 1'048'576;
    static constexpr qsizetype maximumBlocked = 4'096;

    enum class IdentityPolicy { disabled, originalAlertIdentityVisible };

    struct Value {
        QString owner;
        QUuid revision;
        QSet<QString> blockedIDs;
        bool callsEnabled = false;
        bool feedEnabled = false;
        IdentityPolicy identityPolicy = IdentityPolicy::disabled;
        qint64 version = 1;
        friend bool operator==(const Value&, const Value&) = default;

        bool isValid() const;
        bool isCurrent(const UserDefaults* defaults) const;
        NotificationAvatar064::Access access(const JSONValue& payload, const QString& originalTitle,
                                             const QString& originalBody, bool messagesEnabled, bool muted) const;
    };

    // Missing or invalid input removes the record.
    static void write(UserDefaults* defaults, const std::optional<QString>& owner,
                      const std::optional<QSet<QString>>& blockedIDs, std::optional<bool> callsEnabled,
                      std::optional<IdentityPolicy> identityPolicy, bool feedEnabled);
    static std::optional<Value> load(const UserDefaults* defaults, const std::optional<QString>& owner);
    static const QSet<QString>& authoredContentTypes();
    static const QSet<QString>& genericAlertTitles();

    // One rule for every reader: a preview-hiding key with any value other than false,
    // 0, "false" or "0" (any case) hides the preview.
    static bool previewHidden(const JSONValue& payload);
    // Whether any of the keys a payload hides its preview under holds a value `hides` says
    // yes to; the text's privacy and the identity check read the same keys by their own rules.
    static bool anyPreviewHidingKey(const JSONValue& payload, bool (*hides)(const JSONValue& value));
    static bool isAuthoredUserContent(const JSONValue& payload);
    static bool originalAlertIdentityVisible(const JSONValue& payload, const QString& title, const QString& body);
    // Not empty, within 256 UTF-8 bytes, no white space or control characters.
    static bool isValidIdentifier(const std::optional<QString>& id);
};

// "group", "family" or "channel" under "chatType", else a true "isGroup".
bool isGroupNotificationPayload(const JSONValue& payload);

} // namespace qelt
