/*
 * Drives a CallNetWatch through network reports on a fake clock and counts the switches it
 * announces. A report goes from RigNet to the handler that start() registered, then through
 * take(), which classifies the kind, and settle(), which acts on that reaction; the switch
 * callback comes later, once the clock has moved a full hold. The kind must be set before start(),
 * because the subscription reports it at once as the baseline. The tests move the clock by hand
 * with advance(), so the expectations can sit exactly on the edges of the hold.
 */
#include "CallEngine/CallNetWatch.h"
#include "CallEngine/CallEngineRig.h"
#include "CallEngine/FakeCallClock.h"
#include "CallPorts/CallTiming.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

using Reaction = NetSwitchTracker::Reaction;

// A watch whose owner takes every kind reported and shows it, as the engine does.
struct NetRig {
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    std::shared_ptr<RigNet> net = std::make_shared<RigNet>();
    int switches = 0;
    QList<Reaction> taken;
    // Declared last because its initialiser uses the clock, the context and the net above, and so
    // that it is destroyed before them. The final callback captures this, so a rig has to stay
    // where it was built.
    CallNetWatch watch{clock, context.get(),
                       [net = net](QObject* context, std::function<void(std::optional<NetKind>)> handler) {
                           // Registers the handler and then calls it synchronously, so start() has
                           // already produced the first reaction by the time it returns.
                           net->subscribers.emplace_back(context, handler);
                           handler(net->kind);
                       },
                       [this] { ++switches; }};

    void start()
    {
        watch.start([this](std::optional<NetKind> kind) {
            if (!kind)
                return;
            // take() has to run before settle(), which works on its reaction. An empty kind is
            // dropped above and reaches neither.
            const Reaction reaction = watch.take(*kind);
            taken << reaction;
            watch.settle(reaction);
        });
    }
};

} // namespace

TEST(CallNetWatchTests, ASwitchCountsOnceItHeldAndOnlyTheLastOfQuickSwitches)
{
    NetRig rig;
    rig.net->kind = NetKind::wifi;
    rig.start();
    EXPECT_EQ(rig.taken, QList<Reaction>{Reaction::baseline}) << "the current kind first";
    EXPECT_EQ(rig.watch.kind(), NetKind::wifi);
    EXPECT_FALSE(rig.watch.switchWaiting());

    rig.net->report(NetKind::mobile);
    EXPECT_TRUE(rig.watch.switchWaiting());
    rig.clock->advance(CallTiming::netSwitchDebounce / 2);
    // Half a hold has passed since mobile. After the next half, mobile alone would have been due,
    // but vpn is then just half a hold old; the third half completes vpn's own hold and gives the
    // single switch.
    rig.net->report(NetKind::vpn);
    rig.clock->advance(CallTiming::netSwitchDebounce / 2);
    EXPECT_EQ(rig.switches, 0) << "the second switch started the hold anew";
    rig.clock->advance(CallTiming::netSwitchDebounce / 2);
    EXPECT_EQ(rig.switches, 1);
    EXPECT_FALSE(rig.watch.switchWaiting());
    rig.clock->advance(60);
    EXPECT_EQ(rig.switches, 1);
    EXPECT_EQ(rig.watch.tracker().lastReal(), NetKind::vpn);
}

// A drop to no network and back to the same one is no switch.
TEST(CallNetWatchTests, ADropAndAReturnToTheSameNetworkIsNoSwitch)
{
    NetRig rig;
    rig.net->kind = NetKind::wifi;
    rig.start();
    rig.net->report(NetKind::none);
    rig.net->report(NetKind::wifi);
    rig.net->report(NetKind::wifi);
    EXPECT_EQ(rig.taken, (QList<Reaction>{Reaction::baseline, Reaction::settled, Reaction::settled, Reaction::ignored}));
    EXPECT_FALSE(rig.watch.switchWaiting());
    rig.clock->advance(60);
    EXPECT_EQ(rig.switches, 0);
}

