#include "CommunityKit/CommunityContext.h"

#include "Api/APIClient.h"
#include "Support/Error.h"

namespace qelt {

CommunityContext::CommunityContext(APIClient* api, SocketEventRouter* events, std::optional<APIRequestSession> session)
    : m_api(api), m_events(events), m_bus(std::make_unique<CommunityBus>()), m_session(std::move(session))
{
}

CommunityContext::~CommunityContext() { end(); }

std::shared_ptr<CommunityContext> CommunityContext::make(APIClient& api, SocketEventRouter* events)
{
    return std::make_shared<CommunityContext>(&api, events, api.requestSession());
}

bool CommunityContext::isCurrent() const
{
    if (m_ended || m_cancel.isCancelled())
        return false;
    if (m_session && m_api)
        return m_api->isCurrent(*m_session);
    return true;
}

void CommunityContext::check() const
{
    if (!isCurrent())
        throw CancellationError();
}

void CommunityContext::publish(const CommunityChange& change) const
{
    if (!m_ended)
        m_bus->send(change);
}

void CommunityContext::end()
{
    if (m_ended)
        return;
    m_ended = true;
    m_cancel.cancel();
    Q_EMIT ended();
}

} // namespace qelt
