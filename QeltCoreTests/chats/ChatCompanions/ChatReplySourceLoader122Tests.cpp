/*
 * Checks the loader that fetches the sources of replies which the local database cannot show. A
 * test fills demand, calls updateDemand through want(), waits for a fetch to reach the fake
 * network and then ends it by hand with answer(), so the moment of every change is under its
 * control. Between start and write the loader has to notice lost demand, a changed session and a
 * moved database revision. The last tests check the lease that ties a write to both the account
 * and the job.
 */
#include "ChatCompanions/ChatReplySourceLoader122.h"

#include "ChatCompanions/CompanionFakes.h"

#include "Api/APIError.h"
#include "Harness/TestTask.h"
#include "Support/Error.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

using namespace qelt;
using namespace qelt::test;

namespace {

const QString chat = QStringLiteral("c1");

APIRequestSession session()
{
    APIRequestSession s;
    s.scope.user = QStringLiteral("u1");
    s.scope.generation = 1;
    s.authenticationRevision = 1;
    return s;
}

JSONValue messageJSON(const QString& id)
{
    return JSONValue::object({{QStringLiteral("id"), JSONValue(id)},
                              {QStringLiteral("chatId"), JSONValue(chat)},
                              {QStringLiteral("senderId"), JSONValue(QStringLiteral("u2"))},
                              {QStringLiteral("text"), JSONValue(QStringLiteral("source ") + id)},
                              {QStringLiteral("createdAt"), JSONValue(QStringLiteral("2026-01-01T10:00:00.000Z"))}});
}

// Fetches hang here until the test answers them. started records the order of the calls, pending
// holds the open ones, and current stands for whether the session is still valid.
struct FakeNetwork final : ChatReplySourceNetwork122 {
    bool current = true;
    QStringList started;
    std::map<QString, std::shared_ptr<QPromise<std::optional<JSONValue>>>> pending;

    bool isCurrent(const APIRequestSession&) const override { return current; }
    CapturedAuthCommit084 commitCapture(const APIRequestSession&) const override
    {
        // Acquiring succeeds at once and releasing does nothing, so the account side does not
        // stand in the way of a write.
        return CapturedAuthCommit084{[] { return std::make_shared<AuthCommitLease084>([] {}); }};
    }
    // Kept by message so that a test can ask whether the loader has retired a job. A repeated
    // fetch replaces the earlier entry.
    std::map<QString, std::shared_ptr<ChatReplySourceLease122>> leases;
    // The parameters are taken by value because the coroutine outlives the call: its frame needs
    // its own copies after the first suspension.
    QCoro::Task<JSONValue> fetchMessage122(QString, QString messageId, APIRequestSession,
                                           std::shared_ptr<ChatReplySourceLease122> lease, CancelToken) override
    {
        started << messageId;
        leases[messageId] = lease;
        auto promise = std::make_shared<QPromise<std::optional<JSONValue>>>();
        promise->start();
        // The map keeps the promise alive while the coroutine waits. Destroying an unfinished
        // QPromise would cancel its future.
        pending[messageId] = promise;
        QFuture<std::optional<JSONValue>> future = promise->future();
        const std::optional<JSONValue> answer = co_await future;
        // An empty answer stands for a failed request and becomes an exception inside the
        // coroutine, where the loader sees it as it would a transport error.
        if (!answer)
            throw APIError::transport(-1004, QStringLiteral("refused"));
        co_return *answer;
    }
    // Ends the fetch with the message's JSON, or with a failure.
    void answer(const QString& id, bool ok = true)
    {
        // at() throws if no fetch of this message is open, so wait for started first. The local
        // copy keeps the promise alive once the entry is erased, which frees the place for a later
        // fetch of the same message.
        auto promise = pending.at(id);
        pending.erase(id);
        promise->addResult(ok ? std::optional<JSONValue>(messageJSON(id)) : std::nullopt);
        promise->finish();
    }
};

class ReplySourceLoaderTest : public ::testing::Test {
protected:
    // The generation is read from the store at this moment, so a test that wants a mismatch has to
    // change the store afterwards. Demand is passed as a callback and changes counts how often the
    // loader reports something.
    void make(std::optional<PushTargetReadiness076> readiness = PushTargetReadiness076{})
    {
        loader = std::make_unique<ChatReplySourceLoader122>(
            network, store, session(), store.generation, chat, readiness, [this] { return demand; },
            [this] { ++changes; });
    }
    void want(QSet<QString> ids)
    {
        // The demand must be in place before updateDemand, since the loader gets it through the
        // callback and not as an argument.
        demand = std::move(ids);
        loader->updateDemand(true);
    }
    // The condition is never true, so the full 20 milliseconds pass. Checks that something did not
    // happen need this time, or they would succeed before the loader had a chance to act.
    void settleEvents() { waitUntil([] { return false; }, std::chrono::milliseconds(20)); }


