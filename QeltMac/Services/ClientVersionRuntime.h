#pragma once
// The runtime client as far as it is built: no feature set to fetch yet, and the
// client version told to the server after each features refresh.

#include "Runtime/MacClientVersion068.h"
#include "Services/ServicePorts.h"

namespace qelt {

class ClientVersionRuntime final : public RuntimeClientPort {
public:
    ClientVersionRuntime(QString versionName, QString buildNumber)
        : m_reporter(std::move(versionName), std::move(buildNumber))
    {
    }

    // The container's session and client, which outlive this port; nothing is
    // reported before.
    void bind(AuthSession& auth, APIClient& api)
    {
        m_auth = &auth;
        m_api = &api;
    }

    void setAccount(std::optional<QString>) override {}
    QCoro::Task<void> refreshFeatures() override { co_return; }
    QCoro::Task<void> reportClientVersion() override
    {
        if (m_auth && m_api)
            co_await m_reporter.report(*m_auth, *m_api);
    }

private:
    MacClientVersion068 m_reporter;
    AuthSession* m_auth = nullptr;
    APIClient* m_api = nullptr;
};

} // namespace qelt
