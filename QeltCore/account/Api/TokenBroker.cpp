/*
 * Serves the access token from memory or the store and replaces it through one shared refresh. Two
 * counters guard the state: the store's identity revision, compared with the one the broker last
 * followed, and the broker's own generation. Methods that await compare them again afterwards,
 * since a sign-in or an end may have run in between. refresh starts runRefresh, which wraps
 * performRefresh and wakes the waiting callers; a 401 or 403 there leads into end, which clears
 * the store and then awaits the handler. After an end, tokens are handed out again only once adopt
 * has run.
 */
#include "Api/TokenBroker.h"

#include "Api/APIError.h"
#include "Secrets/KeychainError.h"
#include "Secrets/TokenStore.h"
#include "Session/AccountBlockRules.h"
#include "Support/Error.h"

#include <coroutine>
#include <vector>

namespace qelt {

// One refresh in flight: its own cancellation, and the callers waiting for its answer.
struct TokenBroker::RefreshTask {
    CancelToken cancel;
    bool finished = false;
    bool result = false;
    std::vector<std::coroutine_handle<>> waiters;

    // The flag and the result are set before anyone is resumed, so a caller that awaits the task
    // later passes await_ready and never suspends. The waiters are moved out first because a
    // resumed coroutine runs inside this loop and may reach the task again.
    void finish(bool value)
    {
        finished = true;
        result = value;
        const auto resumed = std::move(waiters);
        waiters.clear();
        for (const auto handle : resumed)
            handle.resume();
    }

