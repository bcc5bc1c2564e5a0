/*
 * Sends requests for the current owner and throws CancellationError once that owner has changed.
 * The two owner-bound calls check the session, take a bearer for one authentication revision,
 * send, and check again before the status is judged, so an answer arriving after a change of owner
 * never surfaces as an HTTP error. Retiring a device registration does none of this: it uses the
 * bearer it is given and turns the result into a value.
 */
#include "Push/OwnerRequests.h"

#include "Support/Error.h"

namespace qelt {

namespace {

bool isSuccess(qint64 status) { return status >= 200 && status <= 299; }

// The token of exactly this generation; CancellationError without one. The
// broker's failures pass through.
QString bearerOf(APIClient& api, quint64 generation)
{
    const std::optional<TokenBroker::Bearer> bearer = api.broker().bearer(generation, false);
    // A bearer with an empty token counts as none, so no owner-bound request leaves without one.
    if (!bearer || bearer->access.isEmpty())
        throw CancellationError();
    return bearer->access;
}

// Passes 200 to 299 silently; a 304 or 404 throws with its status and body.
void judge(const APIResponse& response)
{
    if (!isSuccess(response.status()))
        throw APIError::http(response.status(), response.json());
}

} // namespace

std::optional<ClientVersionSession068> OwnerRequests::ownerSessionSnapshot() const
{
    const std::optional<OwnerSession> owner = OwnerSession::snapshot(m_api);
    if (!owner)
        return std::nullopt;
    return ClientVersionSession068{owner->ownerID, owner->authenticationRevision, owner->ownershipRevision};
}

QCoro::Task<void> OwnerRequests::reportClientVersion(ClientVersion068 version,
                                                     ClientVersionSession068 expectedSession, TaskContext ctx) const
{
    APIClient& api = m_api;
    // Compares owner and ownership revision only; the authentication revision is enforced by
    // bearerOf().
    const auto matches = [&] {
        return OwnerSession::stillMatches(api, expectedSession.ownerID, expectedSession.ownershipRevision);
    };
    if (!matches() || ctx.isCancelled())
        throw CancellationError();
    const QString token = bearerOf(api, expectedSession.authenticationRevision);
    if (!matches())
        throw CancellationError();
    const APIRequest request(HTTPMethod::Post, QStringLiteral("/app/client-version"), {},
                             APIRequest::Body::json(version.payload()), true, std::nullopt, 5);
    const APIResponse response = co_await api.transport().send(request, token, ctx.cancel);
    if (!matches() || ctx.isCancelled())
        throw CancellationError();
    // The token is not needed again; the call throws if the broker no longer has a bearer for the
    // revision the request was sent under.
    bearerOf(api, expectedSession.authenticationRevision);
    if (!matches())
        throw CancellationError();
    judge(response);
}

QCoro::Task<void> OwnerRequests::optionalRuntimeRequest071(APIRequest request, TaskContext ctx) const
{
    APIClient& api = m_api;
    // A context without a session never counts as stale.
    const auto boundStale = [&] { return ctx.session && !api.isCurrent(*ctx.session); };
    if (boundStale())
        throw CancellationError();
    // The owner is fixed here, not passed in as for reportClientVersion(), and the checks after
    // the await compare against it.
    const std::optional<OwnerSession> owner = OwnerSession::snapshot(api);
    if (!owner)
        throw CancellationError();
    const auto matches = [&] { return OwnerSession::stillMatches(api, owner->ownerID, owner->ownershipRevision); };
    if (!matches() || ctx.isCancelled())
        throw CancellationError();
    const QString token = bearerOf(api, owner->authenticationRevision);
    if (!matches() || boundStale())
        throw CancellationError();
    const APIResponse response = co_await api.transport().send(std::move(request), token, ctx.cancel);
    if (boundStale() || !matches() || ctx.isCancelled())
        throw CancellationError();
    bearerOf(api, owner->authenticationRevision);
    judge(response);
}

QCoro::Task<DeviceRetirement> OwnerRequests::retireDeviceRegistration(QString fcmToken, QString bearer,
                                                                      TaskContext ctx) const
{
    APIClient& api = m_api;
    const APIRequest request(HTTPMethod::Delete, QStringLiteral("/devices"), {},
                             APIRequest::Body::json(JSONValue::object({{QStringLiteral("fcmToken"), fcmToken}})), true,
                             std::nullopt, 5);
    // Cancellation lands in the catch too, so the caller gets failed without a status rather than
    // an exception; a 404 gives refused with 404.
    try {
        const APIResponse response = co_await api.transport().send(request, bearer, ctx.cancel);
        if (isSuccess(response.status()))
            co_return DeviceRetirement{DeviceRetirement::Outcome::retired, response.status()};
        co_return DeviceRetirement{DeviceRetirement::Outcome::refused, response.status()};
    } catch (...) {
        co_return DeviceRetirement{DeviceRetirement::Outcome::failed, std::nullopt};
    }
}

} // namespace qelt
