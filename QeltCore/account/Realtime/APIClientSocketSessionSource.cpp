#include "Realtime/APIClientSocketSessionSource.h"

#include "Api/APIClient.h"
#include "Api/TokenBroker.h"

namespace qelt {

std::optional<APIRequestSession> APIClientSocketSessionSource::currentSession() const
{
    APIRequestSession session = m_api.requestSession();
    if (!session.scope.user)
        return std::nullopt;
    return session;
}

QCoro::Task<std::optional<QString>> APIClientSocketSessionSource::currentAccessToken() const
{
    // A locked keychain or a sign-in that moved on both mean: no token to connect with now.
    try {
        auto loading = m_api.broker().loadAccess();
        std::optional<QString> token = co_await std::move(loading);
        if (token && token->isEmpty())
            co_return std::nullopt;
        co_return token;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace qelt