    FakeNetwork network;
    FakeReplySourceStore store;
    QSet<QString> demand;
    int changes = 0;
    // Declared last and therefore destroyed first, while the network, the store and the variables
    // its callbacks use still exist.
    std::unique_ptr<ChatReplySourceLoader122> loader;
};

} // namespace

TEST(ReplySourceLoader, QualifyingIdentifiers)
{
    // Allowed are 1 to 128 ASCII letters, digits, underscores and hyphens. local_5 consists of
    // such characters too, so it is refused for its prefix.
    EXPECT_TRUE(ChatReplySourceLoader122::qualifies(QStringLiteral("Ab_9-z")));
    EXPECT_TRUE(ChatReplySourceLoader122::qualifies(QString(128, u'a')));
    EXPECT_FALSE(ChatReplySourceLoader122::qualifies(QString(129, u'a')));
    EXPECT_FALSE(ChatReplySourceLoader122::qualifies(QString()));
    EXPECT_FALSE(ChatReplySourceLoader122::qualifies(QStringLiteral("local_5")));
    EXPECT_FALSE(ChatReplySourceLoader122::qualifies(QStringLiteral("a b")));
    EXPECT_FALSE(ChatReplySourceLoader122::qualifies(QStringLiteral("é")));
    EXPECT_FALSE(ChatReplySourceLoader122::qualifies(QStringLiteral("a/b")));
}

TEST_F(ReplySourceLoaderTest, WantsOnlyThe32SmallestQualifyingIdentifiers)
{
    make();
    QSet<QString> ids{QStringLiteral("local_1"), QString(), QStringLiteral("x y")};
    // The padding to two digits makes text order equal number order. Of m00 to m39 the first 32
    // end at m31, and the three identifiers that do not qualify must not use up places.
    for (int i = 0; i < 40; ++i)
        ids << QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
    want(ids);
    ASSERT_EQ(loader->wanted().size(), 32);
    EXPECT_EQ(loader->wanted().front(), u"m00");
    EXPECT_EQ(loader->wanted().back(), u"m31");
    // Switching off empties the wanted list although the demand itself is unchanged.
    loader->updateDemand(false);
    EXPECT_TRUE(loader->wanted().isEmpty());
}

TEST_F(ReplySourceLoaderTest, AtMostTwoFetchesAndTheThirdWhenOneEnds)
{
    make();
    want({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 2; }));
    // Gives a third fetch time to show up before the check that there were two.
    settleEvents();
    EXPECT_EQ(network.started, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    network.answer(QStringLiteral("b"));
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 3; }));
    EXPECT_EQ(network.started.back(), u"c");
    // The write follows the answer at some later point, so both the write and the report are
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return store.written == QStringList{QStringLiteral("b")} && changes == 1; }));
    network.answer(QStringLiteral("a"));
    network.answer(QStringLiteral("c"));
    runTask(loader->settle());
    EXPECT_EQ(loader->jobCount(), 0);
    // Writes follow the order of the answers, not the order of the starts: b was answered first.
    EXPECT_EQ(store.written, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
}

// A chat on screen refreshes the demand with every row that comes: a refresh that brings
// no source not tried yet reads nothing of the database.
TEST_F(ReplySourceLoaderTest, ARefreshWithNothingNewToStartReadsNothing)
{
    make();
    want({});
    settleEvents();
    EXPECT_EQ(store.reads, 0);
    want({QStringLiteral("a")});
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 1; }));
    // How many reads one lookup takes is left open. What matters is that this number stays the
    // same below.
    const int afterFirst = store.reads;
    EXPECT_GT(afterFirst, 0);
    // The same demand is repeated while the fetch is open and again after the write, and neither
    // may lead to another lookup.
    want({QStringLiteral("a")});
    network.answer(QStringLiteral("a"));
    EXPECT_TRUE(waitUntil([&] { return store.written == QStringList{QStringLiteral("a")}; }));
    want({QStringLiteral("a")});
    settleEvents();
    EXPECT_EQ(store.reads, afterFirst);
    // A source not tried yet is looked up.
    want({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 2; }));
    EXPECT_GT(store.reads, afterFirst);
    EXPECT_EQ(network.started.back(), u"b");
}

