/*
 * Sends requests for one owner and one token generation, and treats a move of either as
 * cancellation. The owner is compared by ID and ownership revision, the generation by asking the
 * broker for its token. Both are tested before sending and again after the answer, since the
 * sign-in can change during each co_await. The status is judged after those tests, so an answer
 * that belongs to an earlier owner ends as CancellationError and not as an HTTP error. Device
 * retirement skips these tests and drops its result.
 */
#include "Push/OwnerRequests.h"

#include "Support/Error.h"

namespace qelt {

namespace {

bool isSuccess(qint64 status) { return status >= 200 && status <= 299; }

// The token of exactly this generation; CancellationError without one. The
// broker's failures pass through.
QCoro::Task<QString> bearerOf(APIClient& api, quint64 generation)
{
    // A bearer that is present but has an empty access token counts as none, so the callers do not
    // go on to send a request with a blank token.
    auto reading = api.broker().bearerAsync(generation, false);
    const std::optional<TokenBroker::Bearer> bearer = co_await std::move(reading);
    if (!bearer || bearer->access.isEmpty())
        throw CancellationError();
    co_return QString(bearer->access);
}

// A 204 passes; a 304 or a 404 throws with the body's JSON attached.
void judge(const APIResponse& response)
{
    if (!isSuccess(response.status()))
        throw APIError::http(response.status(), response.json());
}

} // namespace

QCoro::Task<std::optional<ClientVersionSession068>> OwnerRequests::ownerSessionSnapshot() const
{
    auto taking = OwnerSession::snapshot(m_api);
    const std::optional<OwnerSession> owner = co_await std::move(taking);
    if (!owner)
        co_return std::nullopt;
    co_return ClientVersionSession068{owner->ownerID, owner->authenticationRevision, owner->ownershipRevision};
}

QCoro::Task<void> OwnerRequests::reportClientVersion(ClientVersion068 version,
                                                     ClientVersionSession068 expectedSession, TaskContext ctx) const
{
    // Takes the reference out of the handle before the first suspension. After it, `this` may
    // point to a destroyed temporary, so the later steps and the lambda use the local.
    APIClient& api = m_api;
    const auto matches = [&] {
        return OwnerSession::stillMatches(api, expectedSession.ownerID, expectedSession.ownershipRevision);
    };
    if (!matches() || ctx.isCancelled())
        throw CancellationError();
    auto reading = bearerOf(api, expectedSession.authenticationRevision);
    const QString token = co_await std::move(reading);
    if (!matches() || ctx.isCancelled())
        throw CancellationError();
    const APIRequest request(HTTPMethod::Post, QStringLiteral("/app/client-version"), {},
                             APIRequest::Body::json(version.payload()), true, std::nullopt, 5);
    const APIResponse response = co_await api.transport().send(request, token, ctx.cancel);
    if (!matches() || ctx.isCancelled())
        throw CancellationError();
    // The token read here is discarded. What counts is the throw when the generation lost its
    // token during the exchange, which matches() does not test.
    auto rereading = bearerOf(api, expectedSession.authenticationRevision);
    co_await std::move(rereading);
    if (!matches() || ctx.isCancelled())
        throw CancellationError();
    judge(response);
}

QCoro::Task<void> OwnerRequests::optionalRuntimeRequest071(APIRequest request, TaskContext ctx) const
{
    auto asking = optionalRuntimeAnswer071(std::move(request), std::move(ctx));
    co_await std::move(asking);
}

QCoro::Task<JSONValue> OwnerRequests::optionalRuntimeAnswer071(APIRequest request, TaskContext ctx) const
{
    APIClient& api = m_api;
    // False when ctx carries no session, so the binding restricts just the calls that were given
    // one.
    const auto boundStale = [&] { return ctx.session && !api.isCurrent(*ctx.session); };
    if (boundStale())
        throw CancellationError();
    auto taking = OwnerSession::snapshot(api);
    const std::optional<OwnerSession> owner = co_await std::move(taking);
    if (!owner || boundStale())
        throw CancellationError();
    const auto matches = [&] { return OwnerSession::stillMatches(api, owner->ownerID, owner->ownershipRevision); };
    if (!matches() || ctx.isCancelled())
        throw CancellationError();
    auto reading = bearerOf(api, owner->authenticationRevision);
    const QString token = co_await std::move(reading);
    if (!matches() || boundStale() || ctx.isCancelled())
        throw CancellationError();
    const APIResponse response = co_await api.transport().send(std::move(request), token, ctx.cancel);
    if (boundStale() || !matches() || ctx.isCancelled())
        throw CancellationError();
    auto rereading = bearerOf(api, owner->authenticationRevision);
    co_await std::move(rereading);
    if (boundStale() || !matches() || ctx.isCancelled())
        throw CancellationError();
    judge(response);
    co_return response.json();
}

QCoro::Task<void> OwnerRequests::retireDeviceRegistration(QString fcmToken, QString bearer,
                                                                      TaskContext ctx) const
{
    APIClient& api = m_api;
    const APIRequest request(HTTPMethod::Delete, QStringLiteral("/devices"), {},
                             APIRequest::Body::json(JSONValue::object({{QStringLiteral("fcmToken"), fcmToken}})), true,
                             std::nullopt, 5);
    // The status is not judged, so a 500 is dropped just like a thrown failure; the handler
    // swallows cancellation too.
    try {
        co_await api.transport().send(request, bearer, ctx.cancel);
    } catch (...) {
    }
}

} // namespace qelt
