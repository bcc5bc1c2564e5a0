/*
 * Checks that coroutines waiting on one SharedTask resume in the order they came, and that waiting
 * on a finished one goes straight on.
 */
#include "Support/SharedTask.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qelt;

namespace {
QCoro::Task<void> waitFor(SharedTask task, std::vector<int>* order, int me)
{
    co_await task;
    order->push_back(me);
}

QCoro::Task<void> failAfter(SharedTask gate)
{
    co_await gate;
    throw std::runtime_error("teardown failed");
}
} // namespace

TEST(SharedTaskTests, EveryWaiterResumesInTurnAndLateWaitersDoNotWait)
{
    SharedTask task;
    std::vector<int> order;
    auto first = waitFor(task, &order, 1);
    auto second = waitFor(task, &order, 2);
    EXPECT_TRUE(order.empty());
    task.finish();
    // Finishing twice resumes nobody twice: order stays {1, 2}.
    task.finish();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    auto late = waitFor(task, &order, 3);
    auto born = waitFor(SharedTask::finished(), &order, 4);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    // A task that throws still lets its waiters go on.
    SharedTask gate;
    // failAfter() is held at the gate, so run is not done until gate.finish() lets it go on to its
    // throw.
    const SharedTask run = SharedTask::run(failAfter(gate));
    auto waiter = waitFor(run, &order, 5);
    EXPECT_FALSE(run.isDone());
    gate.finish();
    EXPECT_TRUE(run.isDone());
    EXPECT_EQ(order.back(), 5);
}
