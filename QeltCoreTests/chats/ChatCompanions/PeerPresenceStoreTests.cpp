/*
 * Drives the presence store with fetches, sleeps and a clock that the test controls, so deadlines
 * are reached by assigning a number. The store asks Loads for the peers that are due and stays
 * suspended until the test answers; its delays last until Sleeps fires or cancels them. Replies
 * and ended sleeps resume their waiters through the Qt event loop, so a test has to run it before
 * it looks at the result. Some tests call the store directly, others build it over a fake path,
 * socket, router and block list.
 */
#include "ChatCompanions/PeerPresenceStore.h"

#include "ChatCompanions/CompanionFakes.h"

#include "Harness/TestTask.h"
#include "Realtime/NetWatch.h"
#include "Realtime/RealtimePorts.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <deque>
#include <map>

using namespace qelt;
using namespace qelt::test;

namespace {

// The clock counts microseconds, so a step of 1 is the smallest distance from a deadline that a
// test can check.
constexpr qint64 second = 1'000'000;

PeerPresence online(bool on = true)
{
    PeerPresence p;
    p.online = on;
    return p;
}

// Fetches the test answers one by one, or at once with `answerAtOnce`.
struct Loads {
    struct Outcome {
        bool failed = false;
        std::optional<PeerPresence> presence;
    };
    QStringList started;
    // Unanswered fetches by peer, oldest first. The promise is shared between this queue and the
    // suspended coroutine, so taking it out of the queue does not destroy it under the waiter.
    std::map<QString, std::deque<std::shared_ptr<QPromise<Outcome>>>> pending;
    std::optional<Outcome> answerAtOnce;

    PeerPresenceStore::Load load()
    {
        // The task starts running when it is called, so the identifier is recorded before the
        // caller gets the task back; tests can read the started list right after a refresh begins.
        // The cancel token is ignored: a fetch the store has given up on still counts as waiting
        // here until it is answered.
        return [this](QString id, CancelToken) -> QCoro::Task<std::optional<PeerPresence>> {
            started << id;
            if (answerAtOnce) {
                if (answerAtOnce->failed)
                    throw std::runtime_error("offline");
                co_return answerAtOnce->presence;
            }
            auto promise = std::make_shared<QPromise<Outcome>>();
            promise->start();
            pending[id].push_back(promise);
            QFuture<Outcome> future = promise->future();
            // Only locals of the coroutine are used after this point, so resuming does not depend
            // on the captured pointer.
            const Outcome outcome = co_await future;
            if (outcome.failed)
                throw std::runtime_error("offline");
            co_return outcome.presence;
        };
    }
    // Answers the oldest waiting fetch of that peer. One must be waiting: an identifier never
    // asked for makes at() throw, and an empty queue has no front. The store sees the answer only
    // once the event loop runs.
    void answer(const QString& id, std::optional<PeerPresence> presence, bool failed = false)
    {
        auto promise = pending.at(id).front();
        pending.at(id).pop_front();
        promise->addResult(Outcome{failed, std::move(presence)});
        promise->finish();
    }
    int waiting() const
    {
        int n = 0;
        for (const auto& [id, queue] : pending)
            n += int(queue.size());
        return n;
    }
};

// Sleeps that end when the test fires them, or when cancelled.
struct Sleeps {
    struct Sleeping {
        std::chrono::milliseconds duration;
        std::shared_ptr<QPromise<void>> promise;
        std::shared_ptr<CancelToken::Registration> registration;
    };
    std::vector<Sleeping> sleeping;

