/*
 * Pairs the cache's owner with a bearer's generation by reading the cache scope on both sides of
 * the await; stillMatches later checks the kept revision against the cache.
 */
#include "Api/OwnerSession.h"

namespace qelt {

bool OwnerSession::stillMatches(const APIClient& api, const QString& ownerID, quint64 ownershipRevision)
{
    return !ownerID.isEmpty() && api.cache().isCurrent(ownerID, ownershipRevision);
}

QCoro::Task<std::optional<OwnerSession>> OwnerSession::snapshot(APIClient& api)
{
    const JSONDiskCache::Scope first = api.cache().scope();
    if (!first.user || first.user->isEmpty())
        co_return std::nullopt;
    std::optional<TokenBroker::Bearer> bearer;
    try {
        auto reading = api.broker().bearerAsync(0, true);
        bearer = co_await std::move(reading);
    } catch (...) {
        // A failed or cancelled bearer read gives the same empty answer as being signed out.
        co_return std::nullopt;
    }
    if (!bearer || bearer->access.isEmpty())
        co_return std::nullopt;
    // Sign-in may change during the await; without this second read, one owner's ID could be
    // paired with another's token generation.
    const JSONDiskCache::Scope second = api.cache().scope();
    if (second != first)
        co_return std::nullopt;
    co_return OwnerSession{*first.user, bearer->generation, first.generation};
}

} // namespace qelt
