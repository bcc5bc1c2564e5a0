/*
 * Runs the API client against a test server and checks what each request sends, what its caller
 * gets back and what becomes of the session. Most tests sign in, prepare the server with an
 * expired token or a forced answer, start requests and then compare the outcome with the requests
 * the server counted. The client is given paths such as /users/me, while the server records them
 * under /api. Where a failure is expected the call is wrapped in settle(), which turns an error or
 * a cancellation into a result that can be examined; without it the error is thrown out of
 * runTask(). The last tests need no client and check the values and limits of the runtime samples.
 */
#include "ClientFixture.h"

#include "Secrets/KeychainQueue.h"
#include "Support/Error.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <future>

using namespace qelt;
using namespace qelt::test;

namespace {

// Adds two observers to the client fixture: the reasons with which sessions ended, and a recorder
// for runtime samples. Neither is attached until a test asks for it.
class APIClientTest : public ClientTest {
protected:
    // The reasons pile up in `ends` over the whole test, so a test with several cases must clear
    // it between them. The handler captures `this` and finishes at once, without waiting on
    // anything.
    void recordEnds()
    {
        client->setSessionEndedHandler([this](SessionEnd reason) -> QCoro::Task<void> {
            ends.push_back(reason);
            co_return;
        });
    }
    // The caller has to keep the returned pointer for as long as it wants samples: attaching gives
    // the client no share in the recorder's ownership.
    std::shared_ptr<RecordingRuntime> attachRuntime()
    {
        auto runtime = std::make_shared<RecordingRuntime>();
        client->runtimeHooks071().attach(runtime);
        return runtime;
    }
    // Samples may come in after the request's own result, so tests wait for them. More than
    // `count` also passes; a test that needs an exact number must check the size afterwards.
    static bool samplesArrive(const std::shared_ptr<RecordingRuntime>& runtime, std::size_t count)
    {
        return waitUntil([&] { return runtime->entries.size() >= count; });
    }
    std::vector<SessionEnd> ends;
};

// Gives one entry per request to the path. A request without the header yields an empty string and
// is not skipped, so the length still equals the number of requests.
QStringList seenAuthorizations(TestServer& server, const QString& path)
{
    QStringList out;
    for (const auto& request : server.requests(path))
        out << request.toObject()[QStringLiteral("headers")].toObject()[QStringLiteral("authorization")].toString();
    return out;
}

} // namespace

TEST_F(APIClientTest, AttachesTheBearerOfTheSignIn)
{
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    const JSONValue me = runTask(client->get(QStringLiteral("/users/me")));
    EXPECT_EQ(me[u"id"].stringValue(), std::optional<QString>(QStringLiteral("u1")));
    // Comparing the whole list also proves that a single request was made.
    EXPECT_EQ(seenAuthorizations(*server, QStringLiteral("/api/users/me")), QStringList{"Bearer " + access});
}

TEST_F(APIClientTest, ConcurrentUnauthorisedAnswersShareOneRefreshAndRetryOnce)
{
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    // The token expires on the server alone. The client still believes in it and sends all twenty
    // requests with it.
    server->expireToken(access);
    std::vector<QCoro::Task<Settled<JSONValue>>> calls;
    // The calls are started here and collected before the event loop is run for their answers, so
    // that their 401s come in while one refresh can still serve them all.
    for (int i = 0; i < 20; ++i)
        calls.push_back(settle(client->get(QStringLiteral("/users/me"))));
    const auto results = runTask(settleAll(std::move(calls)));
    for (const auto& result : results) {
        ASSERT_TRUE(result.value);
        EXPECT_EQ((*result.value)[u"id"].stringValue(), std::optional<QString>(QStringLiteral("u1")));
    }
    // Twenty 401s, one refresh. Without sharing, the server would count up to twenty.
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/refresh")), 1);
    const QStringList seen = seenAuthorizations(*server, QStringLiteral("/api/users/me"));
    ASSERT_EQ(seen.size(), 40); // each request once with the old token, once with the new
    // Read after the calls have ended, so this is the token that the refresh stored and not the
    // one from the sign-in.
    const QString renewed = "Bearer " + *tokens.accessToken();
    EXPECT_EQ(seen.count("Bearer " + access), 20);
    EXPECT_EQ(seen.count(renewed), 20);
}

