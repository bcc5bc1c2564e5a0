/*
 * Checks the hold state of a call, first on a bare CallHold and then through an engine and a
 * coordinator that run on test rigs. The bare tests follow the kept microphone and camera, the
 * automatic flag, the park revision and the waiting call as plain state changes. The engine tests
 * reach the same state through calls such as setHold, autoHold, parkTransmission and leave, and
 * read the outcome from the engine, its stream, the recorded sounds and the log lines. The Office
 * tests add a server and peers, so there a message counts only after deliver, and queued capture
 * work only after the event loop has turned.
 */
#include "CallEngine/CallHold.h"

#include "CallEngine/CallCoordinatorRig.h"
#include "CallPorts/CallTiming.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The room of the active call. Waiting calls below come from other rooms, so the two cannot be
// mixed up.
const QString kRoom = QStringLiteral("dm-1");

// The caller name and the last argument are fixed, so two results with the same room and call id
// compare equal; the takeWaiting check depends on that.
WaitingCall waiting(const char* room, const char* callId)
{
    return WaitingCall::make(QString::fromLatin1(room), QString::fromLatin1(callId), QStringLiteral("Оля"), false);
}

// Needed before a test touches the rig's streams, since the join is what opens one. A second use
// after a leave adds another stream to the list.
void joinOutgoing(EngineRig& rig)
{
    rig.engine->join(kRoom, false, std::nullopt, std::nullopt, QStringLiteral("Маша"), true, std::nullopt, false,
                     QStringLiteral("u2"));
}

} // namespace

TEST(CallHoldTests, AHoldEndsWithTheMicrophoneAndCameraItBeganWithOrTheMicrophoneSetMeanwhile)
{
    // An empty setMeanwhile means that nobody touches the microphone during the hold. The camera
    // has no such column: it must come back exactly as it was at the start.
    struct Row {
        const char* name;
        bool mutedAtHold;
        bool cameraOffAtHold;
        std::optional<bool> setMeanwhile;
        bool mutedAfter;
    };
    const std::vector<Row> rows{
        {"unmuted", false, false, std::nullopt, false},
        {"muted, camera off", true, true, std::nullopt, true},
        {"muted meanwhile", false, true, true, true},
        {"unmuted meanwhile", true, false, false, false},
    };
    // For "unmuted meanwhile", hold keeps muted = true and camera off = false,
    // setMutedBefore(false) replaces the first, and release gives back false and false.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallHold hold;
        hold.hold(row.mutedAtHold, row.cameraOffAtHold, false);
        EXPECT_TRUE(hold.onHold());
        if (row.setMeanwhile)
            hold.setMutedBefore(*row.setMeanwhile);
        const CallHold::Kept kept = hold.release();
        // The comparison with a filled optional demands that a value was really kept: an empty one
        // would not equal optional(false), though both could pass for "not muted".
        EXPECT_EQ(kept.muted, std::optional<bool>(row.mutedAfter));
        EXPECT_EQ(kept.cameraOff, std::optional<bool>(row.cameraOffAtHold));
        EXPECT_FALSE(hold.onHold());
        EXPECT_FALSE(hold.mutedBefore()) << "a state is given back once";
        // The "muted, camera off" row gives this check its force: had the first release left the
        // state in place, the second would give back camera off again.
        EXPECT_FALSE(hold.release().cameraOff) << "a state is given back once";
    }
    CallHold never;
    EXPECT_FALSE(never.release().muted) << "a hold that never began keeps no state";
}

TEST(CallHoldTests, AnAutomaticHoldIsTheUsersOnceConfirmedAndEndsUnmarked)
{
    CallHold hold;
    // The third argument marks the hold as automatic.
    hold.hold(false, false, true);
    EXPECT_TRUE(hold.autoHeld());
    // Confirming changes who owns the hold, not whether there is one.
    hold.confirmAuto();
    EXPECT_TRUE(hold.onHold()) << "the hold stays, now the user's";
    EXPECT_FALSE(hold.autoHeld());

    hold.release();
    // A fresh automatic hold, this time released without being confirmed, shows that release
    // itself drops the mark.
    hold.hold(false, false, true);
    hold.release();
    EXPECT_FALSE(hold.autoHeld());
    hold.hold(false, false, false);
    EXPECT_FALSE(hold.autoHeld()) << "the user's own hold is never automatic";
}