    PeerPresenceStore::Sleep sleep()
    {
        return [this](std::chrono::milliseconds duration, CancelToken cancel) -> QCoro::Task<void> {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            // Cancelling finishes the same promise that firing does, so a cancelled sleep returns
            // normally instead of throwing; the sleeper has to look at its token to tell the two
            // apart.
            auto registration = std::make_shared<CancelToken::Registration>(cancel.onCancel([promise] { end(*promise); }));
            sleeping.push_back({duration, promise, registration});
            QFuture<void> future = promise->future();
            co_await future;
        };
    }
    // A sleep can be both fired and cancelled. Whichever comes first ends it, and the other finds
    // it finished and does nothing.
    static void end(QPromise<void>& promise)
    {
        if (!promise.future().isFinished())
            promise.finish();
    }
    // Ends every sleep of that length still running; answers how many.
    int fire(std::chrono::milliseconds duration)
    {
        int fired = 0;
        // Entries are never removed, so ended sleeps are skipped by their state. Finishing a
        // promise only posts an event to its waiter, so no resumed coroutine can append a new
        // sleep while this loop walks the vector.
        for (Sleeping& s : sleeping) {
            if (s.duration == duration && !s.promise->future().isFinished()) {
                end(*s.promise);
                ++fired;
            }
        }
        return fired;
    }
    int running(std::chrono::milliseconds duration) const
    {
        int n = 0;
        for (const Sleeping& s : sleeping)
            n += s.duration == duration && !s.promise->future().isFinished();
        return n;
    }
};

// Gives pending work a chance to run where there is no condition to wait for, such as when a test
// shows that nothing more happens. Several rounds are needed because one resumed coroutine may
// post the event that resumes the next.
void spin()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

SocketEvent presenceEvent(const QString& user, JSONObject extra)
{
    return SocketEvent{QStringLiteral("presence:update"), JSONValue(extra.setting(QStringLiteral("userId"), JSONValue(user))),
                       std::nullopt};
}

class PresenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override { make(false); }

    // Replaces the store. Without automatic refresh, batches run only when a test calls refresh();
    // with it, tracking a peer starts a worker by itself. The clock function reads the member at
    // every call, so assigning it moves the store's time.
    void make(bool automatic)
    {
        store = std::make_unique<PeerPresenceStore>(loads.load(), [this] { return Date{now}; }, automatic,
                                                    sleeps.sleep());
    }
    // Session, activity and network must all be there before the store fetches or reports anyone
    // as online.
    void signIn()
    {
        store->setSession(QStringLiteral("me"));
        store->setActive(true);
        store->setNetworkAvailable(true);
    }
    // Tracks the peers and fetches them with the given answer.
    void sample(QSet<QString> ids, std::optional<PeerPresence> presence = online())
    {
        store->track(ids, consumer);
        loads.answerAtOnce = Loads::Outcome{false, presence};
        runTask(store->refresh());
        loads.answerAtOnce.reset();
    }

    // The application's store over a fake network path, socket (read through a router)
    // and block list; nothing is reported by the path yet.
    struct Wired {
        // Owned by the watcher below, so it is valid only as long as that lives. The store is the
        // last member and therefore destroyed first, before the socket, router, watcher and block
        // list it was built over.
        FakePathMonitor* path = nullptr;
        std::unique_ptr<NetWatch> net;
        FakePresenceSocket socket;
        SocketEventRouter events{socket};
        FakeBlockList blocks;
        std::unique_ptr<PeerPresenceStore> store;
    };
    std::unique_ptr<Wired> wired()
    {
        auto w = std::make_unique<Wired>();
        auto monitor = std::make_unique<FakePathMonitor>();
        // The pointer has to be taken before the monitor is moved into the watcher; afterwards the
        // local one is empty.
        w->path = monitor.get();
        w->net = std::make_unique<NetWatch>(std::move(monitor));
        w->net->start();
        w->store = PeerPresenceStore::make(loads.load(), [this] { return Date{now}; }, w->socket, w->events, *w->net,
                                           w->blocks, sleeps.sleep());
        return w;
    }

    qint64 now = 1'000 * second;
    // The store's fetch and sleep functions point to these two. They are declared before it so
    // that they outlive it, as members are destroyed in reverse order.
    Loads loads;
    Sleeps sleeps;
    QUuid consumer = QUuid::createUuid();
    std::unique_ptr<PeerPresenceStore> store;
};

} // namespace

TEST_F(PresenceStoreTest, NothingIsOnlineUnlessSignedInActiveAndConnected)
{
    sample({QStringLiteral("a")});
    EXPECT_TRUE(loads.started.isEmpty()) << "no fetch while signed out";
    signIn();
    sample({QStringLiteral("a")});
    EXPECT_EQ(store->onlinePeerIDs(), QSet<QString>{QStringLiteral("a")});

    // Going inactive hides the peer but keeps the sample. It is 20 s old on return, below the 35 s
    // limit, so the peer is online again without a new fetch.
    store->setActive(false);
    EXPECT_FALSE(store->isOnline(QStringLiteral("a")));
    EXPECT_TRUE(store->onlinePeerIDs().isEmpty());
    now += 20 * second;
    store->setActive(true);
    EXPECT_EQ(store->onlinePeerIDs(), QSet<QString>{QStringLiteral("a")}) << "a fresh sample counts again at once";
}

