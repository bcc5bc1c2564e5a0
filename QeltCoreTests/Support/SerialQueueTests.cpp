#include "Support/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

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

} // namespace qelt