// A drop while a switch waits, as a phone's mobile link does when it takes over from Wi-Fi:
// the tracker reads the return to the new network as no switch, yet the call still has the
// paths of the network before.
TEST(CallNetWatchTests, ADropWhileASwitchWaitsLeavesItOwedUntilTheNetworkIsBack)
{
    struct Step {
        NetKind kind;
        double after;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        // Switches announced up to just before a full hold after the last step; heldAfter is the
        // count once that hold is complete.
        int heldDuring;
        int heldAfter;
    };
    // Two quick waits come to 6/8 of a hold. In the first row mobile therefore returns inside the
    // original hold, which would end 2/8 later; the expected count of 0 until a whole hold after
    // the return shows that the time starts anew.
    const double quick = CallTiming::netSwitchDebounce * 3 / 8;
    const std::vector<Row> rows{
        {"back on the new network inside the hold",
         {{NetKind::wifi, 0}, {NetKind::mobile, quick}, {NetKind::none, quick}, {NetKind::mobile, 0}}, 0, 1},
        {"back on the new network after a long drop",
         {{NetKind::wifi, 0}, {NetKind::mobile, quick}, {NetKind::none, 60}, {NetKind::mobile, 0}}, 0, 1},
        {"a drop that lasts", {{NetKind::wifi, 0}, {NetKind::mobile, quick}, {NetKind::none, 60}}, 0, 0},
        {"back on the network before",
         {{NetKind::wifi, 0}, {NetKind::mobile, quick}, {NetKind::none, quick}, {NetKind::wifi, 0}}, 0, 1},
        {"a switch that held, then a drop and back",
         {{NetKind::wifi, 0}, {NetKind::mobile, 1}, {NetKind::none, quick}, {NetKind::mobile, 0}}, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NetRig rig;
        rig.net->kind = row.steps.front().kind;
        rig.start();
        for (std::size_t i = 1; i < row.steps.size(); ++i) {
            rig.clock->advance(row.steps[i - 1].after);
            rig.net->report(row.steps[i].kind);
        }
        rig.clock->advance(row.steps.back().after);
        EXPECT_EQ(rig.switches, row.heldDuring);
        rig.clock->advance(CallTiming::netSwitchDebounce - 0.1);
        EXPECT_EQ(rig.switches, row.heldDuring) << "not before the return held";
        rig.clock->advance(0.1);
        EXPECT_EQ(rig.switches, row.heldAfter);
        rig.clock->advance(60);
        EXPECT_EQ(rig.switches, row.heldAfter);
    }
}

// Stopped: no kind comes, a waiting switch is dropped, and a start again begins from the
// kind the device has then.
TEST(CallNetWatchTests, StoppingEndsTheWatchAndAWaitingSwitch)
{
    NetRig rig;
    rig.net->kind = NetKind::wifi;
    rig.start();
    rig.net->report(NetKind::mobile);
    rig.watch.stop();
    EXPECT_FALSE(rig.watch.kind());
    // wifi and mobile give the two reactions counted below; a third would mean that vpn still
    // reached the handler after the stop.
    rig.net->report(NetKind::vpn);
    rig.clock->advance(60);
    EXPECT_EQ(rig.switches, 0);
    EXPECT_EQ(rig.taken.size(), 2);

    rig.start();
    EXPECT_EQ(rig.taken.last(), Reaction::baseline) << "the network before the stop is forgotten";
    EXPECT_EQ(rig.watch.kind(), NetKind::vpn);
}

TEST(CallNetWatchTests, WithoutAWatchOrOnceGoneNothingComes)
{
    auto clock = std::make_shared<FakeCallClock>();
    QObject context;
    int switches = 0;
    {
        CallNetWatch none(clock, &context, {}, [&] { ++switches; });
        int handled = 0;
        none.start([&](std::optional<NetKind>) { ++handled; });
        EXPECT_EQ(handled, 0);
        EXPECT_FALSE(none.kind());
    }
    {
        CallNetWatch watch(clock, &context, {}, [&] { ++switches; });
        // take() and settle() work without a subscription, so they are called by hand here: wifi
        // is the baseline and mobile the switch still waiting when the scope destroys the watch.
        watch.settle(watch.take(NetKind::wifi));
        watch.settle(watch.take(NetKind::mobile));
        ASSERT_TRUE(watch.switchWaiting());
    }
    EXPECT_EQ(clock->pending(), 0);
    clock->advance(60);
    EXPECT_EQ(switches, 0) << "a switch that waited for a watch now gone";
}