TEST(CallHoldTests, TheCallIsLiveOnlyNeitherHeldNorParked)
{
    struct Row {
        bool allowed;
        bool held;
        bool live;
    };
    // All four combinations are listed; a call is live in just one, when sending is allowed and no
    // hold is on.
    for (const Row row : {Row{true, false, true}, Row{true, true, false}, Row{false, false, false},
                          Row{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "allowed " << row.allowed << " held " << row.held);
        CallHold hold;
        hold.transmit(row.allowed);
        if (row.held)
            hold.hold(false, false, false);
        EXPECT_EQ(hold.live(), row.live);
    }
}

TEST(CallHoldTests, AParkOrResumeOrTheCallsEndOutdatesTheParksBefore)
{
    CallHold hold;
    hold.transmit(false);
    // Work that finishes later can keep this number and ask parkCurrent whether its park still
    // counts.
    const quint64 park = hold.parkRevision();
    EXPECT_TRUE(hold.parkCurrent(park));
    EXPECT_FALSE(hold.transmissionAllowed());
    // A resume moves the revision on just as a new park does, so a park step still under way finds
    // itself outdated.
    hold.transmit(true);
    EXPECT_FALSE(hold.parkCurrent(park)) << "a resume came";

    hold.transmit(false);
    const quint64 second = hold.parkRevision();
    // This setter writes the flag and leaves the revision alone, unlike transmit. If it moved the
    // revision, a park in progress would be dropped by mistake.
    hold.setTransmissionAllowed(false);
    EXPECT_TRUE(hold.parkCurrent(second)) << "the coordinator's flag alone is no park";
    hold.outdateParks();
    EXPECT_FALSE(hold.parkCurrent(second)) << "the call ended";
}

TEST(CallHoldTests, AWithdrawnCallGoesOnlyWhenItIsTheWaitingOne)
{
    struct Row {
        const char* name;
        const char* room;
        // Empty means the withdrawal names the room alone, which is enough to drop whatever call
        // waits from there.
        std::optional<QString> callId;
        CallHold::Withdrawn withdrawn;
    };
    const std::vector<Row> rows{
        {"the room without an id", "dm-3", std::nullopt, CallHold::Withdrawn::dropped},
        {"the room and its call", "dm-3", QStringLiteral("c3"), CallHold::Withdrawn::dropped},
        {"the room, another call", "dm-3", QStringLiteral("c9"), CallHold::Withdrawn::otherCall},
        {"another room", "dm-4", QStringLiteral("c3"), CallHold::Withdrawn::notWaiting},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallHold hold;
        hold.setWaiting(waiting("dm-3", "c3"));
        EXPECT_EQ(hold.withdraw(QString::fromLatin1(row.room), row.callId), row.withdrawn);
        // The waiting call must survive both refusals: with c3 waiting, a withdrawal of c9 in the
        // same room answers otherCall and c3 stays.
        EXPECT_EQ(hold.waitingCall().has_value(), row.withdrawn != CallHold::Withdrawn::dropped);
    }
    CallHold none;
    EXPECT_EQ(none.withdraw(QStringLiteral("dm-3"), std::nullopt), CallHold::Withdrawn::notWaiting);
}

TEST(CallHoldTests, AWaitingCallIsSetOnceTakenOnceAndClearedWithTheHoldButNotThePark)
{
    CallHold hold;
    // The result tells whether anything changed, so a repeated announcement can be recognised.
    EXPECT_TRUE(hold.setWaiting(waiting("dm-3", "c3")));
    EXPECT_FALSE(hold.setWaiting(waiting("dm-3", "c3"))) << "the same call changes nothing";
    EXPECT_EQ(hold.takeWaiting(), waiting("dm-3", "c3"));
    EXPECT_FALSE(hold.takeWaiting());

    hold.setWaiting(waiting("dm-3", "c3"));
    hold.transmit(false);
    // Each value is set to true so that clear has something to undo; with false, the checks below
    // would pass even if clear did nothing.
    hold.hold(true, true, true);
    hold.clear();
    EXPECT_FALSE(hold.onHold());
    EXPECT_FALSE(hold.autoHeld());
    EXPECT_FALSE(hold.mutedBefore());
    EXPECT_FALSE(hold.waitingCall());
    EXPECT_FALSE(hold.transmissionAllowed()) << "a park lasts until the next join allows sending";
}

// Through the engine: the microphone a hold ends with reaches the stream, and a mute
// asked on hold waits for its end.
TEST(CallHoldTests, TheEngineResumesAHeldCallWithTheMicrophoneAsTheUserLeftIt)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    RigStream& stream = *rig.media->streams[0];
    rig.engine->setHold(true);
    EXPECT_FALSE(stream.audioEnabled) << "a held call sends nothing";
    EXPECT_TRUE(rig.engine->muted()) << "a held call is silent";
    // The proof that this is ignored comes after the release: had the toggle reached the kept
    // state, the call would end its hold muted.
    rig.engine->toggleMute();
    EXPECT_TRUE(rig.engine->muted()) << "a toggle on hold is ignored";
    rig.engine->setHold(false);
    EXPECT_FALSE(rig.engine->muted());
    EXPECT_TRUE(stream.audioEnabled);

    rig.engine->toggleMute();
    rig.engine->setHold(true);
    rig.engine->setHold(false);
    EXPECT_TRUE(rig.engine->muted()) << "muted before the hold, muted after";
    EXPECT_FALSE(stream.audioEnabled);

    rig.engine->setHold(true);
    // The hold began muted, so the unmuted result below can come only from this call. While the
    // hold lasts, muted() reads true whatever is kept.
    rig.engine->setMutedBeforeHold(false);
    rig.engine->setHold(false);
    EXPECT_FALSE(rig.engine->muted()) << "the system's unmute on hold applies at its end";
    EXPECT_TRUE(stream.audioEnabled);
}

