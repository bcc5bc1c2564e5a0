#include "Api/APIClient.h"

#include "Api/ChatStageTiming.h"
#include "Secrets/TokenStore.h"
#include "Session/AccountBlockRules.h"
#include "Support/Error.h"


#include <chrono>

namespace qelt {

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = RuntimeSample071::Outcome;

bool isSuccess(qint64 status) { return status >= 200 && status <= 299; }

// What the pipeline reads of an answer: the body of a refusal, for the account rules and
// the error. A success's body is left to its caller, which parses it once.
JSONValue refusalBody(const APIResponse& response)
{
    return isSuccess(response.status()) ? JSONValue() : response.json();
}

Outcome outcomeOfStatus(qint64 status) { return status >= 500 ? Outcome::server : Outcome::client; }

// Records the sample of one authorised send when the send ends, however it ends. The
// recorder is held weakly, as the hooks hold it: one its owner let go of while the send
// waited reads services that are gone.
class SampleRecording {
public:
    SampleRecording(std::weak_ptr<RuntimeSampleRecorder071> recorder, JSONDiskCache::Scope scope)
        : m_recorder(std::move(recorder)), m_scope(std::move(scope)), m_start(Clock::now())
    {
    }
    SampleRecording(const SampleRecording&) = delete;
    SampleRecording& operator=(const SampleRecording&) = delete;
    ~SampleRecording()
    {
        if (m_recorder.expired())
            return;
        const RuntimeSample071 sample{RuntimeSample071::Kind::http, sampleDurationMs(Clock::now() - m_start),
                                      m_outcome};
        // Handed over on its own turn of the event loop; the send does not wait for it.
        recordLater(std::move(m_recorder), sample, m_scope.user, m_scope.generation);
    }

    void set(Outcome outcome) { m_outcome = outcome; }

private:
    std::weak_ptr<RuntimeSampleRecorder071> m_recorder;
    JSONDiskCache::Scope m_scope;
    Clock::time_point m_start;
    // Until a step says otherwise, an unexpected failure counts as a network one.
    Outcome m_outcome = Outcome::network;
};

// Runs a session-ended handler only while its end is still current.
QCoro::Task<void> runIfStillCurrent(std::function<QCoro::Task<void>(SessionEnd)> handler, SessionEnd reason,
                                    TokenBroker::StillCurrent stillCurrent)
{
    if (stillCurrent())
        co_await handler(reason);
}

QCoro::Task<void> runExpiredIfStillCurrent(std::function<QCoro::Task<void>()> handler,
                                           TokenBroker::StillCurrent stillCurrent)
{
    if (stillCurrent())
        co_await handler();
}

} // namespace

APIClient::APIClient(QUrl baseURL, TokenStore& tokens, std::shared_ptr<HTTPSession> session, JSONDiskCache& cache)
    : m_transport(session ? HTTPTransport{baseURL, session, session} : HTTPTransport::make(baseURL))
    , m_exchange(std::make_shared<TransportExchange>(m_transport))
    , m_tokens(tokens)
    , m_cache(cache)
{
    m_broker = TokenBroker::make(m_tokens, m_exchange);
}

APIClient::APIClient(std::shared_ptr<const HTTPExchangePort> exchange, TokenStore& tokens, JSONDiskCache& cache)
    : m_exchange(std::move(exchange))
    , m_tokens(tokens)
    , m_cache(cache)
{
    m_broker = TokenBroker::make(m_tokens, m_exchange);
}

APIClient::~APIClient()
{
    // The handle first: a coroutine its cancellation resumes finds the client gone.
    m_lifetime.reset();
    m_ending.cancel();
}

// MARK: - Request sessions

APIRequestSession APIClient::requestSession() const
{
    JSONDiskCache::Scope scope = m_cache.scope();
    return APIRequestSession{std::move(scope), m_tokens.identityRevision()};
}

APIRequestSession APIClient::sessionOf(const TaskContext& ctx) const
{
    return ctx.session ? *ctx.session : requestSession();
}

bool APIClient::isCurrent(const APIRequestSession& session) const
{
    if (!m_cache.isCurrent(session.scope.user, session.scope.generation))
        return false;
    return m_tokens.identityRevision() == session.authenticationRevision;
}

bool APIClient::whenCurrent(const APIRequestSession& session, const std::function<bool()>& perform) const
{
    return isCurrent(session) && perform();
}

