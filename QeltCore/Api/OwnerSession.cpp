/*
 * Captures the signed-in owner as one consistent set of values: the cache's scope is read before
 * and after the broker's bearer, and any difference discards the result. A missing user, an empty
 * token or a broker error also gives none.
 */
#include "Api/OwnerSession.h"

namespace qelt {

bool OwnerSession::stillMatches(const APIClient& api, const QString& ownerID, quint64 ownershipRevision)
{
    // An empty owner id matches nothing, whatever the cache holds.
    return !ownerID.isEmpty() && api.cache().isCurrent(ownerID, ownershipRevision);
}

std::optional<OwnerSession> OwnerSession::snapshot(APIClient& api)
{
    const JSONDiskCache::Scope first = api.cache().scope();
    if (!first.user || first.user->isEmpty())
        return std::nullopt;
    std::optional<TokenBroker::Bearer> bearer;
    try {
        bearer = api.broker().bearer(0, true);
    } catch (...) {
        return std::nullopt;
    }
    if (!bearer || bearer->access.isEmpty())
        return std::nullopt;
    const JSONDiskCache::Scope second = api.cache().scope();
    if (second != first)
        return std::nullopt;
    return OwnerSession{*first.user, bearer->generation, first.generation};
}

} // namespace qelt
