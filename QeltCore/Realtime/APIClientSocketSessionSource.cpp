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

std::optional<QString> APIClientSocketSessionSource::currentAccessToken() const
{
    // A locked keychain or a sign-in that moved on both mean: no token to connect with now.
    try {
        std::optional<QString> token = m_api.broker().currentAccess();
        if (token && token->isEmpty())
            return std::nullopt;
        return token;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace qelt