TEST_F(APIClientTest, SecondUnauthorisedAnswerIsNotRefreshedAgain)
{
    signIn(QStringLiteral("u1"));
    // The forced 401 has to cover the retry as well. The first one leads to a refresh, the second
    // goes to the caller: two requests, one refresh and no loop.
    server->force(QStringLiteral("/api/users/me"), answer(401, messageBody("Unauthorized"), 0, 2));
    const auto result = runTask(settle(client->get(QStringLiteral("/users/me"))));
    EXPECT_EQ(result.httpStatus(), std::optional<qint64>(401));
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/refresh")), 1);
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me")), 2);
}

TEST_F(APIClientTest, RefusedRefreshEndsTheSessionAsExpired)
{
    recordEnds();
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    server->expireToken(access);
    // With the access token expired and the refresh token revoked, the request gets 401, the
    // refresh is refused as well, and nothing is left to renew the session with.
    server->control("POST", QStringLiteral("/__test/revoke-refresh"), {{"token", refresh}});
    const auto result = runTask(settle(client->get(QStringLiteral("/users/me"))));
    EXPECT_EQ(result.httpStatus(), std::optional<qint64>(401));
    EXPECT_EQ(result.errorAs<APIError>()->userMessage(), QStringLiteral("Unauthorized")); // the first answer's body
    // The session ends exactly once, as expired, with the access token gone and the broker marked
    // as ended.
    EXPECT_EQ(ends, std::vector<SessionEnd>{SessionEnd::expired});
    EXPECT_FALSE(tokens.accessToken().has_value());
    EXPECT_TRUE(client->broker().isEnded());
}

TEST_F(APIClientTest, BanAndDeletionAnswersEndTheSessionWithTheirReason)
{
    // Status and message together decide the reason. The deletion case is a 401, which would
    // normally lead to a refresh, so its body must be recognised before that happens.
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        SessionEnd reason;
    };
    const std::vector<Case> cases{
        {"ban", 403, messageBody("Ваш аккаунт заблокирован за нарушение правил."), SessionEnd::banned},
        {"deletion", 401, messageBody("Аккаунт удалён"), SessionEnd::deleted},
    };
    recordEnds();
    for (const Case& c : cases) {
        // Each case starts clean: the case before has ended the session, left its reason in `ends`
        // and its requests in the server's counts.
        ends.clear();
        signIn(QStringLiteral("u1"));
        server->clearRequests();
        server->force(QStringLiteral("/api/users/me"), answer(c.status, c.body));
        const auto result = runTask(settle(client->get(QStringLiteral("/users/me"))));
        EXPECT_EQ(result.httpStatus(), std::optional<qint64>(c.status)) << c.name;
        EXPECT_EQ(ends, std::vector<SessionEnd>{c.reason}) << c.name;
        EXPECT_FALSE(tokens.accessToken().has_value()) << c.name;
        // Neither answer may cost a refresh, since the session is over whatever the tokens say.
        EXPECT_EQ(requestCount(QStringLiteral("/api/auth/refresh")), 0) << c.name;
    }
}