// A sample counts while its age is at least 0 and below 35 s. Taken at 1,000 s, it still counts at
// 1,034.9 s, no longer at 1,035 s, and not at one microsecond before 1,000 s either.
TEST_F(PresenceStoreTest, FreshnessBoundaries)
{
    signIn();
    sample({QStringLiteral("a")});
    const qint64 verified = now;
    now = verified + 35 * second - 100'000;
    EXPECT_TRUE(store->isOnline(QStringLiteral("a")));
    now = verified + 35 * second;
    EXPECT_FALSE(store->isOnline(QStringLiteral("a")));
    now = verified - 1;
    EXPECT_FALSE(store->isOnline(QStringLiteral("a"))) << "verified in the future";
}

// Samples belong to the account that fetched them: setting the same account again keeps them,
// another account drops them. A session without an account is accepted and shows nobody.
TEST_F(PresenceStoreTest, SessionChanges)
{
    store->setSession(QString());
    EXPECT_TRUE(store->onlinePeerIDs().isEmpty());
    signIn();
    sample({QStringLiteral("a")});
    store->setSession(QStringLiteral("me"));
    EXPECT_TRUE(store->observation(QStringLiteral("a"))) << "the same account keeps its samples";
    store->setSession(QStringLiteral("other"));
    EXPECT_FALSE(store->observation(QStringLiteral("a")));
    EXPECT_TRUE(store->onlinePeerIDs().isEmpty());
}

TEST_F(PresenceStoreTest, ConsumersShareTrackedPeers)
{
    signIn();
    // Within this test the name means a consumer and hides the clock constant.
    const QUuid second = QUuid::createUuid();
    sample({QStringLiteral("a")});
    store->track({QStringLiteral("a"), QString()}, second);
    // The other consumer still holds the peer, so neither the tracking nor the sample goes away. A
    // peer leaves the set with its last consumer.
    store->untrack(consumer);
    EXPECT_EQ(store->peers(), QSet<QString>{QStringLiteral("a")});
    EXPECT_TRUE(store->isOnline(QStringLiteral("a")));
    store->untrack(second);
    EXPECT_TRUE(store->peers().isEmpty());

    store->track({QString()}, consumer);
    EXPECT_TRUE(store->peers().isEmpty()) << "only empty identifiers track nothing";
}

TEST_F(PresenceStoreTest, SocketLossDropsSamplesAndReconnectRestoresOnlyTheVerdict)
{
    const auto w = wired();
    FakePathMonitor* path = w->path;
    FakePresenceSocket& socket = w->socket;
    FakeBlockList& blocks = w->blocks;
    PeerPresenceStore* app = w->store.get();
    // The network counts as available only with both a usable path and a connected socket; losing
    // either one turns it off.
    EXPECT_FALSE(app->networkAvailable()) << "no path reported yet";
    path->report(NetKind::wifi);
    EXPECT_TRUE(app->networkAvailable());

    app->setSession(QStringLiteral("me"));
    app->setActive(true);
    loads.answerAtOnce = Loads::Outcome{false, online()};
    app->track({QStringLiteral("a")}, consumer);
    EXPECT_TRUE(app->isTicking());
    // Tracking has started a worker that is in its settling delay. Ending that one sleep lets the
    // batch run, and the wait below gives the event loop time to finish it.
    ASSERT_EQ(sleeps.fire(PeerPresenceStore::settleDelay), 1);
    EXPECT_TRUE(waitUntil([&] { return app->isOnline(QStringLiteral("a")); }));

    // The flag is changed before the event is delivered, so whoever reads it while handling the
    // event sees the new state.
    socket.connected = false;
    socket.deliver(SocketEvent::disconnected);
    EXPECT_FALSE(app->networkAvailable());
    // Unlike going inactive, losing the socket discards the samples. Reconnecting makes the
    // network available again but brings none of them back; they have to be fetched anew.
    EXPECT_FALSE(app->observation(QStringLiteral("a")));
    EXPECT_FALSE(app->isTicking());

    socket.connected = true;
    socket.deliver(SocketEvent::connected);
    EXPECT_TRUE(app->networkAvailable());
    EXPECT_FALSE(app->observation(QStringLiteral("a")));

    blocks.set({QStringLiteral("a")});
    EXPECT_TRUE(app->dueBatch().isEmpty()) << "a blocked peer is not fetched";
    path->report(NetKind::none);
    EXPECT_FALSE(app->networkAvailable());
}

