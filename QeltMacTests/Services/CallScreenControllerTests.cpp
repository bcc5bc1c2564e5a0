// One call window's controller over the coordinator's call state, with u1's coordinator
// and u2's engine on the rig's call server and the virtual clock: the screen's life, its
// closing and hang-up, errors, adding people and the menus' delayed actions.

#include "Services/CallScreenController.h"

#include "CallEngine/CallCoordinatorRig.h"
#include "CallMedia/CallScreenState.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The controller is declared last and so goes first, while the state, the rigs and the log its
// callbacks write to still exist.
struct Screen {
    FakeCallServer server;
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    CoordinatorRig me{QStringLiteral("u1"), clock};
    EngineRig two{QStringLiteral("u2"), clock};
    CoordinatorCallState state{me.coordinator, CallScreenMedia{[] { return true; }, [](const QString&) {}}};
    // Calls to the host in the order they came. Comparing the whole list shows both the order and
    // that nothing was called twice.
    QStringList host;
    bool invites = true;
    std::unique_ptr<CallScreenController> controller;

    explicit Screen(CallUI::Route route = {QStringLiteral("dm-2"), QStringLiteral("u2 name"), false, false, true})
    {
        server.attach(QStringLiteral("u1"), me);
        server.attach(QStringLiteral("u2"), two);
        // Each peer counts as linked as soon as it is prepared, so a call can reach talking
        // without a real connection.
        two.media->prepare = me.media->prepare = [](FakeCallPeer& p) { p.linked = true; };
        CallScreenHost h;
        h.showMessage = [this](const QString& text) { host << QStringLiteral("message ") + text; };
        h.close = [this] { host << QStringLiteral("close"); };
        h.presentInvite = [this]() -> QCoro::Task<bool> {
            host << QStringLiteral("invite");
            co_return invites;
        };
        h.endSystemCall = [this](const QString& room) { host << QStringLiteral("endSystemCall ") + room; };
        h.setNoticeClearance = [](std::optional<double>) {};
        controller = std::make_unique<CallScreenController>(state, route, h, clock);
    }

    // Lets the server and the queued change deliveries run, and the phases settle.
    void settle()
    {
        // One round is not enough: a delivered message can queue a change, which can send another
        // message. Each round also moves the clock by the least time between two phases, so that a
        // held-back phase can show.
        for (int i = 0; i < 5; ++i) {
            server.deliver();
            QCoreApplication::processEvents();
            clock->advance(CallTiming::phaseMinInterval);
        }
    }
    void answer()
    {
        two.engine->acceptIncoming(QStringLiteral("dm-2"), false, QStringLiteral("u1 name"));
        settle();
    }
};

} // namespace

TEST(CallScreenController, StartJoinsOnceAndTheEndOfTheCallClosesTheWindowOnce)
{
    Screen s;
    s.controller->start();
    s.controller->start();
    s.settle();
    EXPECT_TRUE(s.me.current().active());
    EXPECT_TRUE(s.me.current().screenOpen());
    s.answer();
    ASSERT_EQ(s.me.current().phase(), CallPhase::talking);
    EXPECT_TRUE(s.controller->wasActive());

    // The other side's leave ends the call here too, which is what closes the window.
    s.two.engine->leave();
    s.settle();
    EXPECT_FALSE(s.me.current().active());
    EXPECT_EQ(s.host, QStringList{QStringLiteral("close")});
    EXPECT_TRUE(s.controller->ending());

    s.controller->stop();
    s.controller->stop();
    // Two stops add a single entry: the system call is ended once, and only after the close.
    EXPECT_EQ(s.host, (QStringList{QStringLiteral("close"), QStringLiteral("endSystemCall dm-2")}));
    EXPECT_FALSE(s.me.current().screenOpen());
}

