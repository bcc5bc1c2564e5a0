#pragma once
// The one REST client of the core. It owns the transport, the token broker and the
// runtime hooks, and shares the token store and the JSON disk cache with the rest
// of the core; one instance lives as long as the process.
//
// Its central idea is the request session: the sign-in a piece of work belongs to
// (the cache's scope plus the token store's identity revision). Every request
// checks it before it leaves and again after every await, so an answer asked for
// under an older sign-in ends in CancellationError instead of being shown or
// stored. The session travels in the TaskContext (bound, else the current one),
// and every piece of REST work asks the same guard: holds() / checkpoint().
// Destroying the client ends its pending requests with CancellationError; none of
// its coroutines touches it once it is gone.
// Main-thread only, like the broker.

#include "Api/APIError.h"
#include "Api/APIRequest.h"
#include "Api/APIRequestSession.h"
#include "Api/APIResponse.h"
#include "Api/HTTPExchangePort.h"
#include "Api/HTTPTransport.h"
#include "Api/RuntimeHooks071.h"
#include "Api/TaskContext.h"
#include "Api/TokenBroker.h"
#include "Cache/JSONDiskCache.h"
#include "Session/SessionEnd.h"
#include "Values/JSONValue.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class TokenStore;

class APIClient {
public:
    using Query = QMap<QString, QString>;
    // The work of `remembering`: called with the context bound to the request session.
    using Fetch = std::function<QCoro::Task<JSONValue>(TaskContext ctx)>;
    // What of an answer `remembering` stores; empty stores the answer as it is.
    using StoredForm = std::function<JSONValue(const JSONValue& answer)>;
    // The JSON text of the stored form when the caller has it already (an answer stored
    // as it came has its body): the cache writes it instead of encoding the stored form
    // again. Empty: the cache encodes it.
    using StoredText = std::function<QByteArray()>;

    // The store and the cache must outlive the client. Without a session the client
    // makes its usual pair (60 s, and 1800 s for file uploads); a given session
    // serves both.
    APIClient(QUrl baseURL, TokenStore& tokens, std::shared_ptr<HTTPSession> session, JSONDiskCache& cache);
    // A client whose requests and refreshes go through the given port (must not be
    // null); its transport() has no address, so only the pipeline works.
    APIClient(std::shared_ptr<const HTTPExchangePort> exchange, TokenStore& tokens, JSONDiskCache& cache);
    ~APIClient();
    APIClient(const APIClient&) = delete;
    APIClient& operator=(const APIClient&) = delete;

    JSONDiskCache& cache() const { return m_cache; }
    TokenStore& tokens() const { return m_tokens; }
    TokenBroker& broker() const { return *m_broker; }
    const HTTPTransport& transport() const { return m_transport; }
    RuntimeHooks071& runtimeHooks071() { return m_runtimeHooks071; }
    // Expires with the client: a coroutine that awaits something other than the
    // client's own calls (a worker, say) checks it before it touches the client again.
    std::weak_ptr<const bool> lifetime() const { return m_lifetime; }

    // MARK: Request sessions

    APIRequestSession requestSession() const;
    // The session the context is bound to, else the current one.
    APIRequestSession sessionOf(const TaskContext& ctx) const;
    bool isCurrent(const APIRequestSession& session) const;
    // The check's answer while the session is current; false without calling it otherwise.
    bool whenCurrent(const APIRequestSession& session, const std::function<bool()>& perform) const;

    // MARK: The session guard

    // True while the session is current and the task not cancelled.
    bool holds(const APIRequestSession& session, const TaskContext& ctx) const;
    // Throws CancellationError unless holds().
    void checkpoint(const APIRequestSession& session, const TaskContext& ctx) const;
    // The commit a cache write acquires right before it writes: the token store's
    // lease while the session's revision and scope are still current.
    CapturedAuthCommit084 commitCapture(const APIRequestSession& session) const;
    // That lease taken now, also refused when the task is cancelled; throws
    // CancellationError when it cannot be had. It keeps the identity steady while held.
    std::shared_ptr<AuthCommitLease084> commitLease(const APIRequestSession& session, const TaskContext& ctx) const;

    // MARK: Token life cycle

    // After a token pair was saved; the revision is the task-bound session's, else the store's now.
    QCoro::Task<bool> didSaveTokens(QString access, TaskContext ctx = {});
    QCoro::Task<void> didClearTokens();
    // One refresh for the task-bound session (else the current one); true when it
    // gave a new token and the session is still current.
    QCoro::Task<bool> refreshTokens(TaskContext ctx = {});

