// The request pipeline's session checks where only a port can reach: a sign-out
// or a change of account between a request and its answer.

#include "FakeExchange.h"

#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Api/ParsedGet.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Support/Error.h"
#include "Support/SerialQueue.h"

#include <QtCore/QSemaphore>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <exception>
#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

APIResponse json(int status, const char* body) { return APIResponse(status, QByteArray(body)); }

// The client runs against a fake exchange with tokens held in memory and a JSON cache in a
// temporary folder. Answers come from handle(), so a test can change the sign-in inside the very
// call that produces an answer.
class APIClientExchangeTest : public ::testing::Test {
public:
    // The cache is made before the client because the client is built on *cache. The exchange's
    // lambda goes through `this` and reads `answer` at the time of each request, so a test may set
    // or replace `answer` after this has run.
    void SetUp() override
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        exchange = std::make_shared<FakeExchange>(
            [this](const APIRequest& request, const std::optional<QString>& bearer) { return handle(request, bearer); });
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        signIn(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("r1"));
    }
    // The client goes first: it was built on *cache and must not outlive it. A test may already
    // have reset the client, and a second reset does nothing.
    void TearDown() override
    {
        client.reset();
        cache.reset();
    }

    // Saves the tokens, switches the cache to the user and then tells the client. Tests also call
    // it again to return to a known u1/a1/r1 state after a case that signed out or moved to
    // another account.
    void signIn(const QString& user, const QString& access, const QString& refresh)
    {
        tokens.save(access, refresh);
        cache->setUser(user);
        EXPECT_TRUE(runTask(client->didSaveTokens(access)));
    }
    // Tokens and cache change but the client is not told, so a request under way has to find out
    // for itself that its sign-in is gone.
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
    }

    // How the sign-in changes while a request is on its way (as the account
    // session does it, the client told later).
    enum class Change { signOut, otherAccount };
    // Called while a request is being answered. For the other account the stored pair becomes
    // b1/rb1 and the cache moves to u2; as with the sign-out, didSaveTokens is not called.
    void apply(Change change)
    {
        if (change == Change::signOut) {
            signOut();
            return;
        }
        tokens.save(QStringLiteral("b1"), QStringLiteral("rb1"));
        cache->setUser(QStringLiteral("u2"));
    }

    // Every request: "/auth/refresh" gives the pair a2/r2; other paths ask `answer`.
    APIResponse handle(const APIRequest& request, const std::optional<QString>& bearer)
    {
        // The refresh is answered here so that a test's `answer` sees only the ordinary requests
        // and can tell a first try (a1) from a retry (a2) by the bearer.
        if (request.path == u"/auth/refresh")
            return json(200, R"({"accessToken": "a2", "refreshToken": "r2"})");
        return answer(request, bearer);
    }

    // Runs the task to its end and is true for a CancellationError alone. Any other standard
    // exception or a normal result also adds a failure, so the log tells "failed with ..." from
    // "answered" where the caller's EXPECT_TRUE would just say false.
    template<typename T>
    static bool endsCancelled(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const CancellationError&) {
            return true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "failed with " << e.what();
            return false;
        }
        ADD_FAILURE() << "answered";
        return false;
    }

    // Members are built in this order and destroyed in reverse: settings needs defaults, and
    // tokens needs keychain and settings, so those must stay above their users.
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::shared_ptr<FakeExchange> exchange;
    std::unique_ptr<APIClient> client;
    // Empty until a test sets it. Calling an empty std::function throws std::bad_function_call, so
    // set it before sending anything but a refresh.
    std::function<APIResponse(const APIRequest&, const std::optional<QString>&)> answer;
};