TEST(CallScreenController, AFailedJoinShowsItsErrorOnceAndClosesOnce)
{
    Screen s;
    // The join fails on this side before anyone is called, and the host must hear the reason
    // before it is told to close.
    s.me.media->microphoneWorks = false;
    s.controller->start();
    s.settle();
    ASSERT_FALSE(s.me.current().active());
    ASSERT_TRUE(s.state.lastError());
    EXPECT_EQ(s.host, (QStringList{QStringLiteral("message ") + *s.state.lastError(), QStringLiteral("close")}));
    EXPECT_TRUE(s.controller->ending());
}

TEST(CallScreenController, ClosingARingingCallHangsUpOnceAndATalkingOneIsOnlyMinimised)
{
    {
        Screen ringing;
        ringing.controller->start();
        ringing.settle();
        // The precondition for this half: a call that cannot be minimised is hung up when its
        // screen closes.
        ASSERT_FALSE(ringing.state.canMinimize());
        ringing.controller->closeScreen();
        ringing.controller->closeScreen();
        ringing.settle();
        EXPECT_FALSE(ringing.me.current().active()) << "the call left";
        EXPECT_EQ(ringing.host, QStringList{QStringLiteral("close")});
    }
    {
        Screen talking;
        talking.controller->start();
        talking.answer();
        ASSERT_TRUE(talking.state.canMinimize());
        talking.controller->closeScreen();
        talking.settle();
        EXPECT_TRUE(talking.me.current().active()) << "the call goes on without its window";
        EXPECT_FALSE(talking.me.current().screenOpen());
        talking.controller->stop();
        // Unlike the stop after an ended call, this one must not end the system call, because the
        // call is still running.
        EXPECT_EQ(talking.host, QStringList{QStringLiteral("close")}) << "no system call ended";
    }
}

TEST(CallScreenController, AHangUpAfterTheStopLeavesWithoutClosing)
{
    Screen s;
    s.controller->start();
    s.answer();
    s.controller->stop();
    // The screen is already gone, so the hang-up must leave the call without asking the host to
    // close again.
    SharedTask::run(s.controller->hangUp());
    s.settle();
    EXPECT_FALSE(s.me.current().active());
    EXPECT_FALSE(s.host.contains(QStringLiteral("close")));
}

TEST(CallScreenController, HoldWaitsForTheAnswer)
{
    Screen s;
    s.controller->start();
    s.settle();
    s.controller->toggleHold();
    s.settle();
    EXPECT_FALSE(s.state.onHold()) << "not answered yet";
    s.answer();
    // The early toggle was dropped, not remembered: had it been kept until the answer, this second
    // one would release the hold and the check below would fail.
    s.controller->toggleHold();
    s.settle();
    EXPECT_TRUE(s.state.onHold());
}

TEST(CallScreenController, AddingPeopleOpensTheInviteSheetWhileTheRoomHasPlace)
{
    Screen s;
    s.controller->start();
    s.answer();
    ASSERT_GT(s.state.freeSlots(), 0);
    bool invited = false;
    // The lambda captures nothing and takes what it needs as parameters, because the temporary is
    // destroyed at the end of this statement while its coroutine may still be suspended. The
    // references stay valid: both objects live to the end of the test.
    SharedTask::run([](CallScreenController& c, bool& out) -> QCoro::Task<void> {
        out = co_await c.addParticipant();
    }(*s.controller, invited));
    // The host's answer, true by default in `invites`, comes back through addParticipant().
    EXPECT_TRUE(invited);
    EXPECT_TRUE(s.host.contains(QStringLiteral("invite")));
}

TEST(CallScreenController, AnActionOfTheOverflowMenuRunsAMomentAfterItClosed)
{
    Screen s;
    s.controller->start();
    int ran = 0;
    s.controller->setMoreOpen(true);
    s.controller->closeMore([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    // The delay runs on the virtual clock, so the action fires exactly in this advance and not
    // before.
    s.clock->advance(CallScreenController::afterMoreDelay);
    EXPECT_EQ(ran, 1);
    s.controller->setMoreOpen(true);
    s.controller->setMoreOpen(false);
    // A full second passes with nothing pending, which also shows that the first action is not run
    // again.
    s.clock->advance(1);
    EXPECT_EQ(ran, 1) << "closed without an action";
}
