#pragma once
// The title of a message notification: how the system account is named, when the
// server's title may give way to the sender's name as the user knows it, and when the
// preview stays hidden.

#include "Values/JSONValue.h"

#include <functional>
#include <optional>

namespace qelt {

struct MessageNotificationTexts {
    static inline const QString systemSenderID = QStringLiteral("vamo-system");
    static inline const QString systemTitle = QStringLiteral("Система");
    static inline const QString separator = QStringLiteral(" \u00B7 ");

    using ResolveName = std::function<QString(const QString& id, const QString& name)>;

    static bool isSystemSender(const JSONValue& payload);
    static QString senderName(const std::optional<QString>& userID, const QString& fallback);
    static std::optional<QString> officialTitle(const JSONValue& payload, const QString& fallback);
    static std::optional<QString> visibleSenderTitle086(const JSONValue& payload, const QString& title,
                                                        const QString& body, const ResolveName& resolveName);
};

struct NotificationPreviewPrivacy064 {
    // Hidden only by a key that says so: true, a non-zero integer, "true" or "1" (any case);
    // every other value is passed over. The identity check reads the same keys more strictly.
    static bool isHidden(const JSONValue& payload);
    static QString title(const JSONValue& payload, const QString& fallback, const std::function<QString()>& resolve);
};

} // namespace qelt