bool APIClient::sessionCheck(const APIRequestSession& session, const JSONDiskCache::Scope& scope) const
{
    return m_cache.isCurrent(scope.user, scope.generation) && isCurrent(session);
}

// MARK: - The session guard

bool APIClient::holds(const APIRequestSession& session, const TaskContext& ctx) const
{
    return !ctx.isCancelled() && isCurrent(session);
}

void APIClient::checkpoint(const APIRequestSession& session, const TaskContext& ctx) const
{
    if (!holds(session, ctx))
        throw CancellationError();
}

CapturedAuthCommit084 APIClient::commitCapture(const APIRequestSession& session) const
{
    TokenStore* tokens = &m_tokens;
    JSONDiskCache* cache = &m_cache;
    return CapturedAuthCommit084{[tokens, cache, session] {
        return tokens->commitIfCurrent(session.authenticationRevision, [cache, scope = session.scope] {
            return cache->isCurrent(scope.user, scope.generation);
        });
    }};
}

std::shared_ptr<AuthCommitLease084> APIClient::commitLease(const APIRequestSession& session,
                                                           const TaskContext& ctx) const
{
    JSONDiskCache* cache = &m_cache;
    return m_tokens.commitIfCurrent(
        session.authenticationRevision,
        [cache, scope = session.scope] { return cache->isCurrent(scope.user, scope.generation); },
        [cancel = ctx.cancel, lifetime = ctx.lifetime] { return cancel.isCancelled() || (lifetime && !lifetime->alive()); });
}

// MARK: - Token life cycle

QCoro::Task<bool> APIClient::didSaveTokens(QString access, TaskContext ctx)
{
    const quint64 revision = ctx.session ? ctx.session->authenticationRevision : m_tokens.identityRevision();
    co_return m_broker->adopt(access, revision);
}

QCoro::Task<void> APIClient::didClearTokens()
{
    m_broker->reset();
    co_return;
}

QCoro::Task<bool> APIClient::refreshTokens(TaskContext ctx)
{
    const APIRequestSession session = sessionOf(ctx);
    if (!isCurrent(session))
        co_return false;
    const std::weak_ptr<const bool> lifetime = m_lifetime;
    const std::shared_ptr<TokenBroker> broker = m_broker;
    const bool refreshed = co_await broker->refresh(std::nullopt, session.authenticationRevision, false);
    if (lifetime.expired())
        throw CancellationError();
    co_return refreshed && isCurrent(session);
}

// MARK: - Session-ended handlers

void APIClient::setSessionEndedHandler(std::function<QCoro::Task<void>(SessionEnd)> handler)
{
    if (!handler) {
        m_broker->setOnSessionEnded({});
        return;
    }
    m_broker->setOnSessionEnded([handler = std::move(handler)](SessionEnd reason, TokenBroker::StillCurrent still) {
        return runIfStillCurrent(handler, reason, std::move(still));
    });
}

void APIClient::setGuardedSessionEndedHandler(TokenBroker::SessionEndedHandler handler)
{
    m_broker->setOnSessionEnded(std::move(handler));
}

void APIClient::setSessionEndingHandler(std::function<void()> handler)
{
    m_broker->setOnSessionEnding(std::move(handler));
}

void APIClient::setSessionExpiredHandler(std::function<QCoro::Task<void>()> handler)
{
    if (!handler) {
        m_broker->setOnSessionEnded({});
        return;
    }
    m_broker->setOnSessionEnded([handler = std::move(handler)](SessionEnd, TokenBroker::StillCurrent still) {
        return runExpiredIfStillCurrent(handler, std::move(still));
    });
}

// MARK: - The request pipeline

