/*
 * Checks the life of a sign-in: login, restore at launch, sign-out, endings decided by the server,
 * account deletion and changes of the user. Each test drives AuthSession and then compares what it
 * publishes (status, user, error, end notice) with what the token store, the disk cache and the
 * test server hold. Many tests let two operations overlap. They do so by delaying a server answer
 * or by blocking the keychain queue, start the second operation while the first is held, and then
 * check which of them wins.
 */
#include "AccountFixture.h"

#include "Account/LegalTexts.h"
#include "Harness/WorkerHold.h"
#include "Secrets/KeychainQueue.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>

#include <future>
#include <mutex>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = AuthSession::Status;
using Outcome = AuthSession::DeleteAccountOutcome;

class AuthSessionTest : public AccountTest {
protected:
    // Alice signed in, then the keychain's copy of her user aged ("Старое имя") and the
    // app relaunched: a new client, no cache user yet.
    void relaunchWithAStaleUser()
    {
        // A failed ASSERT returns from this helper alone, not from the test, so callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        User stale = *session->user();
        stale.firstName = QStringLiteral("Старое имя");
        tokens.saveUserJSON(stale.storedJSON());

        makeClient(server->baseURL());
        // The cache object outlives makeClient and would still know the user, so a relaunch has to
        // clear it by hand.
        cache->setUser(std::nullopt);
    }
};

// Every log message while it lives.
class LogCapture {
public:
    // Qt takes a plain function as message handler, so the instance is reached through a static
    // pointer and one capture can live at a time. The pointer is set before the handler goes in
    // and cleared after the former handler is back, so that a message finds an instance while this
    // handler is installed.
    LogCapture() { s_instance = this, s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(s_previous), s_instance = nullptr; }
    QStringList messages() const
    {
        std::lock_guard guard(m_lock);
        return m_messages;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Messages may come from worker threads as well as from the test's own, hence the lock on
        // both writing and reading.
        std::lock_guard guard(s_instance->m_lock);
        s_instance->m_messages << QString::fromUtf8(context.category ? context.category : "") + u' ' + message;
    }
    static inline LogCapture* s_instance = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    mutable std::mutex m_lock;
    QStringList m_messages;
};

// MARK: - Sign-in

TEST_F(AuthSessionTest, LoginWithTheRightPasswordSignsInAndKeepsTheTokensAndTheUser)
{
    int willChange = 0;
    QObject::connect(session.get(), &AuthSession::endingSignIn, [&] { ++willChange; });
    std::vector<Status> statuses;
    // Subscribing delivers the current value at once, which is why the expected list begins with
    // "unknown" before any login.
    session->subscribeStatus(nullptr, [&](Status s) { statuses.push_back(s); });

    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));

    EXPECT_EQ(session->status(), Status::authenticated);
    ASSERT_TRUE(session->user());
    EXPECT_EQ(session->user()->id, QStringLiteral("u1"));
    EXPECT_EQ(session->user()->firstName, QStringLiteral("Алиса"));
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->error());
    EXPECT_FALSE(session->endNotice());
    // Nobody was signed in: no sign-in ends.
    EXPECT_EQ(willChange, 0);
    EXPECT_EQ(statuses, (std::vector<Status>{Status::unknown, Status::authenticated}));
    EXPECT_TRUE(tokens.accessToken());
    EXPECT_TRUE(tokens.refreshToken());
    ASSERT_TRUE(tokens.cachedUserJSON());
    // The user is compared after a round trip through the stored text, so a field lost in storing
    // or reading would show.
    EXPECT_EQ(User::fromStoredJSON(*tokens.cachedUserJSON()), session->user());
    EXPECT_EQ(cache->currentUser(), QStringLiteral("u1"));

    // The request went without a bearer; the next one carries the new token.
    const QJsonArray logins = server->requests(QStringLiteral("/api/auth/login"));
    ASSERT_EQ(logins.size(), 1);
    EXPECT_FALSE(logins[0].toObject()[QStringLiteral("headers")].toObject().contains(QStringLiteral("authorization")));
    const JSONValue me = runTask(client->get(QStringLiteral("/users/me")));
    EXPECT_EQ(me[u"id"].stringValue(), QStringLiteral("u1"));
}

// One way for a login to fail. "forced" replaces the server's own answer when set. In the table a
// failure leaves either an error text or an end notice, and the ban is the case that leaves a
// notice.
struct LoginFailure {
    const char* name;
    std::optional<TestServer::Answer> forced;
    bool serverDown;
    const char* login;
    std::optional<QString> error;
    std::optional<SessionEnd> notice;
};