TEST_F(PresenceStoreTest, TheSocketsPresenceAndBlockUpdatesReachTheStoreThroughTheRouter)
{
    const auto w = wired();
    FakePresenceSocket& socket = w->socket;
    PeerPresenceStore* app = w->store.get();
    w->path->report(NetKind::wifi);
    app->setSession(QStringLiteral("me"));
    app->setActive(true);
    // The first sample says offline, because an event can only adjust a sample that exists. What
    // turns the peer online further down is then the event and not the fetch.
    loads.answerAtOnce = Loads::Outcome{false, online(false)};
    app->track({QStringLiteral("a")}, consumer);
    ASSERT_EQ(sleeps.fire(PeerPresenceStore::settleDelay), 1);
    ASSERT_TRUE(waitUntil([&] { return app->observation(QStringLiteral("a")).has_value(); }));
    EXPECT_FALSE(app->isOnline(QStringLiteral("a")));

    const JSONValue comesOnline = JSONValue(JSONObject{{QStringLiteral("userId"), JSONValue(QStringLiteral("a"))},
                                                       {QStringLiteral("online"), JSONValue(true)}});
    // An event of another family that carries the same fields changes nothing.
    socket.deliver(QStringLiteral("chat:typing"), comesOnline);
    EXPECT_FALSE(app->isOnline(QStringLiteral("a")));
    socket.deliver(QStringLiteral("presence:update"), comesOnline);
    EXPECT_TRUE(app->isOnline(QStringLiteral("a")));
    // The server's block list changed: what was seen is dropped until it is fetched again.
    socket.deliver(QStringLiteral("user:block-updated"));
    EXPECT_FALSE(app->observation(QStringLiteral("a")));
    EXPECT_FALSE(app->isOnline(QStringLiteral("a")));
}

TEST_F(PresenceStoreTest, PresenceEventsAdjustSamplesWithoutRenewingThem)
{
    signIn();
    sample({QStringLiteral("a")}, online(false));
    const Date verified = store->observation(QStringLiteral("a"))->verifiedAt;
    now += 10 * second;
    // Only the event's name decides what it is.
    SocketEvent typing = presenceEvent(QStringLiteral("a"), JSONObject{{QStringLiteral("online"), JSONValue(true)}});
    typing.name = QStringLiteral("chat:typing");
    store->handle(typing);
    EXPECT_FALSE(store->isOnline(QStringLiteral("a")));
    store->handle(presenceEvent(QStringLiteral("a"), JSONObject{{QStringLiteral("online"), JSONValue(true)},
                                                                {QStringLiteral("lastSeenAt"),
                                                                 JSONValue(QStringLiteral("2026-01-02T03:04:05Z"))}}));
    ASSERT_TRUE(store->observation(QStringLiteral("a")));
    // The event changes the content but not the age. With a fetch at 1,000 s and an event at 1,010
    // s, the sample still runs out at 1,035 s, so events alone cannot keep a peer online.
    EXPECT_EQ(store->observation(QStringLiteral("a"))->verifiedAt, verified);
    EXPECT_TRUE(store->isOnline(QStringLiteral("a")));
    EXPECT_TRUE(store->observation(QStringLiteral("a"))->presence.lastSeenAt);

    // Without "online": a flag removes the sample, no flag changes nothing.
    store->handle(presenceEvent(QStringLiteral("a"), JSONObject{{QStringLiteral("hidden"), JSONValue(false)}}));
    EXPECT_TRUE(store->observation(QStringLiteral("a")));
    store->handle(presenceEvent(QStringLiteral("a"), JSONObject{{QStringLiteral("blockedByMe"), JSONValue(true)}}));
    EXPECT_FALSE(store->observation(QStringLiteral("a")));
    EXPECT_TRUE(store->onlinePeerIDs().isEmpty());

    // A peer nobody tracks, samples or fetches.
    store->handle(presenceEvent(QStringLiteral("z"), JSONObject{{QStringLiteral("online"), JSONValue(true)}}));
    EXPECT_FALSE(store->observation(QStringLiteral("z")));
}