TEST_F(APIClientTest, BanArrivingAfterThisClientEndedTheSessionStillReachesItsCaller)
{
    recordEnds();
    signIn(QStringLiteral("u1"));
    server->force(QStringLiteral("/api/users/me"), answer(403, messageBody("заблокирован за нарушение")));
    // This answer is delayed by 400 ms, so the request started first is answered last, after the
    // ban on /users/me has already ended the session.
    server->force(QStringLiteral("/api/chats"), answer(403, messageBody("заблокирован за нарушение"), 400));
    auto late = settle(client->get(QStringLiteral("/chats")));
    const auto first = runTask(settle(client->get(QStringLiteral("/users/me"))));
    EXPECT_EQ(first.httpStatus(), std::optional<qint64>(403));
    const auto second = runTask(std::move(late));
    // The late caller still gets its 403 and not a cancellation, but the session's end is reported
    // once for the two bans.
    EXPECT_EQ(second.httpStatus(), std::optional<qint64>(403));
    EXPECT_EQ(ends.size(), 1u);

    // After a new sign-in the same late answer is dropped.
    signIn(QStringLiteral("u1"));
    const quint64 revisionBefore = tokens.identityRevision();
    server->force(QStringLiteral("/api/chats"), answer(403, messageBody("заблокирован за нарушение"), 400));
    auto dropped = settle(client->get(QStringLiteral("/chats")));
    // The same user signs in again while the request is under way. It counts as a new sign-in all
    // the same: the identity revision moves on, and the old ban must not touch the new session.
    signIn(QStringLiteral("u1"));
    EXPECT_TRUE(runTask(std::move(dropped)).cancelled());
    EXPECT_NE(tokens.identityRevision(), revisionBefore);
}

TEST_F(APIClientTest, AnswerForAnOlderSignInIsDropped)
{
    signIn(QStringLiteral("u1"));
    auto runtime = attachRuntime();
    // The 400 ms delay keeps the answer back until the sign-out below has been made.
    server->force(QStringLiteral("/api/users/me"), answer(200, R"({"id": "u1"})", 400));
    auto pending = settle(client->get(QStringLiteral("/users/me")));
    signOut();
    EXPECT_TRUE(runTask(std::move(pending)).cancelled());
    ASSERT_TRUE(samplesArrive(runtime, 1));
    // A dropped answer still leaves a sample. Its outcome is cancelled, though the server sent
    // 200, and its owner is the user who was signed in when the request began, not the signed-out
    // state at its end.
    EXPECT_EQ(runtime->entries[0].sample.outcome, RuntimeSample071::Outcome::cancelled);
    EXPECT_EQ(runtime->entries[0].owner, std::optional<QString>(QStringLiteral("u1")));
}

// A request under way, and the sample it posts as it ends, keep no recorder alive that its
// owner let go of meanwhile: the owner's services are gone with it.
TEST_F(APIClientTest, ASendKeepsNoRecorderItsOwnerLetGoOfMeanwhile)
{
    signIn(QStringLiteral("u1"));
    auto runtime = attachRuntime();
    server->force(QStringLiteral("/api/users/me"), answer(200, R"({"id": "u1"})", 200));
    auto pending = settle(client->get(QStringLiteral("/users/me")));
    const std::weak_ptr<RecordingRuntime> gone = runtime;
    runtime.reset();
    // The request is still waiting for its answer here, so this shows that neither it nor the
    // client's hooks own the recorder.
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(runTask(std::move(pending)).value.has_value());
    // Gives a sample posted at the end of the request its turn in the event loop. Its delivery
    // must cope with a recorder that no longer exists.
    QCoreApplication::processEvents();
    EXPECT_TRUE(gone.expired());
}

