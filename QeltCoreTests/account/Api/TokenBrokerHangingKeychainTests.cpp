#include "Api/HangingKeychainFixture.h"

#include "Api/OwnerSession.h"
#include "Api/TokenBroker.h"

using namespace qelt;
using namespace qelt::test;


// A token the broker does not hold is read as an awaited keychain job: with the
// keychain hanging, each read ends as a locked keychain after the time-out, and the
// main loop runs meanwhile.
TEST_F(HangingKeychainTest, TokenReadsOfTheBrokerNeverBlockTheMainLoop)
{
    TokenBroker& broker = client->broker();
    const quint64 revision = tokens.identityRevision();
    expectEachAnswersWhileTheMainLoopRuns({
        {"load", [&] { return outcomeOf(broker.loadAccess()); }, CallOutcome::keychainLocked},
        {"access", [&] { return answeredBy(broker.accessAsync(revision)); }, CallOutcome::keychainLocked},
        {"bearer of the generation",
         [&] { return outcomeOf(broker.bearerAsync(broker.sessionGeneration(), false)); },
         CallOutcome::keychainLocked},
        {"bearer of any generation", [&] { return outcomeOf(broker.bearerAsync(0, true)); },
         CallOutcome::keychainLocked},
        {"owner session", [&] { return outcomeOf(OwnerSession::snapshot(*client)); }, CallOutcome::none},
        {"request", [&] { return answeredBy(client->get(QStringLiteral("/users/me"))); },
         CallOutcome::keychainLocked},
    });
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/me")), 0);
}

// Once the keychain answers again, the awaited forms give the stored token, and
// still only for the sign-in they were asked for.
TEST_F(HangingKeychainTest, TheAwaitedFormsFollowTheRulesOfTheBlockingOnes)
{
    keychain.open();
    TokenBroker& broker = client->broker();
    const quint64 revision = tokens.identityRevision();
    const std::optional<QString> stored = keychain.inner.read(TokenStore::Key::access);
    ASSERT_TRUE(stored);
    EXPECT_EQ(runTask(broker.accessAsync(revision)), *stored);
    const auto bearer = runTask(broker.bearerAsync(broker.sessionGeneration(), false));
    ASSERT_TRUE(bearer);
    EXPECT_EQ(bearer->access, *stored);
    EXPECT_EQ(bearer->generation, broker.sessionGeneration());
    EXPECT_FALSE(runTask(broker.bearerAsync(broker.sessionGeneration() + 1, false)));
    EXPECT_THROW(runTask(broker.accessAsync(revision + 1)), CancellationError);

    // A sign-out while the read is under way: the read answers nothing of the old sign-in.
    broker.reset();
    auto reading = broker.bearerAsync(0, true);
    auto accessing = broker.accessAsync(revision);
    runTask(tokens.clearAsync());
    EXPECT_FALSE(runTask(std::move(reading)));
    EXPECT_THROW(runTask(std::move(accessing)), CancellationError);
}
