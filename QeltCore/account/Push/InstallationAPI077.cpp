/*
 * Ties requests to one signed-in session: the credentials are built from the cache's user, the
 * broker's bearer and the session ID read out of the access token. credentialsOf compares the
 * state before and after its wait and gives none if it moved. Installation reports take
 * credentials before the send and again after it, so an answer counts only for an unchanged
 * session. The push calls carry a request session instead, which is checked against the client
 * before sending.
 */
#include "Push/InstallationAPI077.h"

#include "Api/APIErrorCases.h"
#include "Push/InstallationPayload077.h"
#include "Support/Error.h"

namespace qelt {

namespace {

constexpr qsizetype maxTokenBytes = 16384;
constexpr qsizetype maxHeaderCharacters = 1024;
constexpr qsizetype maxPayloadCharacters = 8192;

bool isSegmentCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

QCoro::Task<PushGenerationCredentials077> pushCredentials(APIClient* api,
                                                          std::optional<InstallationSession077> expected,
                                                          TaskContext ctx)
{
    // Captured before the wait, so the check after it can notice that the client's session changed
    // while the credentials were being fetched.
    const APIRequestSession context = api->requestSession();
    auto taking = InstallationAPI077(*api).installationCredentials077(std::move(expected), ctx);
    InstallationCredentials077 credentials = co_await std::move(taking);
    if (!api->isCurrent(context))
        throw CancellationError();
    co_return PushGenerationCredentials077{std::move(credentials.session), std::move(credentials.bearer), context};
}

QCoro::Task<APIResponse> pushPerform(APIClient* api, APIRequest request, PushGenerationCredentials077 credentials,
                                     bool ignoresSessionChange, TaskContext ctx)
{
    // ignoresSessionChange waives only the session comparison; a cancelled task still sends
    // nothing.
    if (ctx.isCancelled() || (!ignoresSessionChange && !api->isCurrent(credentials.context)))
        throw CancellationError();
    // Set here for every push request, overriding what the caller chose in these two options.
    request.options.noStore = true;
    request.options.refuseRedirects = true;
    co_return co_await api->transport().send(std::move(request), credentials.bearer, ctx.cancel);
}

} // namespace

// Reads one base64url part of a token as a JSON object. Bad base64, bad JSON and JSON of another
// kind all give none, and the size is limited before any decoding.
std::optional<JSONObject> decodeTokenSegment(QStringView segment, qsizetype maxCharacters)
{
    if (segment.size() > maxCharacters)
        return std::nullopt;
    QByteArray base64 = segment.toLatin1();
    base64.replace('-', '+').replace('_', '/');
    // Tokens omit the padding that is restored here: a segment of 6 characters gets two "=" to
    // reach 8.
    while (base64.size() % 4 != 0)
        base64.append('=');
    // Without the abort flag Qt skips illegal characters and decodes the rest.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    try {
        const JSONValue value = JSONValue::fromData(*decoded);
        if (const JSONObject* object = value.object())
            return *object;
    } catch (...) {
    }
    return std::nullopt;
}