TEST_F(APIClientTest, StaleSessionsAndScopesStopTheRequestBeforeItLeaves)
{
    signIn(QStringLiteral("u1"));
    // Taken as u1 and stale from the next line on, when u2 signs in.
    const APIRequestSession old = client->requestSession();
    signIn(QStringLiteral("u2"));
    APIRequest request;
    request.path = QStringLiteral("/users/me");
    // The old sign-in can reach send() in three ways: bound to the context, as an expected scope
    // alone, or in a context built around the session. Each must cancel, and the count of 0 shows
    // that none of the three got as far as the server.
    EXPECT_TRUE(runTask(settle(client->send(request, TaskContext().binding(old)))).cancelled());
    EXPECT_TRUE(runTask(settle(client->send(request, {}, old.scope))).cancelled());
    EXPECT_TRUE(runTask(settle(client->send(request, TaskContext{old, {}}))).cancelled());
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me")), 0);
    // For a stale session whenCurrent() must return false without calling the function, which
    // would otherwise have returned true.
    EXPECT_FALSE(client->whenCurrent(old, [] {
        ADD_FAILURE() << "called for a stale session";
        return true;
    }));

    // Unauthorised requests are sent whatever the session.
    request.path = QStringLiteral("/echo");
    request.authorized = false;
    EXPECT_TRUE(runTask(settle(client->send(request, TaskContext().binding(old), old.scope))).value);
    // The request is still an unauthorised one, so the session cannot stop it. The cancelled
    // context does, which shows that cancellation is checked apart from the session.
    TaskContext cancelled;
    cancelled.cancel.cancel();
    EXPECT_TRUE(runTask(settle(client->send(request, cancelled))).cancelled());
}

// Work within an account's lifetime ends at the checkpoint once its scope is gone, though
// the sign-in itself is still the current one.
TEST_F(APIClientTest, WorkOfAnEndedAccountScopeEndsAtTheCheckpoint)
{
    signIn(QStringLiteral("u1"));
    AccountLifetime::Owner scope;
    const TaskContext ctx = TaskContext().within(scope.lifetime());
    // While the lifetime lasts, the session passes holds() and checkpoint(), whether or not the
    // context is also bound to it.
    const APIRequestSession session = client->sessionOf(ctx);
    EXPECT_TRUE(client->holds(session, ctx));
    EXPECT_NO_THROW(client->checkpoint(session, ctx));
    EXPECT_TRUE(client->holds(session, ctx.binding(session)));

    server->force(QStringLiteral("/api/users/me"), answer(200, R"({"id": "u1"})", 400));
    auto pending = settle(client->get(QStringLiteral("/users/me"), {}, ctx));
    // The same request without the lifetime serves as the control: it must still be answered after
    // scope.end(), so the cancellation of the other comes from the lifetime and not from the
    // sign-in.
    auto unbound = settle(client->get(QStringLiteral("/users/me")));
    scope.end();
    EXPECT_TRUE(runTask(std::move(pending)).cancelled());
    EXPECT_TRUE(runTask(std::move(unbound)).value.has_value());
    // isCurrent() looks at the sign-in and stays true; holds() also looks at the context's
    // lifetime and turns false. Code that works for an account therefore needs the second check
    // before it commits anything.
    EXPECT_TRUE(client->isCurrent(session));
    EXPECT_FALSE(client->holds(session, ctx));
    EXPECT_FALSE(client->holds(session, ctx.binding(session)));
    EXPECT_THROW(client->checkpoint(session, ctx), CancellationError);
    EXPECT_THROW(client->commitLease(session, ctx), CancellationError);
    // The ended lifetime stops a new request too, not just the one that was under way.
    EXPECT_TRUE(runTask(settle(client->get(QStringLiteral("/users/me"), {}, ctx))).cancelled());
}

