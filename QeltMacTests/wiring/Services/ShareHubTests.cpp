/*
 * Checks when a ShareHub starts its bridge, runs an import and passes the result on. A wake-up (a
 * delivered status, a kick or the opened first-frame gate) leads to the bridge's collect(), which
 * stays suspended until the test answers it with a count; the hub then may announce pending
 * messages and drain the outbox, and emits runEnded. The hub sees the sign-in only through links
 * that read the fixture's fields at the moment of the call, so a test moves the sign-in by
 * assigning to them. An answer() has to come before finishRun(), which waits for the run's end.
 */
#include "Services/ShareHub.h"

#include "Shell/FirstFrameGate.h"

#include "Harness/SignalWait.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QTimer>
#include <QCoro/QCoroFuture>
#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using Status = AuthSession::Status;

namespace {

// Each import waits until the test answers it with a count.
struct FakeBridge final : ShareBridgePort {
    int starts = 0;
    int collects = 0;
    int signedOuts = 0;
    // Unanswered imports, the oldest first. The suspended collect() and this list share each
    // promise.
    std::vector<std::shared_ptr<QPromise<int>>> waiting;

    void start() override { ++starts; }
    QCoro::Task<int> collect() override
    {
        ++collects;
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        // Stored before the co_await, so answer() finds it as soon as collect() has suspended.
        waiting.push_back(promise);
        QFuture<int> answer = promise->future();
        // QCoro resumes this through the event loop, so answer() alone does not end a run;
        // finishRun() lets the loop turn.
        const int count = co_await answer;
        co_return count;
    }
    void signedOut() override { ++signedOuts; }
    void answer(int count)
    {
        ASSERT_FALSE(waiting.empty());
        auto promise = waiting.front();
        waiting.erase(waiting.begin());
        promise->addResult(count);
        // The awaiting coroutine is resumed by the finish; a result alone would leave it
        // suspended.
        promise->finish();
    }
};

// Fills in only the id, which is announced, and the sender, which decides whether the message is
// the user's own.
ChatMessage pending(const QString& id, const QString& sender)
{
    ChatMessage m;
    m.id = id;
    m.senderId = sender;
    return m;
}

class ShareHubTest : public ::testing::Test {
public:
    ShareHubTest()
    {
        auto made = std::make_unique<FakeBridge>();
        // Taken before the move below: the hub owns the bridge from then on, and this pointer is
        // valid as long as the hub lives.
        bridge = made.get();
        ShareHub::Links links;
        links.status = [this] { return status; };
        links.userId = [this] { return user; };
        // Asks the current owner each time, so replacing scope looks to the hub like another
        // account.
        links.account = [this] { return scope->lifetime(); };
        links.pendingMessages = [this]() -> QCoro::Task<std::vector<ChatMessage>> { co_return database; };
        links.queuedMessageAvailable = [this](const ChatMessage& m) { announced << m.id; };
        links.drain = [this]() -> QCoro::Task<void> {
            ++drains;
            co_return;
        };
        links.afterFirstFrame = [this](QObject* context, std::function<void()> run) {
            // An open gate runs the work at once; a held one keeps it until open().
            gate.deferring(context, std::move(run))();
        };
        hub = std::make_unique<ShareHub>(std::move(made), std::move(links));
        QObject::connect(hub.get(), &ShareHub::runEnded, [this] { ++ended; });
    }
    // Lets the answered import's run go on to its end.
    void finishRun()
    {
        // Counts the runs already waited for. A run that ended before this call satisfies the wait
        // too, since the condition is "at least", not "a new signal".
        const int target = ++expectedEnds;
        ASSERT_TRUE(test::waitUntil(hub.get(), &ShareHub::runEnded, [&] { return ended >= target; }));
    }

    int ended = 0;
    int expectedEnds = 0;

    Status status = Status::unknown;
    std::optional<QString> user;
    std::unique_ptr<AccountLifetime::Owner> scope = std::make_unique<AccountLifetime::Owner>();
    std::vector<ChatMessage> database;
    QStringList announced;
    int drains = 0;
    FakeBridge* bridge = nullptr;
    FirstFrameGate gate;
    // Declared last and so destroyed first, while the fields its links read still exist.
    std::unique_ptr<ShareHub> hub;
};

} // namespace