TEST_F(AuthSessionTest, FailedLoginsLeaveTheirTextOrNotice)
{
    const std::vector<LoginFailure> cases{
        {"wrong password", std::nullopt, false, "alice", QStringLiteral("Неверный логин или пароль"), std::nullopt},
        {"server down", std::nullopt, true, "alice", networkText, std::nullopt},
        {"server's own refusal", answer(429, R"({"message": "Слишком много попыток"})"), false, "alice",
         QStringLiteral("Слишком много попыток"), std::nullopt},
        {"refusal without a message", answer(500, "<html></html>"), false, "alice", networkText, std::nullopt},
        {"answer without tokens", answer(200, R"({"user": {"id": "u1"}})"), false, "alice", networkText, std::nullopt},
        {"answer without a user", answer(200, R"({"accessToken": "a", "refreshToken": "r"})"), false, "alice",
         networkText, std::nullopt},
        {"banned account", std::nullopt, false, "boris", std::nullopt, SessionEnd::banned},
    };
    for (const LoginFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a reset server and a new session, so no forced answer, error or
        // notice of the case before is left over.
        server->reset();
        makeClient(c.serverDown ? unreachableBase() : server->baseURL());
        if (c.forced)
            server->force(QStringLiteral("/api/auth/login"), *c.forced);
        // The banned account uses its right password, so its refusal comes from the ban and not
        // from the password.
        const QString password = QString::fromLatin1(c.login) == u"boris" ? QStringLiteral("boris-password")
                                                                           : QStringLiteral("wrong-password");
        const bool signedIn = runTask(session->login(QString::fromLatin1(c.login), password));
        EXPECT_FALSE(signedIn);
        EXPECT_EQ(session->error(), c.error);
        EXPECT_EQ(session->endNotice(), c.notice);
        EXPECT_FALSE(session->loading());
        EXPECT_NE(session->status(), Status::authenticated);
        EXPECT_FALSE(session->user());
        EXPECT_FALSE(tokens.accessToken());
    }
}

TEST_F(AuthSessionTest, ASuccessfulLoginClearsTheEndNotice)
{
    // The refused login of a banned account leaves a notice behind; the next login that succeeds
    // has to remove it, or the new user would see someone else's ban.
    ASSERT_FALSE(signIn(QStringLiteral("boris"), QStringLiteral("boris-password")));
    ASSERT_EQ(session->endNotice(), SessionEnd::banned);
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    EXPECT_FALSE(session->endNotice());
}

TEST_F(AuthSessionTest, ThePasswordReachesNoLogStoreCacheOrErrorText)
{
    const QString secret = QStringLiteral("alice-password");
    LogCapture logs;
    // Turns on all messages of the app's own categories, so the quiet ones are searched too. The
    // empty rules further down restore the default.
    QLoggingCategory::setFilterRules(QStringLiteral("ru.soluvan.qelt.*=true"));

    // Three kinds of attempt are covered: refused by the server, successful, and failed in the
    // transport. The wrong password holds a word of its own in Cyrillic, so either password can be
    // told apart in what was written.
    EXPECT_FALSE(runTask(session->login(QStringLiteral("alice"), QStringLiteral("wrong-Секрет-42"))));
    ASSERT_TRUE(signIn(QStringLiteral("alice"), secret));
    runTask(client->get(QStringLiteral("/users/me"), {}, true));
    makeClient(unreachableBase());
    EXPECT_FALSE(runTask(session->login(QStringLiteral("alice"), secret)));
    QLoggingCategory::setFilterRules(QString());

    for (const QString& item : {TokenStore::Key::access, TokenStore::Key::refresh, TokenStore::Key::user}) {
        // Reads the keychain items directly, past the token store, to see what is really stored.
        const std::optional<QString> stored = keychain.read(item);
        EXPECT_FALSE(stored && (stored->contains(secret) || stored->contains(u"Секрет"))) << item.toStdString();
    }
    EXPECT_TRUE(cacheFilesHolding(secret.toUtf8()).isEmpty());
    EXPECT_FALSE(session->error().value_or(QString()).contains(secret));
    for (const QString& line : logs.messages()) {
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
        EXPECT_FALSE(line.contains(u"Секрет")) << line.toStdString();
    }
}

TEST_F(AuthSessionTest, AnOvertakenLoginLeavesTheNewerAttemptAlone)
{
    // The forced 401 is held back for 400 ms and goes to the first login; the second one on the
    // same path gets the server's own answer. Waiting until the first request has arrived makes
    // sure of that order. When the late refusal comes in, it must not put its text or its failed
    // state on the session of "vera".
    server->force(QStringLiteral("/api/auth/login"), answer(401, R"({"message": "старая попытка"})", {}, 400));
    auto first = session->login(QStringLiteral("alice"), QStringLiteral("x"));
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/auth/login")) == 1; }));
    EXPECT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    EXPECT_FALSE(runTask(std::move(first)));
    EXPECT_EQ(session->status(), Status::authenticated);
    EXPECT_EQ(session->user()->id, QStringLiteral("u3"));
    EXPECT_FALSE(session->error());
    EXPECT_FALSE(session->loading());
}