TEST_F(APIClientTest, UnauthorisedRequestAnswered401IsNotRefreshedAndRecordsNoSample)
{
    auto runtime = attachRuntime();
    // The final false sends the request without a bearer. Its 401 means a wrong password, which no
    // refresh could mend.
    const auto result = runTask(settle(client->post(
        QStringLiteral("/auth/login"),
        JSONValue::object({{QStringLiteral("login"), "alice"}, {QStringLiteral("password"), "wrong"}}), false)));
    EXPECT_EQ(result.httpStatus(), std::optional<qint64>(401));
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/refresh")), 0);
    // One request with an empty authorization value, meaning that the header was not sent.
    EXPECT_EQ(seenAuthorizations(*server, QStringLiteral("/api/auth/login")), QStringList{QString()});

    signIn(QStringLiteral("u1"));
    // Settled because its result does not matter here; it is sent to show that this path leaves no
    // sample either.
    runTask(settle(client->get(QStringLiteral("/runtime/features"))));
    runTask(client->get(QStringLiteral("/users/me")));
    ASSERT_TRUE(samplesArrive(runtime, 1));
    // The recorder was attached before the login, so a sample of the login or of /runtime/features
    // would make this more than 1.
    ASSERT_EQ(runtime->entries.size(), 1u); // only /users/me
    EXPECT_EQ(runtime->entries[0].sample.kind, RuntimeSample071::Kind::http);
    EXPECT_EQ(runtime->entries[0].sample.outcome, RuntimeSample071::Outcome::ok);
    // The sample's revision is the generation of the cache scope it was recorded under.
    EXPECT_EQ(runtime->entries[0].revision, std::optional<quint64>(cache->scope().generation));
}

TEST_F(APIClientTest, UnauthorisedAnswerOfTheRefreshPathIsNotRefreshed)
{
    signIn(QStringLiteral("u1"));
    server->force(QStringLiteral("/api/auth/refresh"), answer(401, messageBody("nope")));
    const auto result = runTask(settle(client->post(QStringLiteral("/auth/refresh"))));
    EXPECT_EQ(result.httpStatus(), std::optional<qint64>(401));
    // The one request is the post itself; a refresh set off by its 401 would make it two. The
    // sign-in's token is also kept, so this 401 does not end the session.
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/refresh")), 1);
    EXPECT_TRUE(tokens.accessToken().has_value());
}

// A request whose token is not in memory reads it without blocking the GUI thread: a
// keychain that hangs ends the request as locked, and the main loop runs meanwhile.
TEST_F(APIClientTest, ARequestThatMustReadItsTokenNeverBlocksTheMainThread)
{
    signIn(QStringLiteral("u1"));
    client->broker().reset(); // forget the token in memory so it is read again
    // A short limit, so that the read gives up after about 100 ms while the queue is still
    // blocked.
    tokens.setKeychainTimeout(std::chrono::milliseconds(100));
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Occupies the keychain queue until the gate opens, so the token read has to wait behind this
    // job as it would behind a keychain that hangs.
    auto hold = KeychainQueue::start([opened] { opened.wait(); });
    // A 1 ms timer on the main thread can fire only while its event loop runs, so its count shows
    // whether that thread was free.
    QTimer ticker;
    int ticks = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);

    int ticksWhenAnswered = -1;
    std::optional<APIError> error;
    // The lambda captures by reference and is called on the spot. Its closure is a temporary that
    // lives to the end of this statement, which is long enough because runTask() finishes the
    // coroutine within it.
    runTask([&]() -> QCoro::Task<void> {
        try {
            auto request = client->get(QStringLiteral("/users/me"));
            co_await std::move(request);
        } catch (const APIError& e) {
            error = e;
        }
        // Noted the moment the request has ended, so that ticks from later turns of the loop
        // cannot hide a blocked thread.
        ticksWhenAnswered = ticks;
    }());
    // The gate must open before hold.get(), which would otherwise wait for ever on a job that is
    // itself waiting for the gate.
    gate.set_value();
    hold.get();
    EXPECT_EQ(error, std::optional<APIError>(APIError::keychainLocked()));
    EXPECT_GT(ticksWhenAnswered, 0) << "the main thread was blocked";
    // Without a token the request must not leave at all, not even without its bearer.
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me")), 0);

    // Once the keychain answers, the token is read and the request goes out.
    EXPECT_NO_THROW(runTask(client->get(QStringLiteral("/users/me"))));
}

