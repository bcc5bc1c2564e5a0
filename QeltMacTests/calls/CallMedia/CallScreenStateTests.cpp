// The call screen's view of a call: over one engine and over the coordinator's calls, and
// the screen share through the engine's WebRTC stream.

#include "CallScreenStateRig.h"

#include "CallEngine/CallCoordinatorRig.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// Only the room and the incoming flag vary between tests; the title is derived, so "dm-2" becomes
// "dm-2 title".
CallUI::Route route(const QString& room, bool incoming)
{
    return {room, room + QStringLiteral(" title"), false, incoming, true};
}

} // namespace

// u3 joins before u2, so the order of arrival differs from the order of the ids and a list sorted
// by id would fail here.
TEST(CallScreenState, PeerRowsFollowTheCallOrderWithoutProbesOrShares)
{
    FakeCallServer server;
    const auto clock = std::make_shared<FakeCallClock>();
    EngineRig one(QStringLiteral("u1"), clock), two(QStringLiteral("u2"), clock), three(QStringLiteral("u3"), clock);
    // Every rig shares one clock and one server, and the prepare hook has to be set before the
    // joins so that the peers made by them count as linked.
    for (auto* rig : {&one, &two, &three}) {
        server.attach(rig->app->user->id.value_or(QString()), *rig);
        rig->media->prepare = [](FakeCallPeer& p) { p.linked = true; };
    }
    const QString room = QStringLiteral("grp");
    one.engine->join(room, false, std::nullopt, std::nullopt, QStringLiteral("Семья"), true, false, false, std::nullopt);
    server.deliver();
    three.engine->join(room, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    server.deliver();
    two.engine->join(room, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    server.deliver();
    ASSERT_EQ(one.engine->peers().size(), 2);
    // The flags are set straight on u1's peer objects, without signalling, so the rows are checked
    // against known values. u3 loses its monitor to give the case of a row without a probe.
    one.engine->peers().value(QStringLiteral("u2"))->remoteScreenSharing = true;
    one.engine->peers().value(QStringLiteral("u2"))->remoteHold = true;
    one.engine->peers().value(QStringLiteral("u3"))->monitor.reset();

    ShareLog log;
    EngineCallState state(one.engine, log.media());
    const QList<CallUI::Peer> rows = state.peers();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, QStringLiteral("u3")) << "the order people came in";
    EXPECT_EQ(rows[1].id, QStringLiteral("u2"));
    EXPECT_EQ(rows[1].name, QStringLiteral("u2 name"));
    EXPECT_EQ(rows[1].connection, one.engine->peers().value(QStringLiteral("u2"))->connectionState());
    EXPECT_TRUE(rows[1].remoteHold);
    EXPECT_FALSE(rows[1].screenSharing) << "a peer's share is not told here";
    EXPECT_FALSE(rows[0].probe) << "no weak-network monitor, no probe";
    ASSERT_TRUE(one.engine->peers().value(QStringLiteral("u2"))->monitor);
    EXPECT_EQ(rows[1].probe, one.engine->peers().value(QStringLiteral("u2"))->monitor->probe());
    EXPECT_TRUE(state.heldByPeer());
    EXPECT_TRUE(state.canMinimize());
    EXPECT_EQ(state.freeSlots(), 3);
}

// Covers the moment in which the current call has ended and the held one has not yet taken its
// place.
TEST(CoordinatorCallState, IsActiveWhileOnlyTheHeldCallRuns)
{
    Office o;
    o.threeCalls();
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    o.clock->advance(CallTiming::phaseMinInterval);
    const auto held = o.me.coordinator->heldEngine();
    ASSERT_TRUE(held && held->active());

    ShareLog log;
    CoordinatorCallState state(o.me.coordinator, log.media());
    int seen = 0;
    // The slot runs inside the announcement, so it sees the state in between, which is gone once
    // the coordinator has settled. Announcements from other moments are skipped.
    QObject::connect(&state, &CallScreenState::objectWillChange, [&] {
        const auto& current = o.me.coordinator->current();
        if (current->active() || !held->active())
            return;
        // The checks sit in a callback that might never get this far, so the count proves at the
        // end that they ran at least once.
        ++seen;
        EXPECT_TRUE(state.active()) << "the held call still runs";
        EXPECT_EQ(state.roomId(), current->roomId()) << "everything else is the current call's";
        EXPECT_FALSE(state.onHold());
    });
    o.three.engine->leave();
    o.server.deliver();
    EXPECT_GT(seen, 0) << "no announcement while only the held call ran";
}

// Joining goes two ways: the running call's own room leaves that call as it is, while a room that
// is ringing is answered through the coordinator, which holds the running call.
TEST(CoordinatorCallState, JoiningAnotherRoomAnswersAndKeepsTheRunningCall)
{
    Office o;
    ShareLog log;
    CoordinatorCallState state(o.me.coordinator, log.media());
    const auto first = o.me.coordinator->current();

    state.join(route(QStringLiteral("dm-2"), true));
    EXPECT_EQ(o.me.coordinator->current(), first);
    EXPECT_FALSE(o.me.coordinator->waitingTransition()) << "the running call's own room joins it again";
    EXPECT_TRUE(first->active());

    // u3 calls u1 in dm-3, and the delivery makes that call known to u1 before the state joins the
    // room.
    o.three.engine->join(QStringLiteral("dm-3"), false, std::nullopt, std::nullopt, std::nullopt, true, true, false,
                         QStringLiteral("u1"));
    o.server.deliver();
    // Taken after the first join, so the comparison below covers the join of dm-3 alone and
    // expects exactly one more message.
    const auto joinsBefore = o.me.socket->sentNamed(QStringLiteral("call:join")).size();
    state.join(route(QStringLiteral("dm-3"), true));
    o.server.deliver();
    EXPECT_TRUE(first->active()) << "joining on the engine would have left the running call";
    EXPECT_EQ(o.me.coordinator->heldEngine(), first) << "the coordinator's answer holds the running call";
    EXPECT_TRUE(first->onHold());
    EXPECT_EQ(o.me.coordinator->current()->roomId(), QStringLiteral("dm-3"));
    EXPECT_EQ(o.me.socket->sentNamed(QStringLiteral("call:join")).size(), joinsBefore + 1)
        << "the other room is joined by a new engine";
}

// While the coordinator is switching calls, mute, video, join and screen share must have no
// effect, yet hanging up must still work.
TEST(CoordinatorCallState, ARunningTransitionRefusesMediaActionsButNotTheWayOut)
{
    Office o;
    ShareLog log;
    CoordinatorCallState state(o.me.coordinator, log.media());
    o.threeCalls();
    // The server's messages are deliberately not delivered after this, so the transition is still
    // running during the refused actions.
    o.me.coordinator->acceptWaiting();
    ASSERT_TRUE(o.me.coordinator->waitingTransition());
    const auto current = o.me.coordinator->current();
    const bool muted = current->muted();
    // Camera requests are counted on the fake media: an attempt to start video would show there
    // even if the call's own state did not change.
    const int cameraAsks = o.me.media->cameraAsks;

    state.toggleMute();
    EXPECT_EQ(current->muted(), muted);
    state.enableVideo();
    EXPECT_EQ(o.me.media->cameraAsks, cameraAsks);
    const auto joinsBefore = o.me.socket->sentNamed(QStringLiteral("call:join")).size();
    state.join(route(QStringLiteral("dm-9"), false));
    EXPECT_EQ(o.me.socket->sentNamed(QStringLiteral("call:join")).size(), joinsBefore);
    EXPECT_FALSE(runTask(state.startScreenShare({})));

    state.leave();
    o.server.deliver();
    EXPECT_FALSE(current->active()) << "the hang-up reaches the coordinator";
}

// Three refusals are covered: a call on hold, a stream that is not WebRTC's, and a call that has
// ended. Each comes before any capture is tried, so the logs stay empty.
TEST(CallScreenShare, RefusalsAnswerFalseAndWriteNothing)
{
    MediaCall call(true);
    ASSERT_TRUE(call.ready());
    EngineCallState state(call.engine, call.log.media());

    // Hold is lifted again afterwards, so the refusal after leaving is not caused by the hold.
    call.engine->setHold(true);
    EXPECT_FALSE(runTask(state.startScreenShare({})));
    call.engine->setHold(false);

    ShareLog fakeLog;
    EngineRig plain(QStringLiteral("u2"));
    EngineCallState overFakes(plain.engine, fakeLog.media());
    plain.engine->join(QStringLiteral("grp"), true, std::nullopt, std::nullopt, std::nullopt, true, false, false,
                       std::nullopt);
    EXPECT_FALSE(runTask(overFakes.startScreenShare({}))) << "only a WebRTC stream can share";
    EXPECT_FALSE(overFakes.localVideoTrack());

    // leave finishes asynchronously, so the test spins until the task is done; only then is the
    // share tried on an ended call.
    const SharedTask leaving = call.engine->leave();
    ASSERT_TRUE(spinUntil([&] { return leaving.isDone(); }));
    EXPECT_FALSE(runTask(state.startScreenShare({})));
    EXPECT_TRUE(call.log.lines.isEmpty()) << call.log.lines.join(u'|').toStdString();
    EXPECT_TRUE(fakeLog.lines.isEmpty());
}

// With no camera picture to fall back on, the failed share must leave neither a pending target nor
// a running share, and must write one line that names the target.
TEST(CallScreenShare, AnAudioCallTriesTheShareAsItsVideoAndClearsThePendingTarget)
{
    // No X server here: the capture cannot start.
    if (!qgetenv("DISPLAY").isEmpty() || !qgetenv("QELT_X11_SCREEN").isEmpty())
        GTEST_SKIP() << "an X server could start the capture";
    MediaCall call(false);
    ASSERT_TRUE(call.ready());
    EngineCallState state(call.engine, call.log.media());
    ASSERT_FALSE(state.hasLocalVideo());

    const ScreenShareTarget target{ScreenShareTarget::Kind::display, 0, 640, 480, "экран", {}};
    EXPECT_FALSE(runTask(state.startScreenShare(target)));
    EXPECT_FALSE(call.stream()->pendingScreen) << "a pending target outlived the start";
    EXPECT_FALSE(state.isScreenSharing());
    EXPECT_EQ(call.log.lines, QStringList{QStringLiteral("показ экрана не начался: экран")});
}

// The camera gives way to the capture and has to run again once that capture fails.
TEST(CallScreenShare, AFailedCaptureInAVideoCallKeepsTheCamera)
{
    if (!qgetenv("DISPLAY").isEmpty() || !qgetenv("QELT_X11_SCREEN").isEmpty())
        GTEST_SKIP() << "an X server could start the capture";
    MediaCall call(true);
    ASSERT_TRUE(call.ready());
    // ready only waits for the stream to exist. The camera starts separately, and without this
    // wait the check that it is running after the failure would prove little.
    ASSERT_TRUE(spinUntil([&] { return call.stream()->cameraRunning(); }, 5000));
    EngineCallState state(call.engine, call.log.media());
    ASSERT_TRUE(state.localVideoTrack());

    const ScreenShareTarget target{ScreenShareTarget::Kind::window, 77, 400, 300, "окно «Редактор»", {}};
    EXPECT_FALSE(runTask(state.startScreenShare(target)));
    EXPECT_EQ(call.log.lines, QStringList{QStringLiteral("показ экрана не начался: камера недоступна")});
    EXPECT_TRUE(call.stream()->cameraRunning()) << "the stream restarts the camera it stopped";
    EXPECT_FALSE(call.engine->cameraOff());

    // Connected only after the failed start, so the count covers nothing but the call to
    // stopScreenShare.
    int changes = 0;
    QObject::connect(&state, &CallScreenState::objectWillChange, [&] { ++changes; });
    state.stopScreenShare(true);
    EXPECT_EQ(changes, 0) << "stopping without a share does nothing";
    EXPECT_EQ(call.log.lines.size(), 1);
}