TEST_F(ReplySourceLoaderTest, SourcesTheDatabaseShowsAreNotFetched)
{
    // The message dates from 5000 ms. Cleared at 1000 ms it is newer than the clearing and still
    // shown, while cleared at 9000 ms it lies before it and counts as missing.
    auto stored = [](const QString& id, bool hidden, std::optional<Date> clearedAt) {
        AnimationMessage121 m;
        m.owner = QStringLiteral("u1");
        m.generation = 7;
        m.hidden = hidden;
        m.clearedAt = clearedAt;
        m.message.id = id;
        m.message.createdAt = Date::fromMilliseconds(5000);
        return m;
    };
    store.messages[QStringLiteral("shown")] = stored(QStringLiteral("shown"), false, Date::fromMilliseconds(1000));
    store.messages[QStringLiteral("hidden")] = stored(QStringLiteral("hidden"), true, std::nullopt);
    store.messages[QStringLiteral("cleared")] = stored(QStringLiteral("cleared"), false, Date::fromMilliseconds(9000));
    make();
    want({QStringLiteral("shown"), QStringLiteral("hidden"), QStringLiteral("cleared")});
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 2; }));
    settleEvents();
    // Hidden and cleared messages are fetched although the database has a row for them, and they
    // start in text order.
    EXPECT_EQ(network.started, (QStringList{QStringLiteral("cleared"), QStringLiteral("hidden")}));
}

TEST_F(ReplySourceLoaderTest, NothingStartsWithoutReadinessOrUnderAnotherGeneration)
{
    make(std::nullopt);
    want({QStringLiteral("a")});
    settleEvents();
    EXPECT_TRUE(network.started.isEmpty());

    make();
    // This has to come after make(), which has just handed the old generation to the loader.
    store.generation = 8; // the database moved on since the model opened
    want({QStringLiteral("a")});
    settleEvents();
    EXPECT_TRUE(network.started.isEmpty());
}

TEST_F(ReplySourceLoaderTest, ASourceScrolledOutOfViewIsNeverWritten)
{
    make();
    want({QStringLiteral("a")});
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 1; }));
    // The demand is withdrawn while the fetch is open, so its answer still arrives. It must be
    // thrown away without a write and without a report.
    want({});
    network.answer(QStringLiteral("a"));
    runTask(loader->settle());
    EXPECT_TRUE(store.written.isEmpty());
    EXPECT_EQ(changes, 0);
}

TEST_F(ReplySourceLoaderTest, ASessionChangeDuringTheFetchWritesNothing)
{
    make();
    want({QStringLiteral("a")});
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 1; }));
    // The session was valid when the fetch started. It has to be checked again after the answer,
    // or data fetched for one session could be written under another.
    network.current = false;
    network.answer(QStringLiteral("a"));
    runTask(loader->settle());
    EXPECT_TRUE(store.written.isEmpty());
    EXPECT_EQ(changes, 0);
}

TEST_F(ReplySourceLoaderTest, AFailedFetchIsRetriedOnlyAfterLeavingTheWantedSet)
{
    make();
    want({QStringLiteral("a")});
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 1; }));
    network.answer(QStringLiteral("a"), false);
    // Waits until the failure has been taken in, so that the next demand meets a finished job and
    // not a running one.
    runTask(loader->settle());
    want({QStringLiteral("a")});
    settleEvents();
    EXPECT_EQ(network.started.size(), 1);

    // Emptying the demand forgets the failure, and no wait is needed between the two calls.
    want({});
    want({QStringLiteral("a")});
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 2; }));
    network.answer(QStringLiteral("a"));
    runTask(loader->settle());
    EXPECT_EQ(store.written, QStringList{QStringLiteral("a")});
}

TEST_F(ReplySourceLoaderTest, ADatabaseChangeRetiresJobsWhoseTicketMovedAndTellsTheModel)
{
    make();
    want({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 2; }));
    // The job for a started under an earlier revision, so its ticket no longer matches, while b is
    // untouched.
    store.revisions[QStringLiteral("a")] = QStringLiteral("other");
    ASSERT_TRUE(store.observer);
    (*store.observer)();
    EXPECT_TRUE(waitUntil([&] { return changes == 1; }));
    network.answer(QStringLiteral("a"));
    network.answer(QStringLiteral("b"));
    runTask(loader->settle());
    // The answer for a came too late for its retired job, and b is written as usual.
    EXPECT_EQ(store.written, QStringList{QStringLiteral("b")});

    loader->updateDemand(false);
    EXPECT_FALSE(store.observer) << "switching off ends the observation";
}