TEST_F(APIClientTest, SampleOutcomesByHowTheSendEnds)
{
    signIn(QStringLiteral("u1"));
    auto runtime = attachRuntime();
    runTask(settle(client->get(QStringLiteral("/status/404"))));
    runTask(settle(client->get(QStringLiteral("/status/503"))));
    // With the keychain locked and the token in memory forgotten, the third send fails before it
    // reaches the server.
    keychain.setLocked(true, true);
    client->broker().reset(); // forget the token in memory so it is read again
    const auto locked = runTask(settle(client->get(QStringLiteral("/users/me"))));
    EXPECT_EQ(locked.errorAs<APIError>(), std::optional<APIError>(APIError::keychainLocked()));
    ASSERT_TRUE(samplesArrive(runtime, 3));
    // In the order of the sends: 404 counts as client, 503 as server, and the locked keychain as
    // network, although no request went out for it.
    EXPECT_EQ(runtime->entries[0].sample.outcome, RuntimeSample071::Outcome::client);
    EXPECT_EQ(runtime->entries[1].sample.outcome, RuntimeSample071::Outcome::server);
    EXPECT_EQ(runtime->entries[2].sample.outcome, RuntimeSample071::Outcome::network);
}

TEST_F(APIClientTest, RefreshInsideARequestLogsItsStageTiming)
{
    // Static because a Qt message handler is a plain function pointer: the lambda below cannot
    // capture anything. It is cleared since a static keeps its lines if the test is run again in
    // the same process.
    static QStringList lines;
    lines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("ru.soluvan.qelt.chat-timing.debug=true"));
    // The handler sees the messages of the whole program, so it keeps those of the timing category
    // alone. The previous handler is put back before the checks, so that their output goes the
    // usual way.
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (QByteArray(context.category) == "ru.soluvan.qelt.chat-timing")
            lines << text;
    });
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    server->expireToken(access);
    runTask(client->get(QStringLiteral("/users/me")));
    qInstallMessageHandler(previous);
    // Back to the rules of the program: later tests read the category's default.
    QLoggingCategory::setFilterRules(QString());
    // One refresh gives exactly one line. The milliseconds vary from run to run, so only the start
    // and the end of the text are compared.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("stage=authRefresh ms="))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" count=0"))) << lines[0].toStdString();
}

TEST_F(APIClientTest, RefreshTokensAnswersFalseForAStaleSession)
{
    signIn(QStringLiteral("u1"));
    const APIRequestSession old = client->requestSession();
    EXPECT_TRUE(runTask(client->refreshTokens()));
    signIn(QStringLiteral("u2"));
    // The client could refresh for u2 here, but the caller asked on behalf of u1's session. The
    // answer is a plain false and not an exception, which runTask() would have thrown on.
    EXPECT_FALSE(runTask(client->refreshTokens(TaskContext{old, {}})));
}

TEST(RuntimeSampleTest, KindsAndOutcomesReadAndWriteTheirRawValues)
{
    using Kind = RuntimeSample071::Kind;
    using Outcome = RuntimeSample071::Outcome;
    // Each pair is checked in both directions, since the raw text has to survive being written and
    // read back.
    const std::vector<std::pair<Kind, const char16_t*>> kinds{
        {Kind::http, u"http"}, {Kind::upload, u"upload"}, {Kind::sync, u"sync"}, {Kind::crash, u"crash"}};
    for (const auto& [kind, raw] : kinds) {
        EXPECT_EQ(rawValue(kind), QStringView(raw));
        EXPECT_EQ(fromRawValue<Kind>(raw), kind);
    }
    // The names and raw values differ for two outcomes: client is written as 4xx and server as
    // 5xx.
    const std::vector<std::pair<Outcome, const char16_t*>> outcomes{{Outcome::ok, u"ok"},
                                                                    {Outcome::network, u"network"},
                                                                    {Outcome::cancelled, u"cancelled"},
                                                                    {Outcome::client, u"4xx"},
                                                                    {Outcome::server, u"5xx"}};
    for (const auto& [outcome, raw] : outcomes) {
        EXPECT_EQ(rawValue(outcome), QStringView(raw));
        EXPECT_EQ(fromRawValue<Outcome>(raw), outcome);
    }
    // Only a raw value names a case: not a case's name, nor another spelling.
    for (const char16_t* unknown : {u"client", u"server", u"HTTP", u"", u"4XX"}) {
        EXPECT_FALSE(fromRawValue<Kind>(unknown));
        EXPECT_FALSE(fromRawValue<Outcome>(unknown));
    }
}