    // MARK: Session-ended handlers (each replaces the broker's one; empty removes it)

    // Runs only while the end is still the last thing that happened to the identity.
    void setSessionEndedHandler(std::function<QCoro::Task<void>(SessionEnd)> handler);
    void setGuardedSessionEndedHandler(TokenBroker::SessionEndedHandler handler);
    // Run when the server ends the session, before its tokens are cleared.
    void setSessionEndingHandler(std::function<void()> handler);
    // For every reason, under the same guard.
    void setSessionExpiredHandler(std::function<QCoro::Task<void>()> handler);

    // MARK: The request pipeline

    // Adds the bearer, refreshes once on 401 and retries once, ends the session on
    // the ban and deletion answers, records one timing sample per authorised request.
    // The session is the context's (bound, else current); the scope is the
    // session's unless one is given. Throws APIError (the transport's failures
    // unchanged, http for every non-2xx answer) or CancellationError when the
    // session went stale or ctx was cancelled.
    QCoro::Task<APIResponse> send(APIRequest request, TaskContext ctx = {},
                                  std::optional<JSONDiskCache::Scope> expectedScope = std::nullopt);

    // MARK: Verb calls: the answer's body as JSON

    // An empty body (204, zero bytes) reads as null; any other body that is not
    // JSON throws APIError.undecodable, so an unreadable answer never passes for
    // an empty one.
    QCoro::Task<JSONValue> get(QString path, Query query = {}, TaskContext ctx = {});
    QCoro::Task<JSONValue> post(QString path, std::optional<JSONValue> body = std::nullopt, bool authorized = true,
                                TaskContext ctx = {});
    QCoro::Task<JSONValue> put(QString path, JSONValue body, TaskContext ctx = {});
    QCoro::Task<JSONValue> patch(QString path, JSONValue body, TaskContext ctx = {});
    // DELETE ("delete" is a keyword).
    QCoro::Task<JSONValue> del(QString path, std::optional<JSONValue> body = std::nullopt, TaskContext ctx = {});
    // The body decoded as T through T::fromJSON; a body that does not parse or decode
    // throws its error.
    template<typename T>
    QCoro::Task<T> getAs(QString path, Query query = {}, TaskContext ctx = {});

    // MARK: Remembered answers

    // The disk cache key of a GET: the path, and "?" with the pairs sorted by name.
    static QString cacheKey(const QString& path, const Query& query);
    // With remember set, the answer is also remembered for the request session.
    QCoro::Task<JSONValue> get(QString path, Query query, bool remember, TaskContext ctx = {});
    // Runs the fetch bound to the context's session (bound, else current) and
    // remembers its answer (in its stored form, when one is given) under the key
    // while that sign-in is still current; CancellationError, nothing stored, when
    // it is not. The caller gets the whole answer.
    QCoro::Task<JSONValue> remembering(QString key, Fetch fetch, TaskContext ctx = {}, StoredForm storedForm = {},
                                       StoredText storedText = {});
    // The remembered answer of a GET for the current sign-in, if any.
    std::optional<JSONValue> remembered(const QString& path, const Query& query = {}, const TaskContext& ctx = {});

private:
    bool sessionCheck(const APIRequestSession& session, const JSONDiskCache::Scope& scope) const;
    // The answer's body as JSON for the verb calls: null when empty, else it must parse.
    static JSONValue verbBody(const APIResponse& response);

    RuntimeHooks071 m_runtimeHooks071;
    HTTPTransport m_transport;
    std::shared_ptr<const HTTPExchangePort> m_exchange;
    std::shared_ptr<TokenBroker> m_broker;
    TokenStore& m_tokens;
    JSONDiskCache& m_cache;
    std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
    // Cancelled when the client goes: the exchanges still waiting for an answer stop.
    CancelToken m_ending;
};

template<typename T>
QCoro::Task<T> APIClient::getAs(QString path, Query query, TaskContext ctx)
{
    APIRequest request;
    request.method = HTTPMethod::Get;
    request.path = std::move(path);
    request.query = std::move(query);
    const APIResponse response = co_await send(std::move(request), std::move(ctx));
    co_return JSONValue::fromData(response.data()).template decode<T>();
}

} // namespace qelt