// The session ID from the token's payload, given only if the token has three well-formed parts,
// names an algorithm and belongs to ownerID.
std::optional<QString> signedSessionID(QStringView access, QStringView ownerID)
{
    if (access.toUtf8().size() > maxTokenBytes)
        return std::nullopt;
    const QList<QStringView> pieces = access.split(u'.');
    if (pieces.size() != 3)
        return std::nullopt;
    for (QStringView piece : pieces) {
        // split keeps empty pieces, so "a.b." does have three parts and is refused here for the
        // last one.
        if (piece.isEmpty() || !std::all_of(piece.begin(), piece.end(), isSegmentCharacter))
            return std::nullopt;
    }
    const std::optional<JSONObject> header = decodeTokenSegment(pieces[0], maxHeaderCharacters);
    if (!header)
        return std::nullopt;
    const JSONValue* alg = header->find(u"alg");
    if (!alg || alg->kind() != JSONValue::Kind::String || alg->stringValue()->isEmpty()
        || alg->stringValue()->compare(u"none", Qt::CaseInsensitive) == 0)
        return std::nullopt;
    const std::optional<JSONObject> payload = decodeTokenSegment(pieces[1], maxPayloadCharacters);
    if (!payload)
        return std::nullopt;
    const JSONValue* sub = payload->find(u"sub");
    // A token issued to another user than the cache's gives no session ID, so the two cannot be
    // mixed in one session.
    if (!sub || sub->kind() != JSONValue::Kind::String || *sub->stringValue() != ownerID)
        return std::nullopt;
    const JSONValue* sid = payload->find(u"sid");
    if (!sid || sid->kind() != JSONValue::Kind::String)
        return std::nullopt;
    const QString text = *sid->stringValue();
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 256)
        return std::nullopt;
    for (char c : bytes) {
        // Printable ASCII without the space, which is 32; multi-byte letters fail because their
        // UTF-8 bytes lie above 126.
        if (uchar(c) < 33 || uchar(c) > 126)
            return std::nullopt;
    }
    return text;
}

namespace {

// The credentials, none where the caller is told CancellationError: a start without a usable
// session is an answer, and the installation's start asks on every sign-in.
QCoro::Task<std::optional<InstallationCredentials077>> credentialsOf(APIClient& api,
                                                                     std::optional<InstallationSession077> expected,
                                                                     TaskContext ctx)
{
    // The scope from before the wait is the reference for the checks below and supplies the user
    // and generation of the session key.
    const JSONDiskCache::Scope first = api.cache().scope();
    if (ctx.isCancelled() || !first.user || first.user->isEmpty())
        co_return std::nullopt;
    auto reading = expected ? api.broker().bearerAsync(expected->authenticationRevision, false)
                            : api.broker().bearerAsync(0, true);
    const std::optional<TokenBroker::Bearer> bearer = co_await std::move(reading);
    if (!bearer || bearer->access.isEmpty())
        co_return std::nullopt;
    // The user may have changed while the bearer was awaited; a token would then be paired with
    // the wrong cache scope.
    if (api.cache().scope() != first || ctx.isCancelled())
        co_return std::nullopt;
    const std::optional<QString> sid = signedSessionID(bearer->access, *first.user);
    if (!sid)
        co_return std::nullopt;
    InstallationSession077 session;
    try {
        session = InstallationSession077::sessionKey(*first.user, *sid, bearer->generation, first.generation);
    } catch (const InstallationValidation077&) {
        // Only a validation failure becomes none here; other errors go on to the caller.
        co_return std::nullopt;
    }
    // A caller that named a session gets that one or nothing, never a newer one in its place.
    if (expected && session != *expected)
        co_return std::nullopt;
    if (api.cache().scope() != first || ctx.isCancelled())
        co_return std::nullopt;
    co_return InstallationCredentials077{std::move(session), bearer->access};
}

} // namespace

QCoro::Task<InstallationCredentials077>
InstallationAPI077::installationCredentials077(std::optional<InstallationSession077> expected, TaskContext ctx) const
{
    // m_api is used only before the first wait. Callers invoke this on a temporary that is gone by
    // the time the coroutine resumes, so nothing after the wait may touch a member.
    auto taking = credentialsOf(m_api, std::move(expected), std::move(ctx));
    std::optional<InstallationCredentials077> taken = co_await std::move(taking);
    if (!taken)
        throw CancellationError();
    co_return std::move(*taken);
}

QCoro::Task<std::optional<InstallationSession077>> InstallationAPI077::installationSession077(TaskContext ctx) const
{
    try {
        auto taking = credentialsOf(m_api, std::nullopt, std::move(ctx));
        std::optional<InstallationCredentials077> taken = co_await std::move(taking);
        if (!taken)
            co_return std::nullopt;
        co_return std::move(taken->session);
    } catch (...) {
        // Errors are folded into none too, so a caller cannot tell a failure from being signed
        // out.
        co_return std::nullopt;
    }
}

