/*
 * Drives the client's token broker against a local test server, an in-memory keychain and the
 * token store they share, checking how it renews, retires and adopts a sign-in. Two counters guard
 * each step: the store's identity revision, which saving or clearing tokens moves but a refresh
 * does not, and the broker's session generation, which moves on adoption. Tests read the revision
 * right after signing in and pass it back, so a call made for an earlier identity can be told from
 * a current one. Ends reach the tests through a recording handler, installed before the end it has
 * to see.
 */
#include "ClientFixture.h"

#include "Api/TokenBroker.h"
#include "Secrets/KeychainQueue.h"
#include "Support/Error.h"

#include <future>

using namespace qelt;
using namespace qelt::test;

namespace {

class TokenBrokerTest : public ClientTest {
protected:
    TokenBroker& broker() { return client->broker(); }
    void recordEnds()
    {
        // The handler asks still() at the moment it runs, so each end leaves its reason together
        // with whether the ended sign-in was yet to be replaced.
        broker().setOnSessionEnded([this](SessionEnd reason, TokenBroker::StillCurrent still) -> QCoro::Task<void> {
            ends.push_back(reason);
            stillCurrentAtEnd.push_back(still());
            co_return;
        });
    }
    // A delay keeps the answer back, which leaves time to act on the broker while the exchange is
    // in flight.
    void forceRefresh(int status, QByteArray body, int delayMs = 0)
    {
        server->force(QStringLiteral("/api/auth/refresh"), answer(status, std::move(body), delayMs));
    }
    std::vector<SessionEnd> ends;
    std::vector<bool> stillCurrentAtEnd;
};

} // namespace

TEST_F(TokenBrokerTest, ConcurrentRefreshesMakeOneExchangeAndShareTheAnswer)
{
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    const quint64 revision = tokens.identityRevision();
    // The tasks start as they are created, so all ten calls name the same old token and are
    // pending together before any is awaited.
    std::vector<QCoro::Task<Settled<bool>>> calls;
    for (int i = 0; i < 10; ++i)
        calls.push_back(settle(broker().refresh(access, revision)));
    const auto results = runTask(settleAll(std::move(calls)));
    for (const auto& result : results)
        EXPECT_EQ(result.value, std::optional<bool>(true));
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/refresh")), 1);
    const auto renewed = broker().currentAccess();
    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, access);
    EXPECT_EQ(tokens.accessToken(), renewed);
    EXPECT_EQ(tokens.identityRevision(), revision); // a refresh is not a new identity
}

// The second refresh names a token the first has already replaced, so it succeeds on the strength
// of the newer one and the request count stays at 1. Ending the session over that old token is
// likewise ignored, though the revision still matches: the token named counts as well as the
// revision.
TEST_F(TokenBrokerTest, TokenAlreadyReplacedAnswersTrueWithoutExchangeAndIsNotEnded)
{
    recordEnds();
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    const quint64 revision = tokens.identityRevision();
    ASSERT_TRUE(runTask(broker().refresh(access, revision)));
    EXPECT_TRUE(runTask(broker().refresh(access, revision)));
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/refresh")), 1);
    runTask(broker().endSession(SessionEnd::expired, access, revision));
    EXPECT_TRUE(ends.empty());
    EXPECT_FALSE(broker().isEnded());
    EXPECT_TRUE(tokens.accessToken().has_value());
}

TEST_F(TokenBrokerTest, ResetDuringRefreshCancelsItAndStoresNothing)
{
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    // The three seconds let the reset below come before the answer, so "late-a" must never reach
    // the store.
    forceRefresh(200, R"({"accessToken": "late-a", "refreshToken": "late-r"})", 3000);
    auto pending = settle(broker().refresh(access, tokens.identityRevision()));
    broker().reset();
    const auto result = runTask(std::move(pending));
    // A cancelled refresh settles as false, not as an exception.
    EXPECT_EQ(result.value, std::optional<bool>(false));
    EXPECT_EQ(tokens.accessToken(), std::optional<QString>(access));
    EXPECT_EQ(broker().currentAccess(), std::optional<QString>(access)); // read again from the store
}

