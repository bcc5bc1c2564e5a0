#pragma once
// The runtime client of the process: it follows the signed-in account, fetches the
// features the server grants this build, takes the API client's timing samples and
// sends chat and status files (in resumable chunks when the server allows it); the
// client version is told to the server after each features refresh.

#include "Runtime/MacClientVersion068.h"
#include "RuntimeClient/RuntimeClient071.h"
#include "Services/ServicePorts.h"

#include <memory>
#include <optional>

namespace qelt {

class ClientVersionRuntime final : public RuntimeClientPort {
public:
    ClientVersionRuntime(QString versionName, QString buildNumber);
    ~ClientVersionRuntime() override;

    // The container's session and client, which outlive this port; nothing is sent
    // before. spool: the private folder of the upload records, none for no
    // resumable uploads. Attaches the runtime client to the API client.
    void bind(AuthSession& auth, APIClient& api, std::optional<QString> spool);

    void setAccount(std::optional<QString> accountId) override;
    QCoro::Task<void> refreshFeatures() override;
    QCoro::Task<void> reportClientVersion() override;

    RuntimeClient071* client() const { return m_client.get(); }

private:
    MacClientVersion068 m_reporter;
    qint64 m_build = 0;
    AuthSession* m_auth = nullptr;
    APIClient* m_api = nullptr;
    std::shared_ptr<RuntimeClient071> m_client;
};

} // namespace qelt
