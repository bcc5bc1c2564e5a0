#pragma once
// One signed-in session of the account, as the security page lists them.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace qelt {

struct UserSession {
    QString id; // unique among the sessions
    std::optional<QString> userAgent;
    std::optional<QString> ip;
    std::optional<Date> createdAt;
    std::optional<Date> expiresAt;
    std::optional<QString> deviceKind;
    std::optional<QString> deviceName;
    std::optional<Date> lastActiveAt;

    // None unless an object. A missing "id" becomes a new random UUID text; the
    // dates are server dates (texts without a zone read in the given zone);
    // `lastActiveAt` is the first readable of "lastUsedAt", "lastActiveAt", "lastSeenAt".
    static std::optional<UserSession> fromJSON(const JSONValue& json, const QTimeZone& timeZone);

    // The IP address and the creation stamp, those present, joined by " · ".
    QString subtitle(const QTimeZone& timeZone) const;

    friend bool operator==(const UserSession&, const UserSession&) = default;
};

} // namespace qelt