// MARK: - Restore at launch

TEST_F(AuthSessionTest, LaunchWithStoredTokensAndUserSignsInAtOnceAndTakesTheServersCopy)
{
    ASSERT_NO_FATAL_FAILURE(relaunchWithAStaleUser());
    std::vector<std::optional<QString>> names;
    session->subscribeUser(nullptr, [&](const std::optional<User>& u) {
        names.push_back(u ? std::optional<QString>(u->firstName) : std::nullopt);
    });
    runTask(session->bootstrap());

    EXPECT_EQ(session->status(), Status::authenticated);
    EXPECT_EQ(session->user()->firstName, QStringLiteral("Алиса"));
    // Three values in order: nobody at the subscription, the stored user with the old name, then
    // the server's copy. The middle one shows that the sign-in did not wait for the network.
    EXPECT_EQ(names, (std::vector<std::optional<QString>>{std::nullopt, QStringLiteral("Старое имя"),
                                                          QStringLiteral("Алиса")}));
    EXPECT_EQ(cache->currentUser(), QStringLiteral("u1"));
    EXPECT_EQ(User::fromStoredJSON(*tokens.cachedUserJSON())->firstName, QStringLiteral("Алиса"));
}

// The screens read the disk cache from memory only, so a restored sign-in is
// published once the cache has loaded the user's files, and not before.
TEST_F(AuthSessionTest, ARestoredSignInIsPublishedOnceTheCacheHoldsTheUsersFiles)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    const QString key = QStringLiteral("/remembered");
    // Drained at once, so the entry is a file on the disk before the cache is built anew over the
    // same folder.
    cache->write(key, JSONValue(7), cache->scope());
    cache->drain();
    const std::pair<const char*, QString> cases[] = {
        {"the stored user", session->user()->storedJSON()},
        {"the server's user, the stored one unreadable", QStringLiteral("not a user")},
    };
    for (const auto& [name, storedUser] : cases) {
        SCOPED_TRACE(name);
        tokens.saveUserJSON(storedUser);
        // Relaunched over the same folder; the new cache's queue is held until the
        // restore has told it the user, so its files cannot be in memory before then.
        session.reset();
        client.reset();
        cache = std::make_unique<JSONDiskCache>(cacheRoot());
        makeClient(server->baseURL());
        // The public write gives the cache's queue something to do, and the hook stops it there.
        // After waitUntilHeld nothing else of this cache can be loaded until the release.
        WorkerHold hold;
        cache->setDiskHookForTesting(hold.hook());
        cache->writePublic(QStringLiteral("/hold"), JSONValue(0));
        hold.waitUntilHeld();
        // The restore runs in the event loop of runTask, so a timer with no interval looks in
        // between its steps. Once the cache knows the user it lets the queue go on; without that
        // the restore would wait for files that cannot load.
        QTimer release;
        QObject::connect(&release, &QTimer::timeout, [&] {
            if (cache->currentUser()) {
                release.stop();
                hold.release();
            }
        });
        release.start(0);
        std::optional<JSONValue> seenWhenPublished;
        session->subscribeStatus(nullptr, [&](Status status) {
            // Read inside the callback, at the moment of publishing. A read after runTask would
            // also succeed if the files had come in later.
            if (status == Status::authenticated)
                seenWhenPublished = cache->read(key);
        });
        runTask(session->bootstrap());
        // The hook belongs to the hold, which ends with this round, while the cache lives on, so
        // it is taken out first.
        cache->setDiskHookForTesting({});

        EXPECT_EQ(session->status(), Status::authenticated);
        EXPECT_EQ(seenWhenPublished, JSONValue(7));
    }
}

// The restore reads the keychain once, off the GUI thread; the requests that follow
// use the token it read instead of reading the keychain again.
TEST_F(AuthSessionTest, TheRequestsOfARestoreUseTheTokenItRead)
{
    ASSERT_NO_FATAL_FAILURE(relaunchWithAStaleUser());
    auto restoring = session->bootstrap();
    // Right after the restore's read, the keychain locks: a second read would fail.
    KeychainQueue::start([this] { keychain.setLocked(true, true); }).get();
    runTask(std::move(restoring));
    keychain.setLocked(false, false);

    EXPECT_EQ(session->status(), Status::authenticated);
    EXPECT_EQ(session->user()->firstName, QStringLiteral("Алиса"));
}

