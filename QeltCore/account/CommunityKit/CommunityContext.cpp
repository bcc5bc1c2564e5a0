/*
 * Ties the requests of an account's stores to one sign-in, one cancellation token and one optional
 * lifetime, which taskContext() bundles for each request. isCurrent() judges by the same bundle,
 * and check() turns its refusal into an exception. end() closes the context for good, and the
 * destructor goes through it as well, so ended() is emitted once at most.
 */
#include "CommunityKit/CommunityContext.h"

#include "Api/APIClient.h"
#include "Support/Error.h"

namespace qelt {

CommunityContext::CommunityContext(APIClient* api, SocketEventRouter* events, std::optional<APIRequestSession> session,
                                   std::optional<AccountLifetime> account)
    : m_api(api)
    , m_events(events)
    , m_bus(std::make_unique<CommunityBus>())
    , m_session(std::move(session))
    , m_account(std::move(account))
{
}

CommunityContext::~CommunityContext() { end(); }

std::shared_ptr<CommunityContext> CommunityContext::make(APIClient& api, SocketEventRouter* events,
                                                         std::optional<AccountLifetime> account)
{
    return std::make_shared<CommunityContext>(&api, events, api.requestSession(), std::move(account));
}

TaskContext CommunityContext::taskContext() const
{
    TaskContext ctx(m_session, m_cancel);
    ctx.lifetime = m_account;
    return ctx;
}

bool CommunityContext::isCurrent() const
{
    if (m_ended)
        return false;
    const TaskContext ctx = taskContext();
    // With no session or no client there is no sign-in to compare, so the context's own
    // cancellation decides.
    if (m_session && m_api)
        return m_api->holds(*m_session, ctx);
    return !ctx.isCancelled();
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
    // Set before the signal, so that a slot of ended() that publishes or calls end() again finds
    // the context already closed.
    m_ended = true;
    m_cancel.cancel();
    Q_EMIT ended();
}

} // namespace qelt