    // Holds a share of the task, so the result is still there to read after the broker has dropped
    // or replaced its own pointer.
    struct Awaiter {
        std::shared_ptr<RefreshTask> task;
        bool await_ready() const noexcept { return task->finished; }
        void await_suspend(std::coroutine_handle<> handle) { task->waiters.push_back(handle); }
        bool await_resume() const noexcept { return task->result; }
    };
};

std::shared_ptr<TokenBroker> TokenBroker::make(TokenStore& store, HTTPTransport transport)
{
    return make(store, std::make_shared<TransportExchange>(std::move(transport)));
}

std::shared_ptr<TokenBroker> TokenBroker::make(TokenStore& store, std::shared_ptr<const HTTPExchangePort> exchange)
{
    // The constructor is private, so make_shared cannot reach it; shared ownership is needed
    // because refresh calls shared_from_this.
    return std::shared_ptr<TokenBroker>(new TokenBroker(store, std::move(exchange)));
}

TokenBroker::TokenBroker(TokenStore& store, std::shared_ptr<const HTTPExchangePort> exchange)
    : m_store(store)
    , m_exchange(std::move(exchange))
    , m_storeRevision(store.identityRevision())
{
}

quint64 TokenBroker::storeRevisionNow() const
{
    return m_store.identityRevision();
}

bool TokenBroker::wasRetired(quint64 revision) const
{
    // The clear moves the revision by one: an end at 7 leaves the store at 8, and wasRetired(7)
    // holds until the store reaches 9. After a reset the optional is empty and equals no revision.
    return m_ended && m_retiredRevision == revision && storeRevisionNow() == revision + 1;
}

std::optional<SessionEnd> TokenBroker::retiredAs(quint64 revision) const
{
    return wasRetired(revision) ? std::optional<SessionEnd>(m_retiredReason) : std::nullopt;
}

std::optional<QString> TokenBroker::currentAccess()
{
    const quint64 revision = storeRevisionNow();
    if (revision != m_storeRevision)
        throw CancellationError();
    if (m_cachedAccess)
        return m_cachedAccess;
    std::optional<QString> value;
    try {
        value = m_store.accessToken();
    } catch (const KeychainError& e) {
        if (e.isLocked())
            throw APIError::keychainLocked();
        // Nothing is cached on a failure, so the next call reads the store again.
        return std::nullopt;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
    // The identity may change during the read; without this test the old user's token would be
    // cached for the new one.
    if (storeRevisionNow() != revision)
        throw CancellationError();
    // An absent token leaves the cache empty, so it is looked up again each time.
    m_cachedAccess = value;
    return value;
}

QCoro::Task<std::optional<QString>> TokenBroker::loadAccess()
{
    const quint64 revision = storeRevisionNow();
    if (revision != m_storeRevision)
        throw CancellationError();
    // Copies: a member named in co_return is moved from (QCoro takes it as an rvalue).
    if (m_cachedAccess)
        co_return std::optional<QString>(m_cachedAccess);
    std::optional<QString> value;
    try {
        auto loading = m_store.load();
        value = (co_await std::move(loading)).access;
    } catch (const KeychainError& e) {
        if (e.isLocked())
            throw APIError::keychainLocked();
        co_return std::nullopt;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
    // The broker's own revision is compared too, since an adopt or reset may have run during the
    // await.
    if (storeRevisionNow() != revision || m_storeRevision != revision)
        throw CancellationError();
    // A token cached while the read was pending, by a refresh for instance, may be newer than the
    // one read, so it is kept.
    if (!m_cachedAccess)
        m_cachedAccess = value;
    co_return std::optional<QString>(m_cachedAccess);
}

QString TokenBroker::access(quint64 expectedRevision)
{
    if (m_ended || expectedRevision != m_storeRevision || expectedRevision != storeRevisionNow())
        throw CancellationError();
    const std::optional<QString> token = currentAccess();
    if (!token || token->isEmpty() || storeRevisionNow() != expectedRevision)
        throw CancellationError();
    return *token;
}

std::optional<TokenBroker::Bearer> TokenBroker::bearer(quint64 generation, bool anyGeneration)
{
    if (m_ended || m_storeRevision != storeRevisionNow() || (!anyGeneration && generation != m_sessionGeneration))
        return std::nullopt;
    const std::optional<QString> token = currentAccess();
    if (!token || token->isEmpty())
        return std::nullopt;
    if (m_storeRevision != storeRevisionNow())
        return std::nullopt;
    return Bearer{m_sessionGeneration, *token};
}

QCoro::Task<QString> TokenBroker::accessAsync(quint64 expectedRevision)
{
    if (m_ended || expectedRevision != m_storeRevision || expectedRevision != storeRevisionNow())
        throw CancellationError();
    auto loading = loadAccess();
    const std::optional<QString> token = co_await std::move(loading);
    if (m_ended || !token || token->isEmpty() || expectedRevision != m_storeRevision
        || storeRevisionNow() != expectedRevision)
        throw CancellationError();
    co_return QString(*token);
}

QCoro::Task<std::optional<TokenBroker::Bearer>> TokenBroker::bearerAsync(quint64 generation, bool anyGeneration)
{
    if (m_ended || m_storeRevision != storeRevisionNow() || (!anyGeneration && generation != m_sessionGeneration))
        co_return std::nullopt;
    // With anyGeneration the caller's number says nothing, so the generation at entry is what the
    // token must still match after the read.
    const quint64 seen = m_sessionGeneration;
    std::optional<QString> token;
    try {
        auto loading = loadAccess();
        token = co_await std::move(loading);
    } catch (const CancellationError&) {
        // The identity moved while the store was read.
        co_return std::nullopt;
    }
    if (!token || token->isEmpty())
        co_return std::nullopt;
    if (m_ended || m_storeRevision != storeRevisionNow() || m_sessionGeneration != seen)
        co_return std::nullopt;
    co_return Bearer{m_sessionGeneration, *token};
}

void TokenBroker::cancelRefresh()
{
    if (m_refreshTask) {
        m_refreshTask->cancel.cancel();
        m_refreshTask.reset();
    }
}

void TokenBroker::remember(const QString& access, quint64 revision)
{
    // A held token wins because a refresh may have replaced the one the caller read.
    if (m_ended || m_cachedAccess || revision != m_storeRevision || revision != storeRevisionNow())
        return;
    m_cachedAccess = access;
}

bool TokenBroker::adopt(const QString& access, quint64 revision)
{
    // A refusal leaves the broker untouched, including its cached token and any running refresh.
    if (storeRevisionNow() != revision)
        return false;
    m_storeRevision = revision;
    ++m_sessionGeneration;
    cancelRefresh();
    m_cachedAccess = access;
    m_ended = false;
    m_retiredRevision.reset();
    return true;
}

void TokenBroker::reset()
{
    m_retiredRevision.reset();
    m_storeRevision = storeRevisionNow();
    // The new generation makes earlier bearer snapshots stale even if the store's revision has not
    // moved since they were taken.
    ++m_sessionGeneration;
    cancelRefresh();
    m_cachedAccess.reset();
}

QCoro::Task<void> TokenBroker::endSession(SessionEnd reason, std::optional<QString> failedAccess,
                                          quint64 expectedRevision)
{
    if (storeRevisionNow() != expectedRevision)
        co_return;
    // If the request was refused with token A while B is cached, the refusal concerns a token
    // already replaced. With nothing cached the end goes ahead.
    if (failedAccess && m_cachedAccess && *failedAccess != *m_cachedAccess)
        co_return;
    co_await end(reason, expectedRevision);
}

QCoro::Task<void> TokenBroker::end(SessionEnd reason, quint64 expectedRevision)
{
    if (m_ended || storeRevisionNow() != expectedRevision)
        co_return;
    // A copy: the handler may be replaced while it runs.
    if (const std::function<void()> ending = m_onSessionEnding)
        ending();
    // It may have ended the session another way meanwhile.
    if (m_ended || storeRevisionNow() != expectedRevision)
        co_return;
    // The clear moves the revision before it first waits, so the broker is ended at once;
    // the deletes are awaited after.
    QCoro::Task<bool> clearing = m_store.clearAsync(expectedRevision);
    m_storeRevision = expectedRevision + 1;
    m_ended = true;
    m_retiredRevision = expectedRevision;
    m_retiredReason = reason;
    // A refresh still in flight sees the changed generation at its next check and gives up.
    ++m_sessionGeneration;
    m_cachedAccess.reset();
    // When the clear reports false the handler is not called, though the broker already counts as
    // ended.
    if (!co_await std::move(clearing))
        co_return;
    // A copy: the handler may be replaced while it runs.
    const SessionEndedHandler handler = m_onSessionEnded;
    if (handler) {
        // The check holds the store rather than the broker, so it does not depend on the broker's
        // lifetime. After an end at 7 it answers true while the store is at 8.
        TokenStore* store = &m_store;
        const quint64 left = expectedRevision + 1;
        co_await handler(reason, [store, left] { return store->identityRevision() == left; });
    }
}

QCoro::Task<bool> TokenBroker::refresh(std::optional<QString> failedAccess, quint64 expectedRevision, bool force)
{
    // With force the caller's revision is ignored and the refresh is bound to the store's current
    // one, read below.
    if (!force && storeRevisionNow() != expectedRevision)
        co_return false;
    // Someone else (a refresh or a sign-in) has already replaced the refused token.
    if (failedAccess && m_cachedAccess && *failedAccess != *m_cachedAccess)
        co_return true;
    // Named awaiters: GCC 12 destroys an aggregate temporary awaited in place twice.
    if (m_refreshTask) {
        RefreshTask::Awaiter joined{m_refreshTask};
        co_return co_await joined;
    }

    const quint64 generation = m_sessionGeneration;
    const quint64 revision = storeRevisionNow();
    auto task = std::make_shared<RefreshTask>();
    // Published before the run starts, because runRefresh executes at once up to its first
    // suspension and a caller arriving after that must find the task to join.
    m_refreshTask = task;
    runRefresh(shared_from_this(), task, generation, revision);
    RefreshTask::Awaiter started{task};
    const bool result = co_await started;
    // Only the task started here is removed: an adopt or reset during the wait may have made room
    // for a newer refresh.
    if (m_sessionGeneration == generation && m_refreshTask == task)
        m_refreshTask.reset();
    co_return result;
}

// Static, with both shared pointers as parameters: the coroutine's frame keeps the broker and the
// task alive though nobody awaits it. Every exception becomes false, since skipping finish would
// leave the waiters suspended for good.
QCoro::Task<void> TokenBroker::runRefresh(std::shared_ptr<TokenBroker> self, std::shared_ptr<RefreshTask> task,
                                          quint64 generation, quint64 revision)
{
    bool result = false;
    try {
        result = co_await self->performRefresh(generation, revision, task->cancel);
    } catch (...) {
        result = false;
    }
    task->finish(result);
}

QCoro::Task<bool> TokenBroker::performRefresh(quint64 generation, quint64 revision, CancelToken cancel)
{
    // Asked after the load and after the exchange; an answer that arrives for a former sign-in is
    // dropped before it can touch the store or end the session.
    const auto stillOurs = [&] {
        return m_sessionGeneration == generation && storeRevisionNow() == revision && !cancel.isCancelled();
    };
    if (!stillOurs())
        co_return false;

    std::optional<QString> refreshToken;
    try {
        auto loading = m_store.load();
        const TokenStore::StoredIdentity stored = co_await std::move(loading);
        refreshToken = stored.refresh;
    } catch (...) {
        co_return false;
    }
    if (!refreshToken || !stillOurs())
        co_return false;

    APIRequest request;
    request.method = HTTPMethod::Post;
    request.path = QStringLiteral("/auth/refresh");
    request.body = APIRequest::Body::json(JSONValue::object({{QStringLiteral("refreshToken"), *refreshToken}}));
    request.authorized = false;
    request.timeout = 20;

    std::optional<APIResponse> response;
    try {
        response.emplace(co_await m_exchange->exchange(request, std::nullopt, cancel));
    } catch (...) {
        co_return false;
    }
    if (!stillOurs())
        co_return false;

    const qint64 status = response->status();
    if (status >= 200 && status <= 299) {
        const JSONValue body = response->json();
        const std::optional<QString> access = body[u"accessToken"].stringValue();
        const std::optional<QString> refresh = body[u"refreshToken"].stringValue();
        // Both tokens are required: a 200 with only an access token counts as a failed refresh,
        // and the stored pair stays as it was.
        if (!access || access->isEmpty() || !refresh || refresh->isEmpty())
            co_return false;
        bool saved = false;
        try {
            auto saving = m_store.saveAsync(*access, *refresh, revision);
            saved = co_await std::move(saving);
        } catch (...) {
            co_return false;
        }
        // A successful save is expected to leave the revision unchanged, so the generation stays
        // too and existing bearer holders remain in the same sign-in.
        if (!saved || storeRevisionNow() != revision)
            co_return false;
        m_cachedAccess = *access;
        co_return true;
    }
    // Only these two statuses end the session, as expired unless the rules name another reason. A
    // 500, like a failed exchange, returns false and keeps the sign-in, so a later refresh can try
    // again.
    if (status == 401 || status == 403) {
        const SessionEnd reason = AccountBlockRules::classify(status, response->json()).value_or(SessionEnd::expired);
        co_await end(reason, revision);
        co_return false;
    }
    co_return false;
}

} // namespace qelt