// A read begun before the restore is the one it goes on with: the keychain, locked
// right after that read, is not read again.
TEST_F(AuthSessionTest, ARestoreTakesOverTheReadBegunBeforeIt)
{
    ASSERT_NO_FATAL_FAILURE(relaunchWithAStaleUser());
    session->beginRestore();
    KeychainQueue::start([this] { keychain.setLocked(true, true); }).get();
    runTask(session->bootstrap());
    keychain.setLocked(false, false);

    ASSERT_EQ(session->status(), Status::authenticated);
    EXPECT_EQ(session->user()->firstName, QStringLiteral("Алиса"));
    // No waits were noted, so the restore did not fail and try again; it got through on the read
    // begun earlier.
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(AuthSessionTest, LaunchCases)
{
    struct Case {
        const char* name;
        bool storeTokens;
        bool storeUser;
        bool expireEverything;
        bool serverDown;
        Status status;
        std::optional<QString> user;
        std::optional<SessionEnd> notice;
    };
    const std::vector<Case> cases{
        {"nothing stored", false, false, false, false, Status::unauthenticated, std::nullopt, std::nullopt},
        {"tokens only: the server names the user", true, false, false, false, Status::authenticated,
         QStringLiteral("u1"), std::nullopt},
        {"tokens only, server down: retried, then signed out", true, false, false, true, Status::unauthenticated,
         std::nullopt, std::nullopt},
        {"tokens and user, server down: signed in offline", true, true, false, true, Status::authenticated,
         QStringLiteral("u1"), std::nullopt},
        {"tokens the server no longer takes", true, true, true, false, Status::unauthenticated, std::nullopt,
         SessionEnd::expired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->reset();
        makeClient(server->baseURL());
        tokens.clear();
        cache->setUser(std::nullopt);
        sleeps.clear();
        if (c.storeTokens) {
            // The tokens come straight from the server without a login, so no user is stored
            // beside them unless the case asks for one.
            const auto pair = server->issueTokens(QStringLiteral("u1"));
            tokens.save(pair.first, pair.second);
            if (c.expireEverything) {
                // Both steps are needed: with the access token expired but the refresh token still
                // valid, the client could get a new pair and the sign-in would go on.
                server->expireTokensOf(QStringLiteral("u1"));
                server->control("POST", QStringLiteral("/__test/revoke-refresh"),
                                QJsonObject{{QStringLiteral("token"), pair.second}});
            }
        }
        if (c.storeUser)
            tokens.saveUserJSON(QStringLiteral(R"({"id": "u1", "login": "alice", "firstName": "Алиса"})"));
        // The session is made after the keychain has been filled, as at a real launch. Its status
        // stays "unknown" until bootstrap has run.
        makeClient(c.serverDown ? unreachableBase() : server->baseURL());

        EXPECT_EQ(session->status(), Status::unknown);
        runTask(session->bootstrap());
        EXPECT_EQ(session->status(), c.status);
        EXPECT_EQ(session->user() ? std::optional<QString>(session->user()->id) : std::nullopt, c.user);
        EXPECT_EQ(session->endNotice(), c.notice);
        if (c.serverDown && !c.storeUser) {
            // With no stored user there is nobody to show, so the restore asks again after 1 and
            // then 2 seconds before it gives up. With a stored user it signs in offline instead.
            EXPECT_EQ(sleeps, (std::vector<double>{1, 2}));
        }
        if (c.notice) {
            EXPECT_FALSE(tokens.accessToken());
        }
    }
}

TEST_F(AuthSessionTest, ASecondBootstrapWhileOneRunsReturnsAtOnce)
{
    const auto pair = server->issueTokens(QStringLiteral("u1"));
    tokens.save(pair.first, pair.second);
    makeClient(server->baseURL());
    // The 300 ms keep the first restore waiting for the user while the second call comes and goes.
    // The status is still "unknown" after the second, and the single request shows that it started
    // nothing of its own.
    server->force(QStringLiteral("/api/users/me"), answer(200, R"({"id": "u1", "login": "alice"})", {}, 300));
    auto first = session->bootstrap();
    runTask(session->bootstrap());
    EXPECT_EQ(session->status(), Status::unknown);
    runTask(std::move(first));
    EXPECT_EQ(session->status(), Status::authenticated);
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me")), 1);
}

// MARK: - Sign-out

TEST_F(AuthSessionTest, ASignOutsStepsKeepTheTokensUntilAskedThenClearEverythingAndTellTheServer)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    // Kept aside because the sign-out clears it; the end of the test offers it to the server to
    // see that it is refused.
    const QString refresh = *tokens.refreshToken();
    int told = 0;
    QObject::connect(session.get(), &AuthSession::endingSignIn, [&] { ++told; });

    // The sign-out has three steps, so that its caller can work in between: beginLogout leaves the
    // tokens in place, forgetTokens clears them and returns a mark for this sign-out, and
    // finishLogout publishes the signed-out state.
    const std::optional<AuthSession::Leaving> leaving = runTask(session->beginLogout());
    ASSERT_TRUE(leaving);
    // The caller's device unregistration runs here, with the tokens still stored.
    EXPECT_TRUE(leaving->tokensStored);
    EXPECT_TRUE(tokens.accessToken());
    EXPECT_EQ(session->status(), Status::authenticated);
    const std::optional<quint64> left = runTask(session->forgetTokens(*leaving));
    ASSERT_TRUE(left);
    EXPECT_FALSE(tokens.accessToken());
    // The caller's wipe runs here, while this holds.
    EXPECT_TRUE(session->signedOutSince(*left)());
    session->finishLogout(left);

    // A sign-out its caller runs tells it nothing back.
    EXPECT_EQ(told, 0);
    EXPECT_EQ(session->status(), Status::unauthenticated);
    EXPECT_FALSE(session->user());
    EXPECT_FALSE(session->loading());
    EXPECT_FALSE(session->error());
    EXPECT_FALSE(session->endNotice());
    EXPECT_FALSE(tokens.accessToken());
    EXPECT_FALSE(tokens.refreshToken());
    EXPECT_FALSE(tokens.cachedUserJSON());
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    // The check made from the mark turns false with the next sign-in, so a wipe that runs late can
    // see that the data now belongs to someone else.
    EXPECT_FALSE(session->signedOutSince(*left)()) << "a wipe would still be wanted after the next sign-in";

    // The server forgets the refresh token in the background.
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/auth/logout")) == 1; }));
    const QJsonArray logouts = server->requests(QStringLiteral("/api/auth/logout"));
    // The tokens are already gone when this request is sent, and it carries no bearer.
    EXPECT_FALSE(logouts[0].toObject()[QStringLiteral("headers")].toObject().contains(QStringLiteral("authorization")));
    const APIResponse refused = runTask(client->transport().send(
        APIRequest(HTTPMethod::Post, QStringLiteral("/auth/refresh"), {},
                   APIRequest::Body::json(JSONValue::object({{QStringLiteral("refreshToken"), refresh}})), false)));
    EXPECT_EQ(refused.status(), 401);
}

TEST_F(AuthSessionTest, WithoutStoredTokensASignOutHasNothingToUnregister)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    runTask(session->logout());
    // The server's copy of the sign-out goes in the background; the test ends only after it.
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/auth/logout")) == 1; }));

    // Already signed out, so beginLogout reports that no tokens are stored. The remaining steps
    // still run and leave the session signed out.
    const std::optional<AuthSession::Leaving> leaving = runTask(session->beginLogout());
    ASSERT_TRUE(leaving);
    EXPECT_FALSE(leaving->tokensStored);
    session->finishLogout(runTask(session->forgetTokens(*leaving)));
    EXPECT_EQ(session->status(), Status::unauthenticated);
}