QCoro::Task<APIResponse> APIClient::send(APIRequest request, TaskContext ctx,
                                         std::optional<JSONDiskCache::Scope> expectedScope)
{
    const APIRequestSession session = sessionOf(ctx);
    const JSONDiskCache::Scope scope = expectedScope ? *expectedScope : session.scope;
    const bool sampled = request.authorized && !request.path.startsWith(QStringLiteral("/runtime/"));
    SampleRecording sample(sampled ? m_runtimeHooks071.value() : nullptr, scope);

    // The client may go while the request waits: its end stops the exchange, and the
    // request then ends as cancelled without touching the client again. The broker and
    // the port stay for the calls still running on them.
    const std::weak_ptr<const bool> lifetime = m_lifetime;
    const std::shared_ptr<TokenBroker> broker = m_broker;
    const std::shared_ptr<const HTTPExchangePort> port = m_exchange;
    const CancelToken cancel;
    const CancelToken::Registration byCaller = ctx.cancel.onCancel([cancel] { cancel.cancel(); });
    const CancelToken::Registration byEnd = m_ending.onCancel([cancel] { cancel.cancel(); });
    const auto ensureAlive = [&] {
        if (lifetime.expired()) {
            sample.set(Outcome::cancelled);
            throw CancellationError();
        }
    };
    const auto checkpoint = [&] {
        ensureAlive();
        if (ctx.isCancelled() || !sessionCheck(session, scope)) {
            sample.set(Outcome::cancelled);
            throw CancellationError();
        }
    };
    const auto exchange = [&](std::optional<QString> bearer) -> QCoro::Task<APIResponse> {
        try {
            co_return co_await port->exchange(request, std::move(bearer), cancel);
        } catch (...) {
            sample.set(runtimeOutcome(std::current_exception()));
            throw;
        }
    };
    const auto readToken = [&]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> token;
        try {
            auto loading = broker->loadAccess();
            token = co_await std::move(loading);
        } catch (...) {
            sample.set(Outcome::network);
            throw;
        }
        co_return token;
    };
    const auto refused = [&](qint64 status, JSONValue body) {
        sample.set(outcomeOfStatus(status));
        return APIError::http(status, std::move(body));
    };

    if (ctx.isCancelled()) {
        sample.set(Outcome::cancelled);
        throw CancellationError();
    }

    if (!request.authorized) {
        // No session applies to a request without a bearer (sign-in and the like).
        const APIResponse response = co_await port->exchange(request, std::nullopt, cancel);
        if (lifetime.expired() || ctx.isCancelled())
            throw CancellationError();
        if (isSuccess(response.status()))
            co_return response;
        throw APIError::http(response.status(), response.json());
    }

    checkpoint();
    const std::optional<QString> token = co_await readToken();
    checkpoint();
    const APIResponse first = co_await exchange(token);
    ensureAlive();
    const qint64 status = first.status();

    if (ctx.isCancelled() || !sessionCheck(session, scope)) {
        // A late answer: the sign-in it belongs to has moved on. A ban or deletion
        // that this client itself just acted on still reaches its caller.
        JSONValue body = refusalBody(first);
        if (AccountBlockRules::classify(status, body) && broker->wasRetired(session.authenticationRevision))
            throw refused(status, std::move(body));
        sample.set(Outcome::cancelled);
        throw CancellationError();
    }

    JSONValue body = refusalBody(first);
    const std::optional<SessionEnd> reason = AccountBlockRules::classify(status, body);
    if (status == 401 && !reason && !request.path.contains(QStringLiteral("/auth/refresh"))) {
        // One refresh (shared with every request refused with the same token), one retry.
        const auto refreshStart = Clock::now();
        const bool refreshed = co_await broker->refresh(token, session.authenticationRevision, false);
        ChatStageTiming{ChatStageTiming::Stage::authRefresh,
                        std::chrono::duration<double, std::milli>(Clock::now() - refreshStart).count(), 0}
            .log();
        ensureAlive();
        if (!refreshed)
            throw refused(401, std::move(body));
        checkpoint();
        const std::optional<QString> renewed = co_await readToken();
        checkpoint();
        const APIResponse second = co_await exchange(renewed);
        checkpoint();
        JSONValue secondBody = refusalBody(second);
        if (const auto secondReason = AccountBlockRules::classify(second.status(), secondBody)) {
            checkpoint();
            co_await broker->endSession(*secondReason, renewed, session.authenticationRevision);
            throw refused(second.status(), std::move(secondBody));
        }
        if (isSuccess(second.status())) {
            sample.set(Outcome::ok);
            co_return second;
        }
        throw refused(second.status(), std::move(secondBody));
    }

    if (reason) {
        checkpoint();
        co_await broker->endSession(*reason, token, session.authenticationRevision);
        throw refused(status, std::move(body));
    }
    if (isSuccess(status)) {
        sample.set(Outcome::ok);
        co_return first;
    }
    throw refused(status, std::move(body));
}

} // namespace qelt