// Flags from events work in one direction, and a hidden or blocked peer is not online even when
// its sample says so. The first sample carries both flags, the second none.
TEST_F(PresenceStoreTest, AnEventRaisesHiddenAndBlockedButNeverClearsThem)
{
    signIn();
    PeerPresence hidden = online();
    hidden.hidden = true;
    hidden.blockedByMe = true;
    sample({QStringLiteral("a")}, hidden);
    EXPECT_FALSE(store->isOnline(QStringLiteral("a")));

    // Missing flags leave them as they were.
    store->handle(presenceEvent(QStringLiteral("a"), JSONObject{{QStringLiteral("online"), JSONValue(true)}}));
    EXPECT_TRUE(store->observation(QStringLiteral("a"))->presence.hidden);

    // A false does too: only a verified fetch lifts a flag.
    store->handle(presenceEvent(QStringLiteral("a"), JSONObject{{QStringLiteral("online"), JSONValue(true)},
                                                                {QStringLiteral("hidden"), JSONValue(false)},
                                                                {QStringLiteral("blockedByMe"), JSONValue(false)}}));
    EXPECT_TRUE(store->observation(QStringLiteral("a"))->presence.hidden);
    EXPECT_EQ(store->observation(QStringLiteral("a"))->presence.blockedByMe, true);
    EXPECT_FALSE(store->isOnline(QStringLiteral("a")));

    // Raising works from a clear sample, with any value that counts as true.
    sample({QStringLiteral("b")}, online());
    EXPECT_TRUE(store->isOnline(QStringLiteral("b")));
    store->handle(presenceEvent(QStringLiteral("b"), JSONObject{{QStringLiteral("online"), JSONValue(true)},
                                                                {QStringLiteral("hidden"), JSONValue(QStringLiteral("1"))}}));
    EXPECT_TRUE(store->observation(QStringLiteral("b"))->presence.hidden);
    EXPECT_FALSE(store->isOnline(QStringLiteral("b")));
}

TEST_F(PresenceStoreTest, AnEventSupersedesAFetchInFlight)
{
    signIn();
    store->track({QStringLiteral("a")}, consumer);
    auto refreshing = store->refresh();
    ASSERT_EQ(loads.waiting(), 1);
    // There is no sample yet, so the event stores nothing itself, but it makes the reply on its
    // way outdated. The reply says online and is dropped, which leaves the peer without a sample.
    store->handle(presenceEvent(QStringLiteral("a"), JSONObject{{QStringLiteral("online"), JSONValue(false)}}));
    loads.answer(QStringLiteral("a"), online());
    runTask(std::move(refreshing));
    EXPECT_FALSE(store->observation(QStringLiteral("a")));
}