TEST_F(ReplySourceLoaderTest, ARefreshStopsAWantedJobWhoseTicketTheDatabaseNoLongerHolds)
{
    make();
    want({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_TRUE(waitUntil([&] { return network.started.size() == 2; }));
    store.revisions[QStringLiteral("a")] = QStringLiteral("other");
    // No observer is called this time: the refresh itself has to find the outdated ticket.
    // Although a is still wanted, its lease is retired and b's stays live.
    loader->updateDemand(true);
    EXPECT_TRUE(waitUntil([&] { return !network.leases.at(QStringLiteral("a"))->isLive(); }));
    EXPECT_TRUE(network.leases.at(QStringLiteral("b"))->isLive());
    network.answer(QStringLiteral("a"));
    network.answer(QStringLiteral("b"));
    runTask(loader->settle());
    EXPECT_EQ(store.written, QStringList{QStringLiteral("b")});
    EXPECT_EQ(changes, 1) << "only b's write tells the model";
}

TEST_F(ReplySourceLoaderTest, SettleWithoutJobsReturnsAtOnce)
{
    make();
    // With no job there is nothing whose end could wake the waiting side, so settle must finish by
    // itself within the limit.
    runTask(loader->settle(), std::chrono::milliseconds(100));
}

TEST(ReplySourceLease, RetiringNeverWaitsForACommitAndLaterCommitsFail)
{
    auto lease = std::make_shared<ChatReplySourceLease122>();
    CapturedAuthCommit084 account{[] { return std::make_shared<AuthCommitLease084>([] {}); }};
    const CapturedAuthCommit084 commit = replySourceCommit122(lease, account);

    std::mutex m;
    std::condition_variable cv;
    bool holding = false, finish = false;
    // Plays a write in progress: held keeps the commit while the thread waits to be told to
    // finish. The limit of ten seconds lets the test end even if that signal does not come.
    std::thread committer([&] {
        auto held = commit.acquire();
        std::unique_lock lock(m);
        holding = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return finish; });
    });
    {
        std::unique_lock lock(m);
        // Retiring may start only when the commit is held. Otherwise it could come first, and
        // acquire would throw inside the thread.
        cv.wait(lock, [&] { return holding; });
    }
    std::atomic<bool> retired{false};
    std::thread retiring([&] {
        lease->retire();
        retired = true;
    });
    // Two seconds is well below the ten the commit can be held. If retire waited for the commit,
    // this would be false and not turn true late.
    const bool returnedWhileHeld = waitUntil([&] { return retired.load(); }, std::chrono::seconds(2));
    {
        std::lock_guard lock(m);
        finish = true;
    }
    cv.notify_all();
    // Both threads are joined before the results are checked, since destroying a thread that can
    // still be joined ends the program.
    committer.join();
    retiring.join();
    EXPECT_TRUE(returnedWhileHeld);
    EXPECT_FALSE(lease->isLive());
    // The commit object was made before the retirement, so whether the job is live has to be
    // checked at acquire and not at creation.
    EXPECT_THROW(commit.acquire(), CancellationError);
}

TEST(ReplySourceLease, CommitTakesTheAccountLeaseFirstAndReleasesItLast)
{
    auto lease = std::make_shared<ChatReplySourceLease122>();
    QStringList order;
    // Runs while the account lease is being taken. Finding the job lock free here shows the fixed
    // order, account first and job second. Taking them the other way round elsewhere could lead to
    // a deadlock.
    CapturedAuthCommit084 account{[&order, lease] {
        order << QStringLiteral("account");
        EXPECT_TRUE(lease->lock.try_lock()) << "the job lock is free while the account lease is taken";
        lease->lock.unlock();
        return std::make_shared<AuthCommitLease084>([&order] { order << QStringLiteral("account released"); });
    }};
    {
        auto held = replySourceCommit122(lease, account).acquire();
        EXPECT_FALSE(lease->lock.try_lock());
        order << QStringLiteral("commit");
    }
    EXPECT_TRUE(lease->lock.try_lock());
    lease->lock.unlock();
    // The account lease is held across the whole commit and released after it.
    EXPECT_EQ(order, (QStringList{QStringLiteral("account"), QStringLiteral("commit"), QStringLiteral("account released")}));
    // An account capture without a function cannot supply a lease, so acquiring ends as cancelled
    // even though the job is live.
    EXPECT_THROW(replySourceCommit122(lease, CapturedAuthCommit084{}).acquire(), CancellationError);
}