// The engine's own hold ends when its cause ends; once the system confirmed it, it is the
// user's and only the user ends it.
TEST(CallHoldTests, AnAutomaticHoldEndsWithItsCauseUnlessTheSystemMadeItTheUsers)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    rig.engine->autoHold(false);
    EXPECT_FALSE(rig.engine->onHold()) << "nothing to end";
    rig.engine->autoHold(true);
    ASSERT_TRUE(rig.engine->autoHeld());
    rig.engine->autoHold(false);
    EXPECT_FALSE(rig.engine->onHold());
    EXPECT_TRUE(rig.media->streams[0]->audioEnabled);

    rig.engine->autoHold(true);
    // From here the end of the cause no longer matches an automatic hold, so the next
    // autoHold(false) changes nothing.
    rig.engine->confirmAutoHold();
    rig.engine->autoHold(false);
    EXPECT_TRUE(rig.engine->onHold()) << "the user's hold stays";
    rig.engine->setHold(false);
    EXPECT_FALSE(rig.engine->onHold());

    rig.engine->setHold(true);
    rig.engine->autoHold(false);
    EXPECT_TRUE(rig.engine->onHold()) << "an end of an interruption never lifts the user's hold";
}

// A leave ends the hold, the waiting call and a park's pending capture stop: the next call
// starts live and its capture runs.
TEST(CallHoldTests, ALeaveWhileParkedAndHeldLeavesNothingOfItForTheNextCall)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    // Muting first makes the later checks meaningful: a mute carried over from this call would
    // show up in the next one.
    rig.engine->toggleMute();
    rig.engine->setWaitingCall(waiting("dm-3", "c3"));
    const SharedTask preparation;
    // The task stays unfinished until finish is called near the end, so the leave falls while the
    // park is still waiting for it.
    rig.engine->prepareForHold = [&] { return preparation; };
    rig.engine->parkTransmission();
    ASSERT_TRUE(rig.engine->onHold());

    rig.engine->leave();
    EXPECT_FALSE(rig.engine->onHold());
    EXPECT_FALSE(rig.engine->autoHeld());
    EXPECT_FALSE(rig.engine->waitingCall());
    EXPECT_FALSE(rig.engine->transmissionAllowed()) << "the park lasts until the next join";

    rig.engine->prepareForHold = nullptr;
    joinOutgoing(rig);
    ASSERT_EQ(rig.media->streams.size(), 2u);
    RigStream& next = *rig.media->streams[1];
    EXPECT_TRUE(rig.engine->transmissionAllowed());
    EXPECT_FALSE(rig.engine->muted());
    EXPECT_TRUE(next.audioEnabled);
    // Finishing the old task now lets its continuation run while a new call is active. It must see
    // that its park is outdated and leave the new stream's capture alone.
    preparation.finish();
    EXPECT_TRUE(next.captureSuspensions.isEmpty()) << "the old call's park never reaches the new capture";
    rig.engine->setHold(false);
    EXPECT_FALSE(rig.engine->muted()) << "nothing of the old hold is given back";
}

