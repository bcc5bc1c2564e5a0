#include "Support/SerialQueue.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace qelt {

TEST(SerialQueue, RunsJobsInOrderOffTheCallingThread)
{
    SerialQueue queue(QStringLiteral("qelt.test-queue"));
    std::vector<int> order;
    std::atomic<bool> offThread{true};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 100; ++i)
        queue.submit([&, i] {
            if (std::this_thread::get_id() == caller)
                offThread = false;
            order.push_back(i);
        });
    queue.drain();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(offThread);
}

TEST(SerialQueue, AThrowingJobDoesNotStopTheQueue)
{
    SerialQueue queue(QStringLiteral("qelt.test-queue"));
    int ran = 0;
    queue.submit([] { throw std::runtime_error("boom"); });
    queue.submit([&] { ++ran; });
    queue.drain();
    EXPECT_EQ(ran, 1);
}

TEST(SerialQueue, DestructionRunsJobsAlreadySubmitted)
{
    std::atomic<int> ran{0};
    {
        SerialQueue queue(QStringLiteral("qelt.test-queue"));
        for (int i = 0; i < 10; ++i)
            queue.submit([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 10);
}

TEST(SerialQueue, AUtilityQueueRunsItsJobsBelowItsCreatorsPriority)
{
    const auto niceness = [] { return getpriority(PRIO_PROCESS, id_t(gettid())); };
    const int mine = niceness();
    if (mine + SerialQueue::utilityNiceness > 19)
        GTEST_SKIP() << "this thread is already as nice as it gets";
    const struct {
        SerialQueue::Priority priority;
        int expected;
    } cases[] = {
        {SerialQueue::Priority::normal, mine},
        {SerialQueue::Priority::utility, mine + SerialQueue::utilityNiceness},
    };
    for (const auto& c : cases) {
        SerialQueue queue(QStringLiteral("qelt.test-queue"), c.priority);
        std::atomic<int> seen{-100};
        queue.submit([&] { seen = niceness(); });
        queue.drain();
        EXPECT_EQ(seen.load(), c.expected);
    }
    // The caller's own priority is left as it was.
    EXPECT_EQ(niceness(), mine);
}

namespace {

// How many of this process's threads carry the name.
int threadsNamed(const QByteArray& name)
{
    int found = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++found;
    }
    return found;
}

// The state letter of the process's thread of that name ('R' running, 'S' asleep), or 0.
char threadState(const QByteArray& name)
{
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        // "tid (comm) S ...": the state follows the name's closing parenthesis.
        const QByteArray line = stat.readAll();
        const qsizetype at = line.lastIndexOf(')');
        return at >= 0 && at + 2 < line.size() ? line[at + 2] : 0;
    }
    return 0;
}

// Polls until the condition holds (another thread's counter or state), without sleeping:
// a worker told of a job stays awake for it only briefly.
template<typename F>
bool eventually(F condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

// Told of a job, the worker wakes and takes the jobs that follow as they come, in their
// order, with no wake of its own; told while it has work, it takes no wake ahead.
TEST(SerialQueue, AToldWorkerTakesTheJobsThatFollowInOrder)
{
    SerialQueue queue(QStringLiteral("qelt.told-queue"));
    std::vector<int> order;
    queue.submit([&] { order.push_back(0); });
    queue.drain();
    // Awake long enough that this thread's own pauses cannot outlast it.
    queue.expect(std::chrono::seconds(30));
    ASSERT_TRUE(eventually([] { return threadState("qelt.told-queue") == 'R'; }));
    for (int i = 1; i <= 3; ++i)
        queue.submit([&, i] { order.push_back(i); });
    queue.drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(queue.expectationsLapsed(), 0u);
    // Told while a job runs, or again before its job came, the worker takes no tell.
    std::atomic<bool> release{false};
    queue.submit([&] {
        while (!release)
            std::this_thread::yield();
        order.push_back(4);
    });
    queue.expect();
    queue.expect();
    release = true;
    queue.submit([&] { order.push_back(5); });
    queue.drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(queue.tellsTaken(), 1u);
}

// A told worker given no job goes back to sleep: it spends nothing until the next job, which
// still runs, and a failing job after a tell leaves the queue going.
TEST(SerialQueue, AToldWorkerGivenNoJobGoesBackToSleep)
{
    SerialQueue queue(QStringLiteral("qelt.lapse-q"));
    queue.submit([] {});
    queue.drain();
    queue.expect();
    ASSERT_TRUE(eventually([&] { return queue.expectationsLapsed() == 1; }));
    EXPECT_TRUE(eventually([] { return threadState("qelt.lapse-q") == 'S'; }));
    EXPECT_EQ(queue.tellsTaken(), 1u);
    int ran = 0;
    queue.expect();
    queue.submit([] { throw std::runtime_error("boom"); });
    queue.submit([&] { ++ran; });
    queue.drain();
    EXPECT_EQ(ran, 1);
}

// Told while it works that a job follows, the worker stays awake once its jobs are done and
// takes that job with no wake; told with no job it wakes at once, and given none it goes
// back to sleep. A tell of either kind is taken once until its job comes.
TEST(SerialQueue, AWorkerToldOfAJobAfterItsOwnStaysAwakeForIt)
{
    SerialQueue queue(QStringLiteral("qelt.after-q"));
    std::vector<int> order;
    std::atomic<bool> release{false};
    queue.submit([&] {
        while (!release)
            std::this_thread::yield();
        order.push_back(0);
    });
    queue.submit([&] { order.push_back(1); });
    queue.expectAfterJobs(std::chrono::seconds(30));
    queue.expectAfterJobs(std::chrono::seconds(30));
    queue.expect(std::chrono::seconds(30));
    // One handed on while they run goes before the job told of, and keeps the tell.
    queue.submit([&] { order.push_back(2); });
    release = true;
    queue.drain();
    // Long past the time a worker takes to fall asleep, it is still awake.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(threadState("qelt.after-q"), 'R');
    queue.submit([&] { order.push_back(3); });
    queue.drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(queue.tellsTaken(), 1u);
    EXPECT_EQ(queue.expectationsLapsed(), 0u);
    EXPECT_TRUE(eventually([] { return threadState("qelt.after-q") == 'S'; }));

    queue.expectAfterJobs();
    ASSERT_TRUE(eventually([&] { return queue.expectationsLapsed() == 1; }));
    EXPECT_TRUE(eventually([] { return threadState("qelt.after-q") == 'S'; }));
    EXPECT_EQ(queue.tellsTaken(), 2u);
    queue.submit([&] { order.push_back(4); });
    queue.drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Of the workers told inside a relay, the first wakes at once and the others sleep on until
// the relay ends; then they wake through the first, whether it has woken by then or not,
// and each takes its job. A queue gone before the relay ends leaves nothing for the others'
// wakes to touch.
TEST(SerialQueue, WorkersToldInsideARelayWakeWhenItEnds)
{
    struct Case {
        const char* name;
        bool firstAwake; // told before, and awake for that job when the relay's tells come
        bool lastGone;   // the last queue destroyed inside the relay
    };
    for (const Case c : {Case{"asleep", false, false}, Case{"first awake", true, false},
                         Case{"one gone", false, true}}) {
        SCOPED_TRACE(c.name);
        const std::array<QByteArray, 3> names = {"qelt.relay-a", "qelt.relay-b", "qelt.relay-c"};
        std::vector<std::unique_ptr<SerialQueue>> queues;
        for (const QByteArray& name : names) {
            queues.push_back(std::make_unique<SerialQueue>(QString::fromLatin1(name)));
            queues.back()->submit([] {});
            queues.back()->drain();
            ASSERT_TRUE(eventually([&] { return threadState(name) == 'S'; }));
        }
        if (c.firstAwake) {
            // Awake once it took the tell: a thread merely runnable has not yet.
            const quint64 woke = queues[0]->wakesTaken();
            queues[0]->expect(std::chrono::seconds(30));
            ASSERT_TRUE(eventually([&] { return queues[0]->wakesTaken() > woke; }));
        }
        {
            const SerialQueue::WakeRelay relay;
            for (const auto& queue : queues)
                queue->expect(std::chrono::seconds(30));
            // An inner relay leaves the gathering to the outer one.
            { const SerialQueue::WakeRelay inner; }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (size_t i = 1; i < names.size(); ++i)
                EXPECT_EQ(threadState(names[i]), 'S') << names[i].constData();
            if (c.lastGone)
                queues.pop_back();
        }
        // The later ones first: a job of the first would pass on what it holds.
        for (size_t i = queues.size(); i-- > 0;) {
            EXPECT_TRUE(eventually([&] { return threadState(names[i]) == 'R'; })) << names[i].constData();
            std::atomic<bool> ran{false};
            queues[i]->submit([&] { ran = true; });
            queues[i]->drain();
            EXPECT_TRUE(ran.load());
            EXPECT_EQ(queues[i]->expectationsLapsed(), 0u) << names[i].constData();
        }
        // Awake by the relay's end, waiting for the job it was told of, the first woke the
        // others, not the thread that told them.
        EXPECT_EQ(queues[0]->wakesPassedOn(), 2u);
    }
}

// Destroyed while told, awake or not yet, the queue has run its jobs and stops at once,
// not when the time it would wait for the job runs out.
TEST(SerialQueue, DestructionWhileToldStopsTheWorker)
{
    std::atomic<int> ran{0};
    for (const bool awake : {false, true}) {
        SerialQueue queue(QStringLiteral("qelt.told-queue"));
        queue.submit([&] { ++ran; });
        queue.drain();
        queue.expect(std::chrono::seconds(60));
        if (awake) {
            ASSERT_TRUE(eventually([] { return threadState("qelt.told-queue") == 'R'; }));
        }
    }
    EXPECT_EQ(ran.load(), 2);
}

// A queue made and not used has no thread; its first job starts the one thread, which the
// job knows as the queue's own.
TEST(SerialQueue, TheThreadStartsWithTheFirstJob)
{
    {
        SerialQueue idle(QStringLiteral("qelt.idle-queue"));
        // Told of a job, a queue without a thread starts none either.
        idle.expect();
        EXPECT_EQ(threadsNamed("qelt.idle-queue"), 0);
        EXPECT_FALSE(idle.isCurrentThread());
        idle.drain(); // nothing to wait for
    }
    SerialQueue queue(QStringLiteral("qelt.lazy-queue"));
    EXPECT_EQ(threadsNamed("qelt.lazy-queue"), 0);
    std::atomic<bool> ownThread{false};
    for (int i = 0; i < 3; ++i)
        queue.submit([&] { ownThread = queue.isCurrentThread(); });
    queue.drain();
    EXPECT_TRUE(ownThread.load());
    EXPECT_FALSE(queue.isCurrentThread());
    EXPECT_EQ(threadsNamed("qelt.lazy-queue"), 1);
}

// A cache a job made is let go on the worker once the worker idles, once for each time it
// is made; a worker that is never idle that long, and any other thread, keep theirs.
TEST(SerialQueue, AWorkersCacheIsReleasedThereOnceItIdles)
{
    SerialQueue queue(QStringLiteral("qelt.idle-release"));
    queue.setIdleTime(std::chrono::milliseconds(10));
    std::atomic<int> released{0};
    std::atomic<int> releasedElsewhere{0};
    const auto make = [&] {
        queue.submit([&] {
            SerialQueue::releaseWhenIdle([&] { ++(queue.isCurrentThread() ? released : releasedElsewhere); });
        });
    };
    const auto awaitReleases = [&](int count) {
        for (int i = 0; i < 1000 && released.load() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    make();
    awaitReleases(1);
    EXPECT_EQ(released.load(), 1);
    // Forgotten once run: more jobs and more idle time release nothing more.
    queue.submit([] {});
    queue.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(released.load(), 1);
    make();
    awaitReleases(2);
    EXPECT_EQ(released.load(), 2);
    EXPECT_EQ(releasedElsewhere.load(), 0);

    std::atomic<int> kept{0};
    SerialQueue::releaseWhenIdle([&] { ++kept; }); // this thread is no queue's
    {
        SerialQueue busy(QStringLiteral("qelt.busy-queue"));
        busy.setIdleTime(std::chrono::hours(1));
        busy.submit([&] { SerialQueue::releaseWhenIdle([&] { ++kept; }); });
        for (int i = 0; i < 10; ++i)
            busy.submit([] {});
        busy.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } // its end does not run the release either
    EXPECT_EQ(kept.load(), 0);
}

// Started by another thread than its creator, a queue still runs at its creator's priority,
// and a utility one below it.
TEST(SerialQueue, AQueueStartedFromANicerThreadTakesItsCreatorsPriority)
{
    const auto niceness = [] { return getpriority(PRIO_PROCESS, id_t(gettid())); };
    const int mine = niceness();
    if (mine + 2 * SerialQueue::utilityNiceness > 19)
        GTEST_SKIP() << "this thread is already too nice";
    SerialQueue utility(QStringLiteral("qelt.test-utility"), SerialQueue::Priority::utility);
    std::atomic<int> seen{-100};
    // A nicer thread, as another utility queue's job is, hands it its first job.
    std::thread([&] {
        setpriority(PRIO_PROCESS, id_t(gettid()), mine + 1);
        utility.submit([&] { seen = niceness(); });
    }).join();
    utility.drain();
    EXPECT_EQ(seen.load(), mine + SerialQueue::utilityNiceness);
}

} // namespace qelt