TEST_F(TokenBrokerTest, RefreshAnswerBodies)
{
    struct Case {
        const char* name;
        QByteArray body;
        bool refreshed;
        std::optional<QString> savedAccess; // when refreshed
    };
    // Numbers and booleans are taken as text, so 12345 is saved as "12345", while empty, null,
    // missing, array and object tokens refuse the whole pair.
    const std::vector<Case> cases{
        {"empty refresh token", R"({"accessToken": "a1", "refreshToken": ""})", false, {}},
        {"empty access token", R"({"accessToken": "", "refreshToken": "r1"})", false, {}},
        {"missing access token", R"({"refreshToken": "r1"})", false, {}},
        {"null refresh token", R"({"accessToken": "a1", "refreshToken": null})", false, {}},
        {"array access token", R"({"accessToken": ["a"], "refreshToken": "r1"})", false, {}},
        {"object refresh token", R"({"accessToken": "a1", "refreshToken": {}})", false, {}},
        {"not JSON", "access", false, {}},
        {"whole number access token", R"({"accessToken": 12345, "refreshToken": "r2"})", true, QStringLiteral("12345")},
        {"boolean refresh token", R"({"accessToken": "a3", "refreshToken": true})", true, QStringLiteral("a3")},
    };
    // One sign-in serves all rows: a 200 with an unusable body must leave the stored pair alone,
    // or the later rows would have no refresh token to send.
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    for (const Case& c : cases) {
        const auto before = tokens.accessToken();
        forceRefresh(200, c.body);
        // No old token is named, so the last row still makes its exchange although the row before
        // it has replaced the access token.
        EXPECT_EQ(runTask(broker().refresh(std::nullopt, tokens.identityRevision())), c.refreshed) << c.name;
        if (c.refreshed) {
            EXPECT_EQ(tokens.accessToken(), c.savedAccess) << c.name;
            EXPECT_EQ(broker().currentAccess(), c.savedAccess) << c.name;
        } else {
            EXPECT_EQ(tokens.accessToken(), before) << c.name;
        }
    }
}

TEST_F(TokenBrokerTest, RefusedRefreshEndsTheSessionWithTheClassifiedReason)
{
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        SessionEnd reason;
    };
    const std::vector<Case> cases{
        {"ban", 403, messageBody("Аккаунт заблокирован за нарушение правил"), SessionEnd::banned},
        {"deleted", 401, messageBody("Аккаунт удалён"), SessionEnd::deleted},
        {"unrecognised 401", 401, messageBody("Сессия истекла"), SessionEnd::expired},
        {"unrecognised 403", 403, "forbidden", SessionEnd::expired},
    };
    recordEnds();
    // Each end clears both tokens and moves the revision, so every row signs in again and reads
    // the revision afresh.
    for (const Case& c : cases) {
        ends.clear();
        signIn(QStringLiteral("u1"));
        const quint64 revision = tokens.identityRevision();
        forceRefresh(c.status, c.body);
        EXPECT_FALSE(runTask(broker().refresh(std::nullopt, revision))) << c.name;
        EXPECT_EQ(ends, std::vector<SessionEnd>{c.reason}) << c.name;
        EXPECT_EQ(stillCurrentAtEnd.back(), true) << c.name;
        EXPECT_FALSE(tokens.accessToken().has_value()) << c.name;
        EXPECT_FALSE(tokens.refreshToken().has_value()) << c.name;
        // Clearing the store counts as a change of identity: if revision 5 ends, the store stands
        // at 6, wasRetired(5) holds and access(6) throws as cancelled.
        EXPECT_EQ(tokens.identityRevision(), revision + 1) << c.name;
        EXPECT_TRUE(broker().wasRetired(revision)) << c.name;
        EXPECT_THROW(broker().access(revision + 1), CancellationError) << c.name;
    }
}

TEST_F(TokenBrokerTest, WasRetiredOnlyUntilTheIdentityMovesOrTheBrokerResets)
{
    recordEnds();
    signIn(QStringLiteral("u1"));
    const quint64 revision = tokens.identityRevision();
    runTask(broker().end(SessionEnd::banned, revision));
    EXPECT_TRUE(broker().wasRetired(revision));
    broker().reset();
    EXPECT_FALSE(broker().wasRetired(revision));
    EXPECT_TRUE(broker().isEnded()); // a reset does not leave the ended state

    signIn(QStringLiteral("u1"));
    runTask(broker().end(SessionEnd::banned, tokens.identityRevision()));
    // The end moved the revision by one, so one less than the present value is the identity that
    // ended; the save below moves it again and the retirement lapses.
    const quint64 ended = tokens.identityRevision() - 1;
    EXPECT_TRUE(broker().wasRetired(ended));
    tokens.save(QStringLiteral("a"), QStringLiteral("r"));
    EXPECT_FALSE(broker().wasRetired(ended));
}