// The user's hold and its end reach the peers at once; the capture follows on a later
// turn, and the call sends again only once its capture runs. Of two presses in a row,
// only the last one parks or resumes.
TEST(CallHoldTests, TheHoldSignalGoesFirstAndOnlyTheLastPressMovesTheCapture)
{
    // Several passes are made because handling one queued event may queue another. Each pass is
    // limited to 5 ms.
    const auto turns = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    Office o;
    const auto mine = o.me.coordinator->current();
    ASSERT_FALSE(o.me.media->streams.empty());
    RigStream& stream = *o.me.media->streams.back();
    // Reads the hold as the second user's engine sees it, so it changes only after the server has
    // delivered.
    const auto peerHeld = [&] { return o.two.engine->peers().value(QStringLiteral("u1"))->remoteHold; };

    o.me.coordinator->setHold(true);
    o.server.deliver();
    EXPECT_TRUE(peerHeld());
    turns();
    // The stream records each capture request in order: true suspends, false resumes.
    EXPECT_EQ(stream.captureSuspensions, QList<bool>{true});
    EXPECT_FALSE(mine->transmissionAllowed());

    const SharedTask capture;
    // The gate keeps the resume unfinished, which opens the gap between the peers hearing of it
    // and the call sending again.
    stream.captureGate = capture;
    o.me.coordinator->setHold(false);
    o.server.deliver();
    EXPECT_FALSE(peerHeld()) << "the peers hear of the resume before the capture is back";
    EXPECT_FALSE(mine->onHold());
    turns();
    EXPECT_FALSE(mine->transmissionAllowed()) << "nothing is sent before the capture runs";
    stream.captureGate.reset();
    capture.finish();
    EXPECT_TRUE(mine->transmissionAllowed());

    // Emptied so that the list shows just the two presses below. They run with no turn between
    // them, so the first is outdated before its capture step starts: the result is {false}, not
    // {true, false}.
    stream.captureSuspensions.clear();
    o.me.coordinator->setHold(true);
    o.me.coordinator->setHold(false);
    turns();
    EXPECT_EQ(stream.captureSuspensions, QList<bool>{false});
    EXPECT_TRUE(mine->transmissionAllowed());
    EXPECT_FALSE(mine->onHold());
}

// A waiting call answered parks the first call; a sign-out then ends both, and neither is
// left held nor with a call waiting.
TEST(CallHoldTests, AParkedCallAndTheOneTakenBesideItEndUnheldAtASignOut)
{
    Office o;
    o.threeCalls();
    // Kept before the answer, because afterwards current() returns the other engine and this one
    // is found through heldEngine().
    const auto first = o.me.coordinator->current();
    ASSERT_TRUE(first->waitingCall());
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    o.clock->advance(CallTiming::phaseMinInterval);
    ASSERT_EQ(o.me.coordinator->heldEngine(), first);
    EXPECT_TRUE(first->onHold());
    EXPECT_FALSE(first->transmissionAllowed());
    EXPECT_FALSE(first->waitingCall()) << "the call taken waits no more";
    const auto second = o.me.coordinator->current();
    EXPECT_TRUE(second->transmissionAllowed());
    EXPECT_FALSE(second->onHold());

    o.me.session->authenticationRevision = 2;
    // The toggle goes to the second engine, yet the parked first one must end as well.
    second->toggleMute(); // the next change shows the engine that its session is gone
    EXPECT_FALSE(first->active());
    EXPECT_FALSE(second->active());
    for (const auto& engine : {first, second}) {
        EXPECT_FALSE(engine->onHold());
        EXPECT_FALSE(engine->autoHeld());
        EXPECT_FALSE(engine->waitingCall());
    }
}

// The user pressing hold while the system holds makes the hold the user's: the audio's
// return no longer lifts it. Each hold and its end are written to the log.
TEST(CallHoldTests, AHoldTheUserPressesDuringTheSystemsHoldOutlastsTheAudiosReturn)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->autoHold(true);
    EXPECT_FALSE(rig.engine->onHold()) << "no call, nothing to hold";
    EXPECT_FALSE(rig.logged(QStringLiteral("звук забрала")));

    joinOutgoing(rig);
    rig.engine->autoHold(true);
    ASSERT_TRUE(rig.engine->autoHeld());
    EXPECT_TRUE(rig.logged(QStringLiteral("звук забрала система (скорее всего звонок по телефону) — удержание")));
    EXPECT_TRUE(rig.logged(QStringLiteral("разговор на удержании")));
    // The call is already on hold, so this press changes only the owner of the hold.
    rig.engine->setHold(true);
    EXPECT_TRUE(rig.engine->onHold());
    EXPECT_FALSE(rig.engine->autoHeld()) << "the user's hold now";
    rig.engine->autoHold(false);
    EXPECT_TRUE(rig.engine->onHold());
    EXPECT_FALSE(rig.logged(QStringLiteral("звук вернулся")));

    // Ends the user's hold first; otherwise the next autoHold would meet a hold that is not
    // automatic, and its end would lift nothing.
    rig.engine->setHold(false);
    rig.engine->autoHold(true);
    rig.engine->autoHold(false);
    EXPECT_FALSE(rig.engine->onHold());
    EXPECT_TRUE(rig.logged(QStringLiteral("звук вернулся — снимаем удержание")));
    EXPECT_TRUE(rig.lines->contains(QStringLiteral("удержание снято")));
}

