#include "Services/ClientVersionRuntime.h"

#include "Api/APIClient.h"
#include "Runtime/ClientIdentity.h"

#include <QtCore/QElapsedTimer>

namespace qelt {

ClientVersionRuntime::ClientVersionRuntime(QString versionName, QString buildNumber)
    : m_reporter(std::move(versionName), buildNumber), m_build(ClientIdentity::runtimeBuild(buildNumber))
{
}

// The API client's hooks hold the client weakly: they are empty once it goes.
ClientVersionRuntime::~ClientVersionRuntime() = default;

void ClientVersionRuntime::bind(AuthSession& auth, APIClient& api, std::optional<QString> spool)
{
    m_auth = &auth;
    m_api = &api;
    auto uptime = std::make_shared<QElapsedTimer>();
    uptime->start();
    m_client = std::make_shared<RuntimeClient071>(RuntimeClient071::livePorts(api), std::move(spool), m_build,
                                                  [uptime] { return double(uptime->nsecsElapsed()) / 1e9; });
    api.runtimeHooks071().attach(m_client, m_client);
}

void ClientVersionRuntime::setAccount(std::optional<QString> accountId)
{
    if (m_client)
        m_client->setAccount(std::move(accountId));
}

QCoro::Task<void> ClientVersionRuntime::refreshFeatures()
{
    if (std::shared_ptr<RuntimeClient071> client = m_client)
        co_await client->refreshFeatures();
}

QCoro::Task<void> ClientVersionRuntime::reportClientVersion()
{
    if (m_auth && m_api)
        co_await m_reporter.report(*m_auth, *m_api);
}

} // namespace qelt