TEST_F(AuthSessionTest, AfterSignOutNothingOfTheOldAccountIsReadable)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    runTask(client->get(QStringLiteral("/users/me"), {}, true));
    ASSERT_TRUE(client->remembered(QStringLiteral("/users/me")));
    // Shows that the text can be found while the account is signed in; otherwise the empty result
    // after the sign-out would mean little.
    ASSERT_FALSE(cacheFilesHolding("Иванова").isEmpty());

    // An answer of the old sign-in that arrives after the sign-out.
    server->force(QStringLiteral("/api/users/me"), answer(200, R"({"id": "u1", "firstName": "Поздно"})", {}, 300));
    auto late = client->get(QStringLiteral("/users/me"), {}, true);
    // The count is 2 because the first read of the same path was recorded too. The late request is
    // now at the server, and its answer comes after the sign-out.
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/users/me")) == 2; }));

    runTask(session->logout());
    EXPECT_NE(failureOf(std::move(late)), nullptr);
    // With nobody signed in, a user handed over late is ignored and is not stored either.
    session->setUser(User::fromJSON(JSONValue::object({{QStringLiteral("id"), QStringLiteral("u1")}})));

    EXPECT_FALSE(session->user());
    EXPECT_FALSE(tokens.accessToken());
    EXPECT_FALSE(tokens.cachedUserJSON());
    EXPECT_FALSE(cache->currentUser());
    EXPECT_FALSE(client->remembered(QStringLiteral("/users/me")));
    EXPECT_TRUE(cacheFilesHolding("Иванова").isEmpty());
    EXPECT_TRUE(cacheFilesHolding("Поздно").isEmpty());

    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    EXPECT_FALSE(client->remembered(QStringLiteral("/users/me")));
    // Setting the old user on the cache by hand brings nothing back: the entry was deleted, not
    // merely hidden by the change of user.
    cache->setUser(QStringLiteral("u1"));
    EXPECT_FALSE(client->remembered(QStringLiteral("/users/me")));
}