TEST_F(APIClientExchangeTest, TheRetryAfterARefreshIsDroppedWhenTheSignInChangedMeanwhile)
{
    struct Case {
        const char* name;
        Change change;
        int retryStatus;
    };
    const Case cases[] = {
        {"signed out, retry answered", Change::signOut, 200},
        {"signed out, retry refused", Change::signOut, 500},
        {"other account, retry answered", Change::otherAccount, 200},
        {"other account, retry refused", Change::otherAccount, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the fixture signed out or on u2, so each case starts again from
        // u1 with a1.
        signIn(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("r1"));
        int calls = 0;
        answer = [&](const APIRequest&, const std::optional<QString>& bearer) {
            // The first try carries a1 and gets 401, which sets off the refresh to a2. The retry
            // passes this test and is counted, and the sign-in changes just before its answer is
            // handed back.
            if (bearer == std::optional<QString>(QStringLiteral("a1")))
                return json(401, R"({"message": "Unauthorized"})");
            ++calls;
            apply(c.change);
            return json(c.retryStatus, R"({"secret": "of the old sign-in"})");
        };
        // A refused retry (500 or 404) must end as cancelled too, not as an HTTP error: whatever
        // the old sign-in's answer says, it no longer concerns the caller.
        EXPECT_TRUE(endsCancelled(client->get(QStringLiteral("/users/me"))));
        EXPECT_EQ(calls, 1) << "refreshed once and retried once";
    }
}

TEST_F(APIClientExchangeTest, AFirstAnswerAfterTheSignInChangedIsDropped)
{
    for (Change change : {Change::signOut, Change::otherAccount}) {
        signIn(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("r1"));
        // Here the change falls within the first answer, with no refresh in between. The 200 is a
        // good answer for u1, yet the caller must get a cancellation.
        answer = [&](const APIRequest&, const std::optional<QString>&) {
            apply(change);
            return json(200, R"({"id": "u1"})");
        };
        EXPECT_TRUE(endsCancelled(client->get(QStringLiteral("/users/me"))));
    }
}

TEST_F(APIClientExchangeTest, ARememberedAnswerIsNeitherReturnedNorStoredOnceTheSignInChanged)
{
    for (Change change : {Change::signOut, Change::otherAccount}) {
        signIn(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("r1"));
        answer = [](const APIRequest&, const std::optional<QString>&) { return json(200, R"({"feed": 1})"); };
        // The fetch gets its answer under the old sign-in and is still busy when it changes.
        APIClient* api = client.get();
        APIClientExchangeTest* self = this;
        // The inner get finishes while u1 is still signed in and so succeeds; the change comes
        // after it, which leaves the check to remembering() itself. A coroutine lambda's captures
        // live in the closure and not in the coroutine's frame, so the closure has to last until
        // the fetch is done.
        APIClient::Fetch fetch = [api, self, change](TaskContext bound) -> QCoro::Task<JSONValue> {
            const JSONValue value = co_await api->get(QStringLiteral("/feed"), {}, bound);
            self->apply(change);
            co_return value;
        };
        EXPECT_TRUE(endsCancelled(client->remembering(QStringLiteral("/feed"), std::move(fetch))));
        // Drained before the look-up, so that a write still queued cannot slip past the check. The
        // sign-in then returns to u1, the account the fetch began under, where a wrongly stored
        // answer would be found.
        cache->drain();
        signIn(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("r1"));
        EXPECT_EQ(client->remembered(QStringLiteral("/feed")), std::nullopt);
    }
}

// A window or a test that ends its client while a request waits: the answer that comes
// after must not resume into the client, and the caller hears of a cancelled request.
TEST_F(APIClientExchangeTest, ARequestPendingWhenTheClientGoesEndsCancelled)
{
    using Start = std::function<QCoro::Task<JSONValue>(APIClient&)>;
    // `held` is the path the exchange keeps waiting, which need not be the path asked for: the
    // last case asks for /users/me but is held at /auth/refresh.
    struct Case {
        const char* name;
        QString held;
        Start start;
        // The client's end reaches the exchange itself (a refresh is the broker's own).
        bool stopsTheExchange;
    };
    const Case cases[] = {
        {"a get", QStringLiteral("/users/me"),
         [](APIClient& api) { return api.get(QStringLiteral("/users/me")); }, true},
        {"a remembered get", QStringLiteral("/feed"),
         [](APIClient& api) { return api.get(QStringLiteral("/feed"), {}, true); }, true},
        {"a request without a bearer", QStringLiteral("/auth/login"),
         [](APIClient& api) {
             return api.post(QStringLiteral("/auth/login"), JSONValue::object({{"login", "u1"}}), false);
         },
         true},
        {"the retry after a refresh", QStringLiteral("/auth/refresh"),
         [](APIClient& api) { return api.get(QStringLiteral("/users/me")); }, false},
    };
    // Only a1 is refused. The login, which has no bearer, and a retry with a2 would both get 200,
    // so a client that wrongly carried on would have a real answer to deliver.
    answer = [](const APIRequest&, const std::optional<QString>& bearer) {
        return bearer == std::optional<QString>(QStringLiteral("a1")) ? json(401, "{}") : json(200, R"({"id": 1})");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended its client, so each one needs a new client, and signIn() must come
        // after it because it calls didSaveTokens on the client.
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        signIn(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("r1"));
        exchange->hold(c.held);
        QCoro::Task<JSONValue> pending = c.start(*client);
        // Runs the event loop until the request is really held; ending the client earlier would
        // test a request that had not yet reached the exchange.
        ASSERT_TRUE(QTest::qWaitFor([&] { return exchange->waiting() == 1; }, 5000));
        // The exchange's count runs on over all the cases, so each case compares the difference.
        const int cancelledBefore = exchange->cancelledWhileHeld();

        client.reset();
        EXPECT_EQ(exchange->cancelledWhileHeld() - cancelledBefore, c.stopsTheExchange ? 1 : 0);
        // The answer is let go after the client has gone. For the refresh, which the client's end
        // did not stop, this is the moment when the retry could resume into a destroyed client.
        exchange->release();
        EXPECT_TRUE(endsCancelled(std::move(pending)));
    }
    // The remembered get asked for its answer to be kept. Once the queue is empty, the cache must
    // hold nothing under that key.
    cache->drain();
    EXPECT_EQ(cache->read(APIClient::cacheKey(QStringLiteral("/feed"), {}), cache->scope()), std::nullopt);
}

TEST_F(APIClientExchangeTest, AnAnswerParsedAfterTheClientWentEndsCancelled)
{
    answer = [](const APIRequest&, const std::optional<QString>&) { return json(200, R"({"id": 1})"); };
    SerialQueue parser(QStringLiteral("test parser"));
    QSemaphore parserFree;
    // The semaphore starts with no permits, so this job occupies the serial queue until parserFree
    // is released, and a parse submited later has to wait behind it.
    parser.submit([&] { parserFree.acquire(); });
    QCoro::Task<JSONValue> parsing = getParsedOn(*client, parser, QStringLiteral("/users/me"));
    // The answer is in and its parse waits behind the job above.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exchange->seen().empty(); }, 5000));
    // A request seen by the exchange has not necessarily been answered yet. These 20 ms of event
    // loop let the answer travel on to the parser queue.
    QTest::qWait(20);
    // The client must go before the queue is freed, so that the parse finishes with no client left
    // to return to.
    client.reset();
    parserFree.release();
    EXPECT_TRUE(endsCancelled(std::move(parsing)));
}

TEST_F(APIClientExchangeTest, TheBrokerRefreshesThroughThePort)
{
    // Only the renewed token a2 is accepted, so the call can succeed only by way of 401, refresh
    // and retry.
    answer = [](const APIRequest&, const std::optional<QString>& bearer) {
        return bearer == std::optional<QString>(QStringLiteral("a2")) ? json(200, R"({"id": "u1"})")
                                                                      : json(401, "{}");
    };
    EXPECT_EQ(runTask(client->get(QStringLiteral("/users/me"))), JSONValue::object({{"id", "u1"}}));
    EXPECT_EQ(tokens.refreshToken(), std::optional<QString>(QStringLiteral("r2")));
    // Three requests: /users/me with a1, the refresh, /users/me with a2. This is an ASSERT because
    // the lines below index into the list. The refresh itself must carry no bearer.
    ASSERT_EQ(exchange->seen().size(), 3u);
    EXPECT_EQ(exchange->seen()[1].path, QStringLiteral("/auth/refresh"));
    EXPECT_EQ(exchange->seen()[1].bearer, std::nullopt);
}

} // namespace