TEST_F(TokenBrokerTest, EndTwiceRunsTheHandlerOnce)
{
    recordEnds();
    signIn(QStringLiteral("u1"));
    const quint64 revision = tokens.identityRevision();
    runTask(broker().end(SessionEnd::expired, revision));
    runTask(broker().end(SessionEnd::expired, revision));
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(TokenBrokerTest, EndForAnIdentityThatMovedDoesNothing)
{
    recordEnds();
    signIn(QStringLiteral("u1"));
    const quint64 revision = tokens.identityRevision();
    // Saving another pair moves the revision, which leaves the one read above out of date.
    tokens.save(QStringLiteral("a2"), QStringLiteral("r2"));
    runTask(broker().end(SessionEnd::banned, revision));
    EXPECT_TRUE(ends.empty());
    EXPECT_FALSE(broker().isEnded());
    EXPECT_EQ(tokens.accessToken(), std::optional<QString>(QStringLiteral("a2")));
}

TEST_F(TokenBrokerTest, AdoptAfterAnEndRestoresAccessWithTheNextGeneration)
{
    signIn(QStringLiteral("u1"));
    runTask(broker().end(SessionEnd::expired, tokens.identityRevision()));
    broker().reset();
    const quint64 generation = broker().sessionGeneration();
    // Even with true, which accepts any generation, there is no bearer, because the reset did not
    // lift the ended state.
    EXPECT_EQ(broker().bearer(generation, true), std::nullopt);

    const auto [access, refresh] = server->issueTokens(QStringLiteral("u1"));
    tokens.save(access, refresh);
    EXPECT_FALSE(broker().adopt(access, tokens.identityRevision() - 1)); // a revision the store has left
    EXPECT_EQ(broker().sessionGeneration(), generation);
    EXPECT_TRUE(broker().adopt(access, tokens.identityRevision()));
    EXPECT_EQ(broker().access(tokens.identityRevision()), access);
    // Only the successful adoption advances the generation: from 4 it goes to 5, so a strict
    // request for 5 gets the token and one for 4 gets nothing.
    EXPECT_EQ(broker().bearer(generation + 1, false), (TokenBroker::Bearer{generation + 1, access}));
    EXPECT_EQ(broker().bearer(generation, false), std::nullopt);
}

TEST_F(TokenBrokerTest, LockedKeychainFailsTheTokenReadAndCachesNothing)
{
    const auto [access, refresh] = signIn(QStringLiteral("u1"));
    // A second broker over the same store has no token in hand, so its first read must go to the
    // keychain.
    auto fresh = TokenBroker::make(tokens, client->transport());
    keychain.setLocked(true, true);
    try {
        fresh->currentAccess();
        ADD_FAILURE() << "no error";
    } catch (const APIError& e) {
        EXPECT_EQ(e, APIError::keychainLocked());
    }
    // The second read fails as well, and the one after unlocking succeeds, so neither a token nor
    // the failure was kept.
    EXPECT_THROW(fresh->access(tokens.identityRevision()), APIError);
    keychain.setLocked(false, false);
    EXPECT_EQ(fresh->currentAccess(), std::optional<QString>(access));
}

// An end awaits the store's deletes: a sign-in adopted meanwhile keeps its token, and
// the broker is not ended for it.
TEST_F(TokenBrokerTest, ASignInAdoptedWhileAnEndClearsTheStoreKeepsItsToken)
{
    recordEnds();
    signIn(QStringLiteral("u1"));
    const quint64 revision = tokens.identityRevision();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // This job occupies the keychain queue until the gate opens, so the end's deletes are still
    // waiting when the new sign-in is saved and adopted.
    auto hold = KeychainQueue::start([opened] { opened.wait(); });
    auto ending = broker().end(SessionEnd::expired, revision);
    const auto [access, refresh] = server->issueTokens(QStringLiteral("u1"));
    auto saving = tokens.saveAsync(access, refresh);
    // The revision is read after saveAsync has started, since adopt refuses one the store has
    // left.
    const bool adopted = broker().adopt(access, tokens.identityRevision());
    // The gate must open before anything below is awaited, or the test would wait for a job that
    // is itself waiting for the gate.
    gate.set_value();
    hold.get();
    runTask(std::move(saving));
    runTask(std::move(ending));
    EXPECT_TRUE(adopted);
    EXPECT_FALSE(broker().isEnded());
    EXPECT_EQ(broker().currentAccess(), std::optional<QString>(access));
    // The handler still runs for the old sign-in, but is told that it is no longer the current
    // one.
    EXPECT_EQ(stillCurrentAtEnd, std::vector<bool>{false});
    EXPECT_EQ(tokens.accessToken(), std::optional<QString>(access));
}

TEST_F(TokenBrokerTest, MissingRefreshTokenAnswersFalseAndEndsNothing)
{
    recordEnds();
    signIn(QStringLiteral("u1"));
    // Only the refresh token goes; with nothing to exchange, the refresh fails without a request
    // and the session is not taken as refused.
    keychain.remove(TokenStore::Key::refresh);
    EXPECT_FALSE(runTask(broker().refresh(std::nullopt, tokens.identityRevision())));
    EXPECT_EQ(requestCount(QStringLiteral("/api/auth/refresh")), 0);
    EXPECT_TRUE(ends.empty());
}
