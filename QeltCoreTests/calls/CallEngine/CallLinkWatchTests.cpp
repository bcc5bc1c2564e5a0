/*
 * Drives a CallLinkWatch through a fake clock and checks the two things it keeps per id: armed
 * watchdogs, which report through a callback, and rungs, which record how far recovery has
 * climbed. Time passes only when a test advances the clock, and ids that go off collect in the rig
 * in order.
 */
#include "CallEngine/CallLinkWatch.h"
#include "CallEngine/FakeCallClock.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

struct WatchRig {
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    // Held by pointer so that a test can destroy it while the watch and the clock live on.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    QStringList fired;
    // Declared last: its initialiser reads clock and context, and reverse destruction ends the
    // watch before the list its callback appends to.
    CallLinkWatch watch{clock, context.get(), [this](const QString& id) { fired << id; }};
};

} // namespace

TEST(CallLinkWatchTests, AWatchdogGoesOffOnceAtItsTimeAndArmingAgainMovesIt)
{
    WatchRig rig;
    rig.watch.arm(QStringLiteral("a"), 5);
    rig.watch.arm(QStringLiteral("b"), 3);
    rig.clock->advance(2);
    // Armed anew: the first watchdog of a is cancelled, the new one goes off 4 s from now.
    rig.watch.arm(QStringLiteral("a"), 4);
    // The clock now stands at 4 s: b was due at 3, while a, armed again at 2, is due at 6.
    rig.clock->advance(2);
    EXPECT_EQ(rig.fired, QStringList{"b"});
    // At 5.5 s the first watchdog of a, due at 5, would already have gone off.
    rig.clock->advance(1.5);
    EXPECT_EQ(rig.fired, QStringList{"b"});
    rig.clock->advance(0.5);
    EXPECT_EQ(rig.fired, (QStringList{"b", "a"}));
    rig.clock->advance(60);
    EXPECT_EQ(rig.fired.size(), 2);
}

TEST(CallLinkWatchTests, ACancelledWatchdogAndOneWhoseContextIsGoneStaySilent)
{
    WatchRig rig;
    rig.watch.arm(QStringLiteral("a"), 1);
    rig.watch.cancel(QStringLiteral("a"));
    rig.watch.cancel(QStringLiteral("nobody"));
    rig.clock->advance(5);
    EXPECT_TRUE(rig.fired.isEmpty());
    rig.watch.arm(QStringLiteral("a"), 1);
    rig.context.reset();
    rig.clock->advance(5);
    EXPECT_TRUE(rig.fired.isEmpty());
}

// The ladder's rungs: after the one reached, else the first while the link is there and the
// second when it is missing or closed.
TEST(CallLinkWatchTests, EachClimbTakesTheRungAfterTheOneReached)
{
    struct Case {
        int reached;
        bool gone;
        int next;
    };
    // Only at rung 0 does gone matter, giving 1 or 2; from 1 on the next rung is reached + 1.
    for (const Case& c : {Case{0, false, 1}, Case{0, true, 2}, Case{1, false, 2}, Case{1, true, 2},
                          Case{2, false, 3}, Case{2, true, 3}, Case{3, false, 4}}) {
        WatchRig rig;
        if (c.reached)
            rig.watch.setRung(QStringLiteral("a"), c.reached);
        EXPECT_EQ(rig.watch.climb(QStringLiteral("a"), c.gone), c.next) << c.reached << " " << c.gone;
        EXPECT_EQ(rig.watch.rung(QStringLiteral("a")), c.next);
        EXPECT_EQ(rig.watch.rung(QStringLiteral("b")), 0);
    }
}

TEST(CallLinkWatchTests, RecoveryIsUnderWayWhileAWatchdogIsArmedOrARungReached)
{
    WatchRig rig;
    EXPECT_FALSE(rig.watch.recovering(QStringLiteral("a")));
    EXPECT_FALSE(rig.watch.anyRung());
    rig.watch.arm(QStringLiteral("a"), 1);
    EXPECT_TRUE(rig.watch.recovering(QStringLiteral("a")));
    // Called directly, with no time passing: it ends the armed state, and no rung is reached yet.
    rig.watch.fired(QStringLiteral("a"));
    EXPECT_FALSE(rig.watch.recovering(QStringLiteral("a")));
    rig.watch.climb(QStringLiteral("a"), false);
    rig.watch.climb(QStringLiteral("b"), true);
    EXPECT_TRUE(rig.watch.recovering(QStringLiteral("a")));
    EXPECT_TRUE(rig.watch.anyRung());
    QStringList climbing = rig.watch.climbing();
    // Sorted so that the check does not depend on the order in which climbing returns the ids.
    climbing.sort();
    EXPECT_EQ(climbing, (QStringList{"a", "b"}));
    EXPECT_TRUE(rig.watch.forget(QStringLiteral("a")));
    // The first call found something to forget and returned true; now nothing is left for a.
    EXPECT_FALSE(rig.watch.forget(QStringLiteral("a")));
    EXPECT_FALSE(rig.watch.recovering(QStringLiteral("a")));
    rig.watch.forgetRungs();
    EXPECT_FALSE(rig.watch.anyRung());
}

TEST(CallLinkWatchTests, ClearingCancelsEveryWatchdogAndForgetsEveryRung)
{
    WatchRig rig;
    rig.watch.arm(QStringLiteral("a"), 1);
    rig.watch.arm(QStringLiteral("b"), 2);
    rig.watch.setRung(QStringLiteral("c"), 2);
    rig.watch.clear();
    // Both watchdogs, due at 1 and 2 s, would go off within this step had they survived.
    rig.clock->advance(10);
    EXPECT_TRUE(rig.fired.isEmpty());
    EXPECT_EQ(rig.clock->pending(), 0);
    EXPECT_FALSE(rig.watch.anyRung());
    EXPECT_FALSE(rig.watch.recovering(QStringLiteral("a")));
}