// A park makes the system's hold the user's too.
TEST(CallHoldTests, AParkedCallIsNoLongerHeldByTheSystem)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    rig.engine->autoHold(true);
    // Parking has the same effect on the automatic mark as confirmAutoHold, so the autoHold(false)
    // below finds nothing of its own to end.
    rig.engine->parkTransmission();
    EXPECT_TRUE(rig.engine->onHold());
    EXPECT_FALSE(rig.engine->autoHeld());
    rig.engine->autoHold(false);
    EXPECT_TRUE(rig.engine->onHold()) << "the audio's return does not lift a parked call";
}

TEST(CallHoldTests, AHeldOutgoingCallRingsNoMore)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    // The ringback starts with the roster, and the count of one makes sure that the later start
    // comes from the end of the hold.
    rig.roster(kRoom);
    ASSERT_EQ(rig.sound->calls.count(QStringLiteral("startRingback")), 1);
    rig.engine->setHold(true);
    EXPECT_EQ(rig.sound->calls.back(), QStringLiteral("stopRingback"));
    rig.engine->setHold(false);
    // The call is still unanswered, so the end of the hold brings the ringback back.
    EXPECT_EQ(rig.sound->calls.back(), QStringLiteral("startRingback"));
}

// One waiting call is one room and one call id; only the coordinator's current engine takes
// one; a push withdraws it only when it names that call.
TEST(CallHoldTests, TheWaitingCallIsTakenOnceByRoomAndCallAndWithdrawnOnlyByItsOwnPush)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    // The line names the room but not the call id, so c3 and c4 write the same text and the count
    // can tell a repeat from a replacement.
    const QString from = QStringLiteral("ожидающий вызов от Оля (dm-3)");
    rig.engine->setWaitingCall(waiting("dm-3", "c3"));
    // Same room and id with a different name and flag: it counts as the same call, and the details
    // told first are kept.
    rig.engine->setWaitingCall(
        WaitingCall::make(QStringLiteral("dm-3"), QStringLiteral("c3"), QStringLiteral("Ольга"), true));
    EXPECT_EQ(rig.lines->count(from), 1) << "the same call, told again";
    EXPECT_EQ(rig.engine->waitingCall()->callerName, QStringLiteral("Оля"));

    rig.engine->pushCallCancelled(QStringLiteral("dm-3"), QStringLiteral("c9"));
    EXPECT_TRUE(rig.engine->waitingCall()) << "another call of the room";
    rig.engine->setWaitingCall(waiting("dm-3", "c4"));
    EXPECT_EQ(rig.lines->count(from), 2) << "another call id replaces it";
    EXPECT_EQ(rig.engine->waitingCall()->callId, QStringLiteral("c4"));

    rig.engine->pushCallCancelled(QStringLiteral("dm-3"), QStringLiteral("c4"));
    EXPECT_FALSE(rig.engine->waitingCall());
    EXPECT_TRUE(rig.lines->contains(QStringLiteral("ожидающий вызов отменён (пуш)")));
    EXPECT_TRUE(rig.lines->contains(QStringLiteral("ожидающий вызов снят")));
    // Withdrawing the waiting call leaves the active one running.
    EXPECT_TRUE(rig.engine->active());

    rig.engine->acceptsWaitingEvents = false;
    rig.engine->setWaitingCall(waiting("dm-5", "c5"));
    EXPECT_FALSE(rig.engine->waitingCall()) << "a held engine takes no second call";
    // Switched on briefly so that a call is waiting when the engine stops accepting; without it
    // the clearing below would have nothing to clear.
    rig.engine->acceptsWaitingEvents = true;
    rig.engine->setWaitingCall(waiting("dm-5", "c5"));
    rig.engine->acceptsWaitingEvents = false;
    rig.engine->setWaitingCall(std::nullopt);
    EXPECT_FALSE(rig.engine->waitingCall()) << "clearing is always taken";
}