TEST_F(ShareHubTest, MadeWhileSignedInStartsTheBridgeARunAndTheTimerAtOnce)
{
    status = Status::authenticated;
    user = QStringLiteral("anna");
    hub->installWakeUps(nullptr);
    EXPECT_EQ(bridge->starts, 1);
    // The import begins inside installWakeUps() itself; no event loop has turned yet.
    EXPECT_EQ(bridge->collects, 1);
    EXPECT_TRUE(hub->hasTimer());
    // In milliseconds: the timer wakes the hub each half minute.
    EXPECT_EQ(hub->findChild<QTimer*>()->interval(), 30'000);
    // Nothing waited: the outbox is not touched.
    bridge->answer(0);
    finishRun();
    EXPECT_FALSE(hub->isCollecting());
    EXPECT_EQ(drains, 0);
}

TEST_F(ShareHubTest, ASignInBeforeTheFirstFrameImportsOnceTheFrameIsOut)
{
    gate.hold();
    status = Status::authenticated;
    user = QStringLiteral("anna");
    hub->installWakeUps(nullptr);
    // Only the import waits for the frame; the bridge's start and the timer do not.
    EXPECT_EQ(bridge->starts, 1);
    EXPECT_TRUE(hub->hasTimer());
    EXPECT_EQ(bridge->collects, 0);
    gate.open();
    EXPECT_EQ(bridge->collects, 1);
    bridge->answer(0);
    finishRun();
}

TEST_F(ShareHubTest, EqualStatusesCountOnceAndUnknownTouchesNoTimer)
{
    hub->installWakeUps(nullptr);
    hub->statusDelivered(Status::unknown);
    EXPECT_FALSE(hub->hasTimer());
    EXPECT_EQ(bridge->starts, 0);
    status = Status::authenticated;
    // No user id is set in this test, yet a run starts: the status alone decides that.
    hub->statusDelivered(Status::authenticated);
    hub->statusDelivered(Status::authenticated);
    EXPECT_EQ(bridge->starts, 1);
    EXPECT_EQ(bridge->collects, 1);
    // Unknown is no sign-out: the timer stays and the bridge is not told of one.
    hub->statusDelivered(Status::unknown);
    EXPECT_TRUE(hub->hasTimer());
    EXPECT_EQ(bridge->signedOuts, 0);
}

TEST_F(ShareHubTest, WakeUpsDuringAnImportStartOneRunAndALaterWakeUpAnother)
{
    status = Status::authenticated;
    user = QStringLiteral("anna");
    hub->installWakeUps(nullptr);
    // Both kicks fall into the run begun by installWakeUps(), whose import is still unanswered, so
    // collect() is not called again.
    hub->kick();
    hub->kick();
    EXPECT_EQ(bridge->collects, 1);
    bridge->answer(0);
    finishRun();
    hub->kick();
    EXPECT_EQ(bridge->collects, 2);
    bridge->answer(0);
    finishRun();
}

TEST_F(ShareHubTest, AnImportAnnouncesOnlyTheUsersOwnPendingMessagesThenDrainsOnce)
{
    status = Status::authenticated;
    user = QStringLiteral("anna");
    // With "anna" signed in, local_1 and local_3 are hers and are announced in this order; local_2
    // has another sender and is left out.
    database = {pending("local_1", "anna"), pending("local_2", "sergey"), pending("local_3", "anna")};
    hub->installWakeUps(nullptr);
    bridge->answer(2);
    finishRun();
    EXPECT_EQ(announced, (QStringList{"local_1", "local_3"}));
    // One drain for the whole run, not one for each message.
    EXPECT_EQ(drains, 1);
}

TEST_F(ShareHubTest, ASignInThatMovedDuringTheImportAnnouncesNothing)
{
    const struct {
        const char* name;
        std::function<void(ShareHubTest&)> move;
    } cases[] = {
        {"signed out", [](ShareHubTest& t) { t.status = Status::unauthenticated; }},
        {"another account", [](ShareHubTest& t) {
             // Status and user id stay the same in this case; only the account's lifetime tells
             // the hub that the sign-in has changed.
             t.scope->end();
             t.scope = std::make_unique<AccountLifetime::Owner>();
         }},
        {"no user", [](ShareHubTest& t) { t.user.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, as the one before has changed the status or removed the user.
        status = Status::authenticated;
        user = QStringLiteral("anna");
        database = {pending("local_1", "anna")};
        hub->kick();
        // Between the kick and the answer, so the change falls while the import is suspended.
        c.move(*this);
        bridge->answer(1);
        finishRun();
        EXPECT_TRUE(announced.isEmpty());
        EXPECT_EQ(drains, 0);
    }
}

TEST_F(ShareHubTest, SignedOutThereIsNoTimerAndNoRunUntilTheNextSignIn)
{
    status = Status::authenticated;
    user = QStringLiteral("anna");
    hub->installWakeUps(nullptr);
    bridge->answer(0);
    finishRun();
    status = Status::unauthenticated;
    hub->statusDelivered(Status::unauthenticated);
    EXPECT_FALSE(hub->hasTimer());
    EXPECT_EQ(bridge->signedOuts, 1);
    hub->kick();
    // A kick while signed out is dropped: the count is still that of the first sign-in.
    EXPECT_EQ(bridge->collects, 1);

    // Signed in again: the bridge is told to start again, and one timer runs.
    status = Status::authenticated;
    hub->statusDelivered(Status::authenticated);
    EXPECT_EQ(bridge->starts, 2);
    EXPECT_EQ(bridge->collects, 2);
    // Two timers were made in all, one for each sign-in, but the first is gone by now.
    EXPECT_EQ(hub->findChildren<QTimer*>().size(), 1);
    EXPECT_EQ(hub->timersMade(), 2);
    bridge->answer(0);
    finishRun();
}