TEST_F(PresenceStoreTest, BlockingHidesAtOnceAndUnblockingFetchesAgain)
{
    signIn();
    sample({QStringLiteral("a"), QStringLiteral("b")});
    store->setBlockedPeerIDs({QStringLiteral("a")});
    EXPECT_EQ(store->onlinePeerIDs(), QSet<QString>{QStringLiteral("b")});
    // Neither peer is due: one is blocked and the other was just fetched.
    EXPECT_TRUE(store->dueBatch().isEmpty());
    store->setBlockedPeerIDs({});
    // The clock has not moved since the fetch, so the usual 30 s do not apply here: blocking
    // discarded what was known, and unblocking makes the peer due at once. The other peer keeps
    // its sample and is not fetched again.
    EXPECT_EQ(store->dueBatch(), QStringList{QStringLiteral("a")});
    loads.started.clear();
    sample({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(loads.started, QStringList{QStringLiteral("a")});
}

// The header gets a presence only for the account that is signed in, given as the second argument.
// For a hidden peer it still gets one, but with the online state and the last-seen time blanked
// out.
TEST_F(PresenceStoreTest, HeaderPresence)
{
    signIn();
    PeerPresence seen = online();
    seen.lastSeenAt = Date{now};
    sample({QStringLiteral("a")}, seen);
    EXPECT_TRUE(store->verifiedHeaderPresence(QStringLiteral("a"), QStringLiteral("me")));
    EXPECT_FALSE(store->verifiedHeaderPresence(QStringLiteral("a"), QStringLiteral("other")));
    store->untrack(consumer);
    EXPECT_TRUE(store->verifiedHeaderPresence(QStringLiteral("a"), QStringLiteral("me"))) << "no need to be tracked";

    store->track({QStringLiteral("a")}, consumer);
    store->handle(presenceEvent(QStringLiteral("a"), JSONObject{{QStringLiteral("online"), JSONValue(true)},
                                                                {QStringLiteral("hidden"), JSONValue(true)}}));
    const auto shown = store->verifiedHeaderPresence(QStringLiteral("a"), QStringLiteral("me"));
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->online);
    EXPECT_FALSE(shown->lastSeenAt);
}

// Six peers share four places. A to D start at once, the answer for C lets E in, and the answer
// for A lets F in. The peers are tracked as an unordered set, so the order of the fetches comes
// from the store.
TEST_F(PresenceStoreTest, AtMostFourFetchesInFlightStartingInIdentifierOrder)
{
    signIn();
    store->track({QStringLiteral("F"), QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("A"),
                  QStringLiteral("E"), QStringLiteral("C")},
                 consumer);
    auto refreshing = store->refresh();
    EXPECT_EQ(loads.started, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                          QStringLiteral("D")}));
    loads.answer(QStringLiteral("C"), online());
    EXPECT_TRUE(waitUntil([&] { return loads.started.size() == 5; }));
    EXPECT_EQ(loads.started.back(), u"E");
    // Gives a sixth fetch the chance to start, to show that one answer frees one place only.
    spin();
    EXPECT_EQ(loads.started.size(), 5);
    loads.answer(QStringLiteral("A"), online());
    EXPECT_TRUE(waitUntil([&] { return loads.started.size() == 6; }));
    EXPECT_EQ(loads.started.back(), u"F");
    for (const QString& id : {QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")})
        loads.answer(id, online());
    runTask(std::move(refreshing));
    EXPECT_EQ(store->onlinePeerIDs().size(), 6);
}

// The times run separately for the two peers: a is fetched at 1,000 s and b at 1,010 s. One
// microsecond before 1,030 s nobody is due; at 1,030 s a is, while b has 10 s left.
TEST_F(PresenceStoreTest, PeersAreDueThirtySecondsAfterTheirBatchStarted)
{
    signIn();
    sample({QStringLiteral("a")});
    now += 10 * second;
    loads.started.clear();
    sample({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(loads.started, QStringList{QStringLiteral("b")});
    now += 20 * second - 1;
    EXPECT_TRUE(store->dueBatch().isEmpty());
    now += 1;
    EXPECT_EQ(store->dueBatch(), QStringList{QStringLiteral("a")}) << "a's batch started 30 s ago";
    loads.started.clear();
    sample({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(loads.started, QStringList{QStringLiteral("a")});
    loads.started.clear();
    runTask(store->refresh());
    EXPECT_TRUE(loads.started.isEmpty()) << "a second refresh within 30 s fetches nothing";
}

// The sample from 1,000 s would count until 1,035 s, but the failure at 1,030 s removes it early.
// A failed attempt starts the 30 s wait just as a successful one does, so the next try is due at
// 1,060 s.
TEST_F(PresenceStoreTest, AFailedFetchRemovesTheSampleAndIsTriedAgainAfterThirtySeconds)
{
    signIn();
    sample({QStringLiteral("a")});
    now += 30 * second;
    const qint64 failedAt = now;
    store->track({QStringLiteral("a")}, consumer);
    loads.answerAtOnce = Loads::Outcome{true, std::nullopt};
    runTask(store->refresh());
    EXPECT_FALSE(store->observation(QStringLiteral("a")));
    EXPECT_TRUE(store->onlinePeerIDs().isEmpty());
    now = failedAt + 30 * second - 1;
    EXPECT_TRUE(store->dueBatch().isEmpty());
    now = failedAt + 30 * second;
    EXPECT_EQ(store->dueBatch(), QStringList{QStringLiteral("a")});
}

TEST_F(PresenceStoreTest, AHungFetchTimesOutWithoutStalingTheRestOfTheBatch)
{
    signIn();
    store->track({QStringLiteral("a"), QStringLiteral("b")}, consumer);
    auto refreshing = store->refresh();
    ASSERT_EQ(loads.waiting(), 2);
    loads.answer(QStringLiteral("a"), online());
    // Lets the store take in the reply for a, so that only the time-out of b is left to fire.
    spin();
    // b never answers: its time-out ends it as a failure, and the batch applies.
    now += 8 * second;
    EXPECT_EQ(sleeps.fire(PeerPresenceStore::fetchTimeout), 1);
    runTask(std::move(refreshing));
    EXPECT_TRUE(store->isOnline(QStringLiteral("a")));
    EXPECT_FALSE(store->observation(QStringLiteral("b")));
    EXPECT_FALSE(store->hasWorker());
}

// The age of a reply counts from the start of its batch. This one starts at 1,030 s and ends at
// 1,065 s, so its reply is already 35 s old and is not stored; the sample from 1,000 s does not
// survive either.
TEST_F(PresenceStoreTest, ABatchThatEndsTooLateStoresNothing)
{
    signIn();
    sample({QStringLiteral("a")});
    now += 30 * second;
    auto refreshing = store->refresh();
    now += 35 * second;
    loads.answer(QStringLiteral("a"), online());
    runTask(std::move(refreshing));
    EXPECT_FALSE(store->observation(QStringLiteral("a")));
}

TEST_F(PresenceStoreTest, ABatchHoldsAtMostSixteenPeersAndTheRestFollowAtOnce)
{
    signIn();
    QSet<QString> ids;
    for (int i = 0; i < 20; ++i)
        ids << QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
    loads.answerAtOnce = Loads::Outcome{false, online()};
    store->track(ids, consumer);
    store->setNetworkAvailable(false); // nothing runs until the refresh below
    store->setNetworkAvailable(true);
    ASSERT_TRUE(loads.started.isEmpty());
    std::vector<int> batchSizes;
    // The signal carries the whole set of online peers, not the newly added ones, so the second
    // batch of 4 shows up as 16 + 4 = 20. Two entries also mean that a batch is published once and
    // not peer by peer.
    QObject::connect(store.get(), &PeerPresenceStore::onlinePeerIDsChanged, store.get(),
                     [&](const QSet<QString>& online) { batchSizes.push_back(int(online.size())); });
    runTask(store->refresh());
    EXPECT_EQ(batchSizes, (std::vector<int>{16, 20})) << "16 peers, then the 4 left";
    EXPECT_EQ(loads.started.size(), 20);
    EXPECT_FALSE(store->hasWorker());
}

// A batch that is interrupted does not count as an attempt: with the clock standing still, its
// peer is due again as soon as the store is active, without the 30 s wait.
TEST_F(PresenceStoreTest, GoingInactiveDuringABatchDropsItsRepliesAndMakesItsPeersDue)
{
    signIn();
    store->track({QStringLiteral("a")}, consumer);
    auto refreshing = store->refresh();
    ASSERT_EQ(loads.waiting(), 1);
    store->setActive(false);
    loads.answer(QStringLiteral("a"), online());
    runTask(std::move(refreshing));
    EXPECT_FALSE(store->observation(QStringLiteral("a")));
    store->setActive(true);
    EXPECT_EQ(store->dueBatch(), QStringList{QStringLiteral("a")});
    sample({QStringLiteral("a")});
    EXPECT_TRUE(store->isOnline(QStringLiteral("a")));
}

TEST_F(PresenceStoreTest, AutomaticRefreshTicksAndSettlesBeforeEachBatch)
{
    make(true);
    EXPECT_FALSE(store->isTicking());
    signIn();
    store->track({QStringLiteral("a")}, consumer);
    EXPECT_TRUE(store->isTicking());
    EXPECT_TRUE(store->hasWorker());
    EXPECT_TRUE(loads.started.isEmpty()) << "the batch waits for the settling delay";
    store->track({QStringLiteral("a"), QStringLiteral("b")}, consumer); // cancels the settling worker
    // The cancelled worker's sleep has ended and the new worker's has to begin first. Firing
    // before that would find nothing to end, and the batch would never start.
    EXPECT_TRUE(waitUntil([&] { return sleeps.running(PeerPresenceStore::settleDelay) == 1; }));
    loads.answerAtOnce = Loads::Outcome{false, online()};
    sleeps.fire(PeerPresenceStore::settleDelay);
    EXPECT_TRUE(waitUntil([&] { return store->onlinePeerIDs().size() == 2; }));
    // One batch fetched both peers once, so the worker that was cancelled had sent nothing.
    EXPECT_EQ(loads.started, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Signing out stops the ticking even though the peers are still tracked.
    store->setSession(std::nullopt);
    EXPECT_FALSE(store->isTicking());
}