TEST_F(AuthSessionTest, ASecondLogoutWhileOneRunsReturnsAtOnce)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    auto first = session->beginLogout();
    // While one sign-out is between its steps, another beginLogout gives nothing and a full
    // logout() does nothing, so the tokens stay for the first caller's unregistration. After
    // finishLogout a sign-out can be started again.
    EXPECT_FALSE(runTask(session->beginLogout()));
    const std::optional<AuthSession::Leaving> leaving = runTask(std::move(first));
    ASSERT_TRUE(leaving);
    runTask(session->logout());
    EXPECT_TRUE(tokens.accessToken()) << "the second sign-out cleared the tokens";
    session->finishLogout(runTask(session->forgetTokens(*leaving)));
    EXPECT_EQ(session->status(), Status::unauthenticated);
    // Ended: the next one runs.
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    runTask(session->logout());
    EXPECT_EQ(session->status(), Status::unauthenticated);
}

// The tokens of a sign-in are stored off the GUI thread; a sign-out while they are
// being stored wins over the sign-in that started first.
TEST_F(AuthSessionTest, ASignOutWhileTheTokensAreStoredWins)
{
    // The keychain answers nothing until the gate opens.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // Occupies the keychain queue, so the write of the new tokens has to line up behind it.
    auto hold = KeychainQueue::start([opened] { opened.wait(); });
    const quint64 before = tokens.identityRevision();
    auto signingIn = session->login(QStringLiteral("alice"), QStringLiteral("alice-password"));
    // The revision rises as soon as the session hands over the tokens, before the keychain has
    // them, so it marks the moment to sign out. The result is asserted after the gate has opened,
    // so that a failure does not leave the test with both tasks still held.
    const bool storing = waitUntil([&] { return tokens.identityRevision() == before + 1; });
    auto signingOut = session->logout();
    gate.set_value();
    hold.get();
    ASSERT_TRUE(storing);
    EXPECT_FALSE(runTask(std::move(signingIn)));
    runTask(std::move(signingOut));
    EXPECT_EQ(session->status(), Status::unauthenticated);
    EXPECT_FALSE(session->user());
    EXPECT_FALSE(tokens.accessToken());
    EXPECT_FALSE(tokens.refreshToken());
}

TEST_F(AuthSessionTest, ASignInDuringUnregistrationKeepsTheNewSession)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    const std::optional<AuthSession::Leaving> leaving = runTask(session->beginLogout());
    ASSERT_TRUE(leaving);
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    // The sign-out belongs to alice's session, and vera has signed in since. forgetTokens notices
    // the change, clears nothing and returns no mark; finishLogout is still called, with that
    // empty result, and leaves the new session as it is.
    const std::optional<quint64> left = runTask(session->forgetTokens(*leaving));
    EXPECT_FALSE(left);
    session->finishLogout(left);
    EXPECT_EQ(session->status(), Status::authenticated);
    EXPECT_EQ(session->user()->id, QStringLiteral("u3"));
    EXPECT_TRUE(tokens.accessToken());
}

// MARK: - Sessions the server ends

