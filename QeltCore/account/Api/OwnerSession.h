#pragma once
// The signed-in owner as owner-bound requests see it: the cache's user and
// generation with the broker's token generation, read together. Such requests go
// straight to the transport with the bearer of that generation and check the
// owner before and after each exchange.

#include "Api/APIClient.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

struct OwnerSession {
    QString ownerID;
    quint64 authenticationRevision = 0;
    quint64 ownershipRevision = 0;
    friend bool operator==(const OwnerSession&, const OwnerSession&) = default;

    // None when signed out or when the owner moved while it was taken.
    static QCoro::Task<std::optional<OwnerSession>> snapshot(APIClient& api);
    // The cache's user is still `ownerID` (present) at `ownershipRevision`.
    static bool stillMatches(const APIClient& api, const QString& ownerID, quint64 ownershipRevision);
};

} // namespace qelt
