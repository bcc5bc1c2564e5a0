/*
 * Exercises the defaults that the call port base classes give an adapter, and the timers of the
 * system clock. The port tests derive small recording adapters that override just the older or
 * required operations, call them through the base, and compare the recorded names to see where a
 * default led. The clock tests run real timers on the Qt event loop, so an action can fire only
 * while a test waits. Their actions capture local counters by reference, so timer and counter must
 * share a test's scope.
 */
#include "CallPorts/CallClock.h"
#include "CallPorts/CallMediaPorts.h"
#include "CallPorts/CallSocketPort.h"
#include "CallPorts/VoIPPort.h"

#include "Harness/TestTask.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <limits>

using namespace qelt;
using namespace qelt::test;

namespace {

// An adapter of the older generation: it knows only the room-less operations.
struct OldVoIP : VoIPPort {
    std::vector<QString> calls;
    QCoro::Task<void> removeActiveRoom() override
    {
        calls.push_back(QStringLiteral("removeActiveRoom"));
        co_return;
    }
    QCoro::Task<void> clearAcceptedCall() override
    {
        calls.push_back(QStringLiteral("clearAcceptedCall"));
        co_return;
    }
    // The flag becomes part of the text, so one list proves both order and value. Overriding this
    // overload hides the base's room-taking one, which the using declaration below brings back
    // into scope.
    void callMuteChanged(bool muted) override { calls.push_back(QStringLiteral("mute ") + (muted ? u'1' : u'0')); }
    using VoIPPort::callMuteChanged;
};

TEST(CallPortDefaultsTests, RoomAwareOperationsReachTheOlderOnes)
{
    OldVoIP adapter;
    // The base reference matters for the two tasks: OldVoIP declares removeActiveRoom and
    // clearAcceptedCall without a room, which hides the overloads that take one.
    VoIPPort& port = adapter;
    port.callMuteChanged(true, QStringLiteral("r1"));
    port.callMuteChanged(false, QStringLiteral("r2"));
    port.callVideoChanged(true, QStringLiteral("r1")); // nothing of its own: does nothing
    port.callHoldChanged(true, QStringLiteral("r1"));
    runTask(port.removeActiveRoom(QStringLiteral("r1")));
    runTask(port.clearAcceptedCall(QStringLiteral("r1")));
    // Six calls leave four entries: the room is dropped on the way to the older operation, and the
    // video and hold changes have no older operation to reach.
    EXPECT_EQ(adapter.calls, (std::vector<QString>{QStringLiteral("mute 1"), QStringLiteral("mute 0"),
                                                   QStringLiteral("removeActiveRoom"), QStringLiteral("clearAcceptedCall")}));
}

TEST(CallPortDefaultsTests, WaitingCallsAndOutgoingStartsWithoutAnAdapterOfTheirOwn)
{
    OldVoIP adapter;
    VoIPPort& port = adapter;
    const WaitingCall call{QStringLiteral("r"), QStringLiteral("c"), QStringLiteral("Боря"), {}, {}, false};
    const Date expiry = Date::fromMilliseconds(123456);
    // With nothing to shorten or extend the wait, the default hands the given expiry back, here
    // 123456 ms.
    EXPECT_EQ(port.retainWaitingCall(call, expiry), expiry);
    EXPECT_TRUE(runTask(port.presentWaitingAsIncoming(call, expiry)));
    // The default grants a claim without any bookkeeping, so releasing it below has nothing to
    // undo.
    EXPECT_TRUE(port.claimWaitingAnswer(call, expiry));
    port.releaseWaitingAnswerClaim(call);
    EXPECT_TRUE(runTask(port.answerWaitingCall(call)));
    runTask(port.cancelWaitingCall(QStringLiteral("r"), QStringLiteral("c")));
    // The foreground room and the teardown steps are no business of a platform without system calls.
    runTask(port.setActiveRoom(QStringLiteral("r")));
    runTask(port.finishRoom(QStringLiteral("r")));
    runTask(port.finishAllRooms());
    EXPECT_EQ(runTask(port.startOutgoing(QUuid::createUuid(), QStringLiteral("r"), true, QStringLiteral("Звонок"))),
              OutgoingCallStart::unmanaged);
    // None of these defaults may fall back on a room-less operation: an entry here would mean
    // that, say, finishing one room had also removed the active one.
    EXPECT_TRUE(adapter.calls.empty());
}

TEST(CallPortDefaultsTests, SoundStreamAndSocketDefaults)
{
    struct Sound : CallSoundPort {
        std::vector<QString> played;
        void startRingtone() override { played.push_back(QStringLiteral("startRingtone")); }
        void stopRingtone() override { played.push_back(QStringLiteral("stopRingtone")); }
        void startRingback() override { played.push_back(QStringLiteral("startRingback")); }
        void stopRingback() override { played.push_back(QStringLiteral("stopRingback")); }
        void startLostBeep() override { played.push_back(QStringLiteral("startLostBeep")); }
        void stopLostBeep() override { played.push_back(QStringLiteral("stopLostBeep")); }
        void hangupTone() override { played.push_back(QStringLiteral("hangupTone")); }
        void stopTones() override { played.push_back(QStringLiteral("stopTones")); }
    } sound;
    // Neither tone is overridden in Sound. The busy tone falls back to hangupTone, while the
    // connect tone stays silent, so two calls record one entry.
    static_cast<CallSoundPort&>(sound).busyTone();
    static_cast<CallSoundPort&>(sound).connectTone();
    EXPECT_EQ(sound.played, std::vector<QString>{QStringLiteral("hangupTone")});

    struct Stream : CallLocalStream {
        bool hasAudio() const override { return true; }
        bool hasVideo() const override { return false; }
        std::optional<double> captureWidth() const override { return std::nullopt; }
        void setAudioEnabled(bool) override {}
        void setVideoEnabled(bool) override {}
        QCoro::Task<void> startVideo() override { co_return; }
        void switchCamera() override {}
        void stop() override {}
    } stream;
    // Both operations come from the base, as Stream does not override them. There is no result to
    // compare: the check is that the tasks run to their end.
    runTask(stream.waitForStop());
    runTask(stream.setCaptureSuspended(true));

    struct Socket : CallSocketPort {
        std::vector<QString> dropped;
        bool isConnected() const override { return true; }
        void subscribeCallEvents(QObject*, Handler) override {}
        void send(const QString&, const JSONValue&) override {}
        void dropBuffered(const QString& name) override { dropped.push_back(name); }
        using CallSocketPort::dropBuffered;
    } socket;
    // The default forwards the event name and loses the room, so an adapter without room support
    // drops the buffered events of that name for r1 and other rooms alike.
    static_cast<CallSocketPort&>(socket).dropBuffered(QStringLiteral("call:signal"), QStringLiteral("r1"));
    EXPECT_EQ(socket.dropped, std::vector<QString>{QStringLiteral("call:signal")});
}

TEST(SystemCallClockTests, NegativeDelaysFireOnceAsSoonAsTheLoopRuns)
{
    SystemCallClock clock;
    QObject owner;
    int fired = 0;
    // Even an overdue delay must not run the action inside after(): the caller does not hold the
    // handle yet. The zero count below proves that it waits for the loop.
    const auto timer = clock.after(-1, &owner, [&] { ++fired; });
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(waitUntil([&] { return fired == 1; }, std::chrono::seconds(5)));
    // waitUntil returns at the first shot, so the loop has to run on for a second one to show.
    QTest::qWait(50);
    EXPECT_EQ(fired, 1);
    timer->cancel(); // after its one shot: nothing more
    timer->cancel();
    int nan = 0;
    // NaN compares false with everything, so a plain test for a negative delay would let it
    // through. The handle is dropped here, and the action must still fire.
    clock.after(std::numeric_limits<double>::quiet_NaN(), &owner, [&] { ++nan; });
    EXPECT_TRUE(waitUntil([&] { return nan == 1; }, std::chrono::seconds(5)));
}

TEST(SystemCallClockTests, RepeatingTimersStopForGoodWhenCancelled)
{
    SystemCallClock clock;
    QObject owner;
    int fired = 0;
    const auto timer = clock.every(0.01, &owner, [&] { ++fired; });
    ASSERT_TRUE(waitUntil([&] { return fired >= 3; }, std::chrono::seconds(5)));
    timer->cancel();
    // The loop does not run between cancel() and this copy, so the count cannot move in between.
    const int atCancel = fired;
    QTest::qWait(100);
    EXPECT_EQ(fired, atCancel);
}

TEST(SystemCallClockTests, ReleasingTheHandleKeepsTheTimerRunning)
{
    SystemCallClock clock;
    QObject owner;
    int fired = 0;
    // The returned handle dies at the end of this statement. Three ticks after that show that the
    // timer's life hangs on its context, not on the handle.
    clock.every(0.01, &owner, [&] { ++fired; });
    EXPECT_TRUE(waitUntil([&] { return fired >= 3; }, std::chrono::seconds(5)));
}

// The engine that armed a timer goes away first: its actions must not run on it.
TEST(SystemCallClockTests, NoActionOutlivesItsContext)
{
    SystemCallClock clock;
    int fired = 0;
    auto owner = std::make_unique<QObject>();
    const auto once = clock.after(0.02, owner.get(), [&] { ++fired; });
    const auto repeating = clock.every(0.01, owner.get(), [&] { ++fired; });
    // The context goes before the loop has run at all, so both timers are still pending and the
    // expected count is exactly 0.
    owner.reset();
    QTest::qWait(150);
    EXPECT_EQ(fired, 0);
    once->cancel(); // on a timer already gone with its context: nothing happens
    repeating->cancel();

    // An action that ends its own context.
    auto self = std::make_unique<QObject>();
    int ran = 0;
    clock.every(0.01, self.get(), [&] {
        ++ran;
        // Destroys the context while its own action is still on the stack, so the clock must not
        // touch the context once the action returns.
        self.reset();
    });
    QTest::qWait(100);
    EXPECT_EQ(ran, 1);
}

} // namespace
