#pragma once
// The socket's session source over the process's API client.

#include "Realtime/SocketSessionSource.h"

namespace qelt {

class APIClient;

class APIClientSocketSessionSource final : public SocketSessionSource {
public:
    explicit APIClientSocketSessionSource(APIClient& api) : m_api(api) {}

    std::optional<APIRequestSession> currentSession() const override;
    QCoro::Task<std::optional<QString>> currentAccessToken() const override;

private:
    APIClient& m_api;
};

} // namespace qelt
