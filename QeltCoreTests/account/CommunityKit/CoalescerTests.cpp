// One run at a time, at most one rerun, and nothing of a cancelled or ended run.

#include "CommunityKitFixture.h"

#include "CommunityKit/Coalescer.h"

namespace qelt::test {
namespace {

struct Counted {
    int started = 0;
    int finished = 0;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

Coalescer::Work countingWork(std::shared_ptr<Counted> counted)
{
    return [counted](CancelToken) -> QCoro::Task<void> {
        return [](std::shared_ptr<Counted> c) -> QCoro::Task<void> {
            ++c->started;
            auto gate = c->gate;
            co_await gate->wait();
            ++c->finished;
        }(counted);
    };
}

TEST(CoalescerTest, RequestsDuringARunGiveExactlyOneRerun)
{
    auto counted = std::make_shared<Counted>();
    Coalescer coalescer(countingWork(counted));
    coalescer.schedule();
    EXPECT_TRUE(coalescer.isRunning());
    // The work starts once the caller's step has finished.
    EXPECT_EQ(counted->started, 0);
    spin();
    EXPECT_EQ(counted->started, 1);
    for (int i = 0; i < 10; ++i)
        coalescer.schedule();
    counted->gate->open();
    spin();
    EXPECT_EQ(counted->started, 2);
    EXPECT_EQ(counted->finished, 2);
    EXPECT_FALSE(coalescer.isRunning());
    // After the last run: a fresh run, not a rerun mark.
    coalescer.schedule();
    spin();
    EXPECT_EQ(counted->started, 3);
}

TEST(CoalescerTest, CancelledRunNeitherRerunsNorClearsTheNewOne)
{
    auto counted = std::make_shared<Counted>();
    Coalescer coalescer(countingWork(counted));
    coalescer.schedule();
    spin();
    coalescer.schedule(); // a rerun mark for the old run
    coalescer.cancel();
    EXPECT_FALSE(coalescer.isRunning());
    EXPECT_FALSE(coalescer.again());
    coalescer.schedule();
    EXPECT_TRUE(coalescer.isRunning());
    counted->gate->open(); // the old run (and, once started, the new one) ends
    spin();
    EXPECT_EQ(counted->started, 2);
    EXPECT_FALSE(coalescer.isRunning());
}

TEST(CoalescerTest, CancelHandsTheWorkACancelledToken)
{
    auto seen = std::make_shared<CancelToken>();
    auto gate = std::make_shared<Gate>();
    Coalescer coalescer([seen, gate](CancelToken cancel) -> QCoro::Task<void> {
        *seen = cancel;
        return gate->wait();
    });
    coalescer.schedule();
    spin();
    EXPECT_FALSE(seen->isCancelled());
    coalescer.cancel();
    EXPECT_TRUE(seen->isCancelled());
    gate->open();
    spin();
}

TEST(CoalescerTest, DestroyedBeforeItsRunStartsRunsNoWork)
{
    auto counted = std::make_shared<Counted>();
    {
        Coalescer coalescer(countingWork(counted));
        coalescer.schedule();
    }
    spin();
    EXPECT_EQ(counted->started, 0);
}

TEST(CoalescerTest, IdleWaitsForTheRerun)
{
    auto counted = std::make_shared<Counted>();
    Coalescer coalescer(countingWork(counted));
    EXPECT_NO_THROW(runTask(coalescer.idle(), std::chrono::seconds(2)));
    coalescer.schedule();
    spin();
    coalescer.schedule();
    bool idle = false;
    [](Coalescer* c, bool* done) -> QCoro::Task<void> {
        co_await c->idle();
        *done = true;
    }(&coalescer, &idle);
    counted->gate->open();
    spin();
    EXPECT_TRUE(idle);
    EXPECT_EQ(counted->finished, 2);
}

TEST(CoalescerTest, AnAtOnceRunStartsInsideTheRequestAndStillRerunsOnce)
{
    auto counted = std::make_shared<Counted>();
    Coalescer coalescer(countingWork(counted), Coalescer::Start::atOnce);
    coalescer.schedule();
    EXPECT_EQ(counted->started, 1);
    for (int i = 0; i < 10; ++i)
        coalescer.schedule();
    EXPECT_EQ(counted->started, 1);
    counted->gate->open();
    spin();
    EXPECT_EQ(counted->started, 2);
    EXPECT_EQ(counted->finished, 2);
    EXPECT_FALSE(coalescer.isRunning());

    // Work that never waits has ended, rerun included, when the request returns.
    int runs = 0;
    Coalescer* self = nullptr;
    Coalescer quick(
        [&runs, &self]() -> QCoro::Task<void> {
            if (++runs == 1)
                self->schedule();
            co_return;
        },
        Coalescer::Start::atOnce);
    self = &quick;
    quick.schedule();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(quick.isRunning());
    EXPECT_NO_THROW(runTask(quick.idle(), std::chrono::seconds(2)));
}

} // namespace
} // namespace qelt::test