TEST_F(AuthSessionTest, BanDeletionAndExpiryAnswersEndTheSessionWithTheirNotice)
{
    struct Case {
        const char* name;
        std::optional<TestServer::Answer> forced;
        SessionEnd notice;
    };
    const std::vector<Case> cases{
        {"ban", answer(403, banBody), SessionEnd::banned},
        {"deletion", answer(401, deletedBody), SessionEnd::deleted},
        {"expiry", std::nullopt, SessionEnd::expired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->reset();
        makeClient(server->baseURL());
        ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        int willChange = 0;
        bool toldWithTokens = false;
        // The callback notes whether the tokens are still there when the signal comes, since
        // listeners may need them for a last request. It refers to variables of this round and is
        // disconnected before they go.
        const QMetaObject::Connection telling = QObject::connect(session.get(), &AuthSession::endingSignIn, [&] {
            ++willChange;
            toldWithTokens = tokens.accessToken().has_value();
        });
        if (c.forced) {
            server->force(QStringLiteral("/api/users/me"), *c.forced);
        } else {
            server->expireTokensOf(QStringLiteral("u1"));
            server->control("POST", QStringLiteral("/__test/revoke-refresh"),
                            QJsonObject{{QStringLiteral("token"), *tokens.refreshToken()}});
        }
        // An ordinary request is enough to end the session. By the time its failure is handed
        // back, the notice is set and the tokens, the user and the cache's user are gone.
        EXPECT_NE(failureOf(client->get(QStringLiteral("/users/me"))), nullptr);

        EXPECT_EQ(session->endNotice(), c.notice);
        EXPECT_EQ(session->status(), Status::unauthenticated);
        EXPECT_FALSE(session->user());
        EXPECT_FALSE(tokens.accessToken());
        EXPECT_FALSE(tokens.cachedUserJSON());
        EXPECT_FALSE(cache->currentUser());
        EXPECT_EQ(willChange, 1);
        EXPECT_TRUE(toldWithTokens) << "the account was told its end after its tokens had gone";
        session->dismissEndNotice();
        EXPECT_FALSE(session->endNotice());
        QObject::disconnect(telling);
    }
}

TEST_F(AuthSessionTest, TheNoticesReadInTheUsersWords)
{
    EXPECT_EQ(LegalTexts::accountDeleted, QStringLiteral("Аккаунт удалён"));
    EXPECT_EQ(LegalTexts::bannedTitle, QStringLiteral("Аккаунт заблокирован"));
    EXPECT_EQ(LegalTexts::bannedText,
              QStringLiteral("Аккаунт заблокирован за нарушение правил. Если вы считаете, что это ошибка, напишите в "
                             "поддержку."));
}

// MARK: - Account deletion

TEST_F(AuthSessionTest, DeletionOutcomes)
{
    struct Case {
        const char* name;
        std::optional<TestServer::Answer> forced;
        bool serverDown;
        Outcome outcome;
        bool signedOut;
    };
    // Two answers count as deleted: success, and a 401 saying the account is gone. The statuses
    // 404 and 405 mean that the server does not offer deletion. Other failures carry the server's
    // message, or the network text if there is none, and in all of these the sign-in stays. The
    // forced answers are bound to DELETE because reading the user goes to the same path.
    const std::vector<Case> cases{
        {"deleted", std::nullopt, false, Outcome::deleted(), true},
        {"server says the account is gone", answer(401, deletedBody, QStringLiteral("DELETE")), false,
         Outcome::deleted(), true},
        {"not found", answer(404, R"({"message": "Not found"})", QStringLiteral("DELETE")), false,
         Outcome::notSupported(), false},
        {"method not allowed", answer(405, {}, QStringLiteral("DELETE")), false, Outcome::notSupported(), false},
        {"refused with a message", answer(409, R"({"message": "Сначала передайте права"})", QStringLiteral("DELETE")),
         false, Outcome::failed(QStringLiteral("Сначала передайте права")), false},
        {"server error without a message", answer(500, {}, QStringLiteral("DELETE")), false,
         Outcome::failed(networkText), false},
        {"server down", std::nullopt, true, Outcome::failed(networkText), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->reset();
        makeClient(server->baseURL());
        ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
        // The sign-in needs the real server, so the address is switched afterwards. The new
        // session then restores alice offline from the keychain.
        if (c.serverDown) {
            makeClient(unreachableBase());
            runTask(session->bootstrap());
        }
        // Puts the user's data into a cache file, so that its absence after a deletion means
        // something.
        if (!c.serverDown)
            runTask(client->get(QStringLiteral("/users/me"), {}, true));
        int told = 0;
        // Adds 1 when the tokens are still stored and 100 when they are gone, so the single
        // expected value 1 stands for both "told once" and "told in time".
        const QMetaObject::Connection telling =
            QObject::connect(session.get(), &AuthSession::endingSignIn, [&] { told += tokens.accessToken() ? 1 : 100; });
        if (c.forced)
            server->force(QStringLiteral("/api/users/me"), *c.forced);

        const Outcome outcome = runTask(session->deleteAccount());

        EXPECT_EQ(outcome, c.outcome);
        if (c.signedOut) {
            EXPECT_EQ(session->status(), Status::unauthenticated);
            EXPECT_EQ(session->endNotice(), SessionEnd::deleted);
            EXPECT_FALSE(tokens.accessToken());
            EXPECT_FALSE(session->user());
            EXPECT_TRUE(cacheFilesHolding("Иванова").isEmpty());
        } else {
            EXPECT_EQ(session->status(), Status::authenticated);
            EXPECT_FALSE(session->endNotice());
            EXPECT_TRUE(tokens.accessToken());
        }
        // A deleted account is told its end while its tokens are still stored.
        EXPECT_EQ(told, c.signedOut ? 1 : 0);
        QObject::disconnect(telling);
    }
}

TEST_F(AuthSessionTest, ADeletionAnswerForAnEarlierSessionIsNotSuccess)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    server->force(QStringLiteral("/api/users/me"), answer(200, R"({"ok": true})", QStringLiteral("DELETE"), 300));
    auto deletion = session->deleteAccount();
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/users/me"), QStringLiteral("DELETE")) == 1; }));
    // The deletion was sent for alice, but its success arrives while vera is signed in. It is
    // reported as a failure and must not end her session or leave a notice on it.
    ASSERT_TRUE(signIn(QStringLiteral("vera"), QStringLiteral("vera-password")));
    EXPECT_EQ(runTask(std::move(deletion)), Outcome::failed(networkText));
    EXPECT_EQ(session->status(), Status::authenticated);
    EXPECT_EQ(session->user()->id, QStringLiteral("u3"));
    EXPECT_FALSE(session->endNotice());
}

// The server tells another request of the sign-in that the account is gone while the deletion's
// own answer is still on its way: that request ends the sign-in, and the deletion's answer, late
// for it, still tells the user the account was deleted, with its copy here gone.
TEST_F(AuthSessionTest, ADeletionOvertakenByTheServersNoticeOfItIsStillADeletion)
{
    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    runTask(client->get(QStringLiteral("/users/me"), {}, true));
    int told = 0;
    const QMetaObject::Connection telling =
        QObject::connect(session.get(), &AuthSession::endingSignIn, [&] { ++told; });
    // Two answers wait on one path and are told apart by method: the deletion gets its success
    // after a second, while the read is refused at once.
    server->force(QStringLiteral("/api/users/me"), answer(200, R"({"ok": true})", QStringLiteral("DELETE"), 1000));
    server->force(QStringLiteral("/api/users/me"), answer(401, deletedBody, QStringLiteral("GET")));
    const quint64 before = tokens.identityRevision();
    auto deletion = session->deleteAccount();
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/users/me"), QStringLiteral("DELETE")) == 1; }));
    // The keychain holds the end of the sign-in until the deletion's answer is in.
    std::promise<void> gate;
    // Holds back the clearing of the tokens, so that the deletion's answer comes in while the
    // other request is still in the middle of ending the sign-in.
    auto hold = KeychainQueue::start([opened = gate.get_future().share()] { opened.wait(); });
    auto refused = client->get(QStringLiteral("/users/me"));
    const bool ending = waitUntil([&] { return told == 1; });
    // Either the deletion gave up, or it ends the sign-in itself behind the held keychain.
    const bool answered =
        waitUntil([&] { return deletion.isReady() || tokens.identityRevision() == before + 2; });
    gate.set_value();
    hold.get();
    ASSERT_TRUE(ending);
    ASSERT_TRUE(answered);
    EXPECT_NE(failureOf(std::move(refused)), nullptr);
    EXPECT_EQ(runTask(std::move(deletion)), Outcome::deleted());
    EXPECT_EQ(session->status(), Status::unauthenticated);
    EXPECT_EQ(session->endNotice(), SessionEnd::deleted);
    EXPECT_FALSE(tokens.accessToken());
    EXPECT_TRUE(cacheFilesHolding("Иванова").isEmpty());
    // Two parts of the app saw the account end, but listeners are told once.
    EXPECT_EQ(told, 1);
    QObject::disconnect(telling);
}

// MARK: - The user

TEST_F(AuthSessionTest, SetUserIgnoresTheSystemAccountAndSignedOutSessions)
{
    // Handed over while nobody is signed in, so it is neither shown nor stored. The same value is
    // used again at the end, where it does take effect.
    const User other = User::fromJSON(JSONValue::object({{QStringLiteral("id"), QStringLiteral("u9")}}));
    session->setUser(other);
    EXPECT_FALSE(session->user());
    EXPECT_FALSE(tokens.cachedUserJSON());

    ASSERT_TRUE(signIn(QStringLiteral("alice"), QStringLiteral("alice-password")));
    int willChange = 0;
    QObject::connect(session.get(), &AuthSession::endingSignIn, [&] { ++willChange; });
    int published = 0;
    QObject::connect(session.get(), &AuthSession::userChanged, [&] { ++published; });

    // The system account must not replace the signed-in user: nothing changes and nothing is
    // published.
    session->setUser(User::fromJSON(JSONValue::object({{QStringLiteral("id"), User::systemAccountId}})));
    EXPECT_EQ(session->user()->id, QStringLiteral("u1"));
    EXPECT_EQ(published, 0);

    User renamed = *session->user();
    session->setUser(renamed); // an equal value is published too
    renamed.bio = QStringLiteral("О себе");
    session->setUser(renamed);
    // Changes to the same id are no change of sign-in, so endingSignIn stays silent while both
    // calls publish the user and the last one is stored.
    EXPECT_EQ(willChange, 0);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(User::fromStoredJSON(*tokens.cachedUserJSON())->bio, QStringLiteral("О себе"));

    // Another id while signed in means another account: the end of the former sign-in is told
    // once, and the disk cache moves to the new user.
    session->setUser(other);
    EXPECT_EQ(willChange, 1);
    EXPECT_EQ(session->user()->id, QStringLiteral("u9"));
    EXPECT_EQ(cache->currentUser(), QStringLiteral("u9"));
}

} // namespace
