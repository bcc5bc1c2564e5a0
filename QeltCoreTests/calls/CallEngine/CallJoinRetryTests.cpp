#include "CallEngine/CallJoinRetry.h"
#include "CallEngine/FakeCallClock.h"
#include "CallPorts/CallTiming.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

struct RetryRig {
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    bool inRoom = true;
    bool alone = true;
    int rejoins = 0;
    CallJoinRetry retry{clock, context.get(),
                        {[this] { return inRoom; }, [this] { return alone; }, [this] { ++rejoins; }}};
};

constexpr double interval = CallTiming::joinRetryInterval;

} // namespace

TEST(CallJoinRetryTests, TheEntryIsRepeatedEveryIntervalUpToItsMostThenNoMore)
{
    RetryRig rig;
    rig.retry.start();
    rig.clock->advance(interval - 0.1);
    EXPECT_EQ(rig.rejoins, 0);
    rig.clock->advance(0.1);
    EXPECT_EQ(rig.rejoins, 1);
    rig.clock->advance(interval * (CallTiming::joinRetryMax - 1));
    EXPECT_EQ(rig.rejoins, CallTiming::joinRetryMax);
    EXPECT_TRUE(rig.retry.repeating());
    rig.clock->advance(interval);
    EXPECT_EQ(rig.rejoins, CallTiming::joinRetryMax);
    EXPECT_FALSE(rig.retry.repeating()) << "the repeat after the last ends them";

    rig.retry.start();
    rig.clock->advance(interval * 3);
    EXPECT_EQ(rig.rejoins, CallTiming::joinRetryMax + 3) << "a start counts from none";
}

// A repeat that finds someone in the call, or the call out of its room, ends the repeats for
// good; so does the server's answer.
TEST(CallJoinRetryTests, SomeoneThereTheRoomGoneOrTheAnswerEndTheRepeats)
{
    struct Case {
        const char* name;
        std::function<void(RetryRig&)> change;
    };
    const std::vector<Case> cases{
        {"someone joined", [](RetryRig& rig) { rig.alone = false; }},
        {"out of the room", [](RetryRig& rig) { rig.inRoom = false; }},
        {"the server answered", [](RetryRig& rig) { rig.retry.stop(); }},
    };
    for (const Case& c : cases) {
        RetryRig rig;
        rig.retry.start();
        rig.clock->advance(interval * 2);
        ASSERT_EQ(rig.rejoins, 2) << c.name;
        c.change(rig);
        rig.clock->advance(interval);
        EXPECT_FALSE(rig.retry.repeating()) << c.name;
        rig.alone = rig.inRoom = true;
        rig.clock->advance(interval * 5);
        EXPECT_EQ(rig.rejoins, 2) << c.name;
    }
}

TEST(CallJoinRetryTests, AfterTheServerHoldsTheEarlierConnectionTheEntryGoesOnceMore)
{
    RetryRig rig;
    rig.alone = false; // the repeats do not come into it
    rig.retry.afterMine();
    rig.clock->advance(CallTiming::mineRetryInterval / 2);
    rig.retry.afterMine(); // the wait starts again; one entry only
    rig.clock->advance(CallTiming::mineRetryInterval / 2);
    EXPECT_EQ(rig.rejoins, 0);
    rig.clock->advance(CallTiming::mineRetryInterval / 2);
    EXPECT_EQ(rig.rejoins, 1);
    rig.clock->advance(60);
    EXPECT_EQ(rig.rejoins, 1);

    rig.retry.afterMine();
    rig.retry.cancelMine(); // let in meanwhile
    rig.retry.afterMine();
    rig.inRoom = false; // the call left its room meanwhile
    rig.clock->advance(60);
    EXPECT_EQ(rig.rejoins, 1);
}

TEST(CallJoinRetryTests, NoTimerOutlivesIt)
{
    auto clock = std::make_shared<FakeCallClock>();
    QObject context;
    int rejoins = 0;
    {
        CallJoinRetry retry(clock, &context, {[] { return true; }, [] { return true; }, [&] { ++rejoins; }});
        retry.start();
        retry.afterMine();
    }
    EXPECT_EQ(clock->pending(), 0);
    clock->advance(60);
    EXPECT_EQ(rejoins, 0);
}
