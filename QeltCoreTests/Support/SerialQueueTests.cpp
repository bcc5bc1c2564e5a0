#include "Support/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace qelt