// Checks the body, takes credentials for the request's session, sends, then confirms the session
// before reporting any result. Refusals before the send and a lost session after it both come back
// as cancelled.
QCoro::Task<InstallationTransportResult077> InstallationAPI077::reportInstallation077(InstallationRequest077 request,
                                                                                      TaskContext ctx) const
{
    // Taken before any wait, so the rest works on the client and does not need this object to live
    // on.
    APIClient& api = m_api;
    using Result = InstallationTransportResult077;
    // The limit comes before decoding, so an oversized body is not parsed.
    if (request.body.size() > InstallationPayload077::maxBodyBytes)
        co_return Result::cancelled();
    std::optional<InstallationPayload077> payload;
    try {
        payload = InstallationPayload077::decode(request.body);
    } catch (...) {
        co_return Result::cancelled();
    }
    // Only reports about this client itself go out: the desktop must not pass for another platform.
    if (payload->reportSequence != request.sequence || payload->snapshot.platform != clientPlatform077
        || payload->snapshot.capabilities.contains(QStringLiteral("pushRegistration.v1")))
        co_return Result::cancelled();

    std::optional<InstallationCredentials077> credentials;
    try {
        auto taking = InstallationAPI077(api).installationCredentials077(request.session, ctx);
        credentials = co_await std::move(taking);
    } catch (...) {
        co_return Result::cancelled();
    }

    APIRequest metadata(HTTPMethod::Post, InstallationRequest077::path, {},
                        APIRequest::Body::data(request.body, QStringLiteral("application/json")), true, std::nullopt,
                        request.timeout);
    metadata.options.noStore = true;
    std::optional<APIResponse> response;
    std::exception_ptr failure;
    try {
        response.emplace(co_await api.transport().send(metadata, credentials->bearer, ctx.cancel));
    } catch (...) {
        // Kept, not answered at once: the session check has to come first, because a network
        // failure of a session that has ended counts as cancelled.
        failure = std::current_exception();
    }

    try {
        auto retaking = InstallationAPI077(api).installationCredentials077(request.session, ctx);
        // The new credentials are discarded; what matters is that taking them throws if the
        // session is no longer the requested one.
        co_await std::move(retaking);
    } catch (...) {
        co_return Result::cancelled();
    }
    if (failure)
        co_return isCancellation(failure) ? Result::cancelled() : Result::networkFailure();
    if (response->status() == 200) {
        try {
            // Decoded only as a check against the sent sequence. If it throws, the status stays
            // 200 but the body is empty, so the caller never receives an unreadable
            // acknowledgement.
            InstallationACK077::decode(response->data(), request.sequence);
            co_return Result::http(200, response->data(), response->retryAfter());
        } catch (...) {
            co_return Result::http(200, {}, response->retryAfter());
        }
    }
    // Other statuses pass on their code and retry time without the response body.
    co_return Result::http(response->status(), {}, response->retryAfter());
}

QCoro::Task<PushGenerationCredentials077> InstallationAPI077::pushCredentials(
    std::optional<InstallationSession077> expected, TaskContext ctx) const
{
    // The qualification is needed because the member hides the free function of the same name.
    // That function receives the client's address and its own values, so its task does not depend
    // on this object.
    return qelt::pushCredentials(&m_api, std::move(expected), std::move(ctx));
}

QCoro::Task<APIResponse> InstallationAPI077::pushPerform(APIRequest request, PushGenerationCredentials077 credentials,
                                                         bool ignoresSessionChange, TaskContext ctx) const
{
    return qelt::pushPerform(&m_api, std::move(request), std::move(credentials), ignoresSessionChange, std::move(ctx));
}

} // namespace qelt
