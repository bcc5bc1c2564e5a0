/*
 * Each report asks for the owner session, drops a repeat inside the interval, sends, and asks for
 * the session again before it names the outcome. The last attempt is the only state kept between
 * reports.
 */
#include "Push/ClientVersionReporter068.h"

#include "Push/OwnerRequests.h"

namespace qelt {

ClientVersionReporter068::ClientVersionReporter068(CurrentSession currentSession, Send send, Clock now)
    : m_currentSession(std::move(currentSession)), m_send(std::move(send)), m_now(std::move(now))
{
}

ClientVersionReporter068::~ClientVersionReporter068() { *m_alive = false; }

std::unique_ptr<ClientVersionReporter068> ClientVersionReporter068::forClient(APIClient& api, Clock now)
{
    return std::make_unique<ClientVersionReporter068>(
        [client = &api] { return OwnerRequests(*client).ownerSessionSnapshot(); },
        [client = &api](ClientVersion068 version, ClientVersionSession068 session) {
            return OwnerRequests(*client).reportClientVersion(std::move(version), std::move(session));
        },
        std::move(now));
}

QCoro::Task<ClientVersionReporter068::Outcome> ClientVersionReporter068::report(std::optional<ClientVersion068> version,
                                                                                CancelToken cancel)
{
    if (!version)
        co_return Outcome::unknownVersion;
    if (cancel.isCancelled())
        co_return Outcome::failed;
    // The flag and the callback are held locally, since the reporter may be destroyed during a
    // wait.
    const std::shared_ptr<bool> alive = m_alive;
    const CurrentSession currentSession = m_currentSession;
    std::optional<ClientVersionSession068> session;
    try {
        auto asking = currentSession();
        session = co_await std::move(asking);
    } catch (...) {
        co_return Outcome::failed;
    }
    // Must precede any use of a member: the clock and the last attempt are gone with the reporter.
    if (!*alive)
        co_return Outcome::failed;
    if (!session)
        co_return Outcome::unauthenticated;
    const double t = m_now();
    // After an attempt at 100, the same report is throttled at 999 and goes out at 1000; a
    // different version or session goes out at once.
    if (m_attempt && m_attempt->session == *session && m_attempt->version == *version && t - m_attempt->at < interval)
        co_return Outcome::throttled;
    // Recorded before the send: a failed send throttles the same report as well.
    m_attempt = Attempt{*session, *version, t};
    bool delivered = true;
    try {
        // A copy in the coroutine's own frame, so the callback outlives the reporter while the
        // send waits.
        const Send send = m_send;
        auto sending = send(*version, *session);
        co_await std::move(sending);
    } catch (...) {
        delivered = false;
    }
    std::optional<ClientVersionSession068> after;
    try {
        auto asking = currentSession();
        after = co_await std::move(asking);
    } catch (...) {
    }
    // Checked before delivery is judged: a changed or unreadable session outranks both success and
    // failure.
    if (!after || *after != *session)
        co_return Outcome::sessionChanged;
    co_return delivered ? Outcome::sent : Outcome::failed;
}

} // namespace qelt