TEST(RuntimeSampleTest, TheJSONFormNeedsAllThreeKeysAndKnownValues)
{
    // 1500 lies within the allowed range, so the constructor keeps it and the round trip must give
    // back an equal sample.
    const RuntimeSample071 sent(RuntimeSample071::Kind::upload, 1500, RuntimeSample071::Outcome::server);
    EXPECT_EQ(sent.toJSON(), JSONValue::fromData(R"({"kind": "upload", "durationMs": 1500, "outcome": "5xx"})"));
    EXPECT_EQ(RuntimeSample071::fromJSON(sent.toJSON()), sent);

    // The duration is read as written.
    const std::optional<RuntimeSample071> long_ =
        RuntimeSample071::fromJSON(JSONValue::fromData(R"({"kind": "sync", "durationMs": 700000, "outcome": "4xx"})"));
    ASSERT_TRUE(long_);
    // 700000 is above the 600000 to which the constructor holds a duration, yet reading from JSON
    // leaves it alone.
    EXPECT_EQ(long_->durationMs, 700000);
    EXPECT_EQ(long_->outcome, RuntimeSample071::Outcome::client);

    // In turn: each of the three keys missing, an unknown kind, an outcome given by its case name,
    // a duration that is text, a fraction or null, and two values that are not objects. One fault
    // is enough to refuse the whole sample.
    for (const char* refused : {R"({"durationMs": 5, "outcome": "ok"})", R"({"kind": "http", "outcome": "ok"})",
                                R"({"kind": "http", "durationMs": 5})",
                                R"({"kind": "push", "durationMs": 5, "outcome": "ok"})",
                                R"({"kind": "http", "durationMs": 5, "outcome": "client"})",
                                R"({"kind": "http", "durationMs": "5", "outcome": "ok"})",
                                R"({"kind": "http", "durationMs": 5.5, "outcome": "ok"})",
                                R"({"kind": "http", "durationMs": null, "outcome": "ok"})", R"([])", R"("http")"})
        EXPECT_FALSE(RuntimeSample071::fromJSON(JSONValue::fromData(refused))) << refused;
}

TEST(RuntimeSampleTest, DurationIsClampedToTenMinutes)
{
    using namespace std::chrono;
    // Part milliseconds are cut off and not rounded: 1500.9 ms gives 1500. Eleven minutes would be
    // 660000 and is held to 600000, and a negative duration becomes 0.
    EXPECT_EQ(sampleDurationMs(milliseconds(1500) + microseconds(900)), 1500);
    EXPECT_EQ(sampleDurationMs(minutes(11)), 600000);
    EXPECT_EQ(sampleDurationMs(-milliseconds(5)), 0);
    // A sample made by hand is held to the same range.
    const struct {
        qint64 given;
        qint64 kept;
    } cases[] = {{-5, 0}, {0, 0}, {1500, 1500}, {600000, 600000}, {700000, 600000}};
    // Both limits belong to the range: 0 and 600000 stay as they are, while -5 rises to 0 and
    // 700000 falls to 600000.
    for (const auto& c : cases) {
        const RuntimeSample071 sample(RuntimeSample071::Kind::sync, c.given, RuntimeSample071::Outcome::ok);
        EXPECT_EQ(sample.durationMs, c.kept) << c.given;
    }
}
