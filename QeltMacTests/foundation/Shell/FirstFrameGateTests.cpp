#include "Shell/FirstFrameGate.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>

#include <memory>

using namespace qelt;

// Held, each listener runs once after the gate opens however often it was called, in
// the order first called; open, every call runs at once, and holding again holds nothing.
TEST(FirstFrameGate, HeldCallsRunOnceEachAfterItOpensInTheOrderAskedThenEachCallAtOnce)
{
    FirstFrameGate gate;
    QObject context;
    QStringList ran;
    const auto tray = gate.deferring(&context, [&] { ran << QStringLiteral("tray"); });
    const auto notices = gate.deferring(&context, [&] { ran << QStringLiteral("notices"); });
    tray();
    EXPECT_EQ(ran, QStringList{QStringLiteral("tray")}); // not held: at once
    ran.clear();

    gate.hold();
    EXPECT_FALSE(gate.isOpen());
    notices();
    tray();
    notices();
    EXPECT_TRUE(ran.isEmpty());
    gate.open();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("notices"), QStringLiteral("tray")}));

    ran.clear();
    gate.hold();
    EXPECT_TRUE(gate.isOpen());
    tray();
    notices();
    tray();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("tray"), QStringLiteral("notices"), QStringLiteral("tray")}));
}

// A listener whose owner is gone runs neither when the gate opens nor after.
TEST(FirstFrameGate, NothingRunsForAContextThatIsGone)
{
    FirstFrameGate gate;
    auto context = std::make_unique<QObject>();
    int runs = 0;
    const auto listener = gate.deferring(context.get(), [&] { ++runs; });
    gate.hold();
    listener();
    context.reset();
    gate.open();
    listener();
    EXPECT_EQ(runs, 0);
}

// What waits for the frame: done once the gate opens, at once when it is open, and
// cancelled, never left waiting, when the gate goes held.
TEST(FirstFrameGate, OpenedIsDoneWhenTheGateOpensAndCancelledWhenItGoesHeld)
{
    auto gate = std::make_unique<FirstFrameGate>();
    EXPECT_TRUE(gate->opened().isFinished());
    gate->hold();
    const QFuture<void> waiting = gate->opened();
    EXPECT_FALSE(waiting.isFinished());
    gate->open();
    EXPECT_TRUE(waiting.isFinished());
    EXPECT_FALSE(waiting.isCanceled());

    auto held = std::make_unique<FirstFrameGate>();
    held->hold();
    const QFuture<void> orphaned = held->opened();
    held.reset();
    EXPECT_TRUE(orphaned.isFinished());
    EXPECT_TRUE(orphaned.isCanceled());
}
