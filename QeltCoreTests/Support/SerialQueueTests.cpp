#include "Support/SerialQueue.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <atomic>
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

} // namespace

// A queue made and not used has no thread; its first job starts the one thread, which the
// job knows as the queue's own.
TEST(SerialQueue, TheThreadStartsWithTheFirstJob)
{
    {
        SerialQueue idle(QStringLiteral("qelt.idle-queue"));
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
