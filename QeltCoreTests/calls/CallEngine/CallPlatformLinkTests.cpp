/*
 * Feeds system events (holds, mutes, interruptions, cancelled calls, sign-out) into a
 * CallPlatformLink and checks what they do to the engine and what the link reports back. Most
 * tests build a Linked, where the link works on one engine directly; the last builds the link on a
 * CallCoordinator and answers a call through the accept flow. The link's callbacks append to
 * lists, so a test compares the whole history of reports and not just the latest value. Steps
 * within a test build on each other: a hold, mute or scope left by one step is the starting point
 * of the next.
 */
#include "CallEngine/CallPlatformLink.h"

#include "CallEngine/CallEngineRig.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

const QString kRoom = QStringLiteral("group-1");

// Member order matters: link is built last because it takes rig.engine and flow and its callbacks
// write to the two lists, and for the same reason it is destroyed first. The callbacks capture
// this, so a Linked must stay where it was built.
struct Linked {
    EngineRig rig{QStringLiteral("u1")};
    // The flow's third function takes a duration and finishes at once, so a wait made through it
    // costs the tests no real time.
    CallAcceptFlow flow{[](const QString&, const JSONValue&) {}, [](const QString&) {},
                        [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; }};
    QList<bool> holds;
    QList<bool> proximity;
    CallPlatformLink link{rig.engine, flow, [this](bool h) { holds.push_back(h); },
                          [this](bool p) { proximity.push_back(p); }};

    void join(bool video = false)
    {
        rig.engine->join(kRoom, video, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        rig.roster(kRoom);
    }
};

} // namespace

TEST(CallPlatformLinkTests, InterruptionScopeFollowsEachJoin)
{
    Linked l;
    QList<std::optional<CallPlatformLink::Scope>> seen;
    l.link.setOnInterruptionScopeChanged([&](const auto& scope) { seen.push_back(scope); });
    ASSERT_EQ(seen.size(), 1) << "called at once, even with no scope";
    EXPECT_FALSE(seen[0]);

    l.join();
    ASSERT_TRUE(l.link.interruptionScope());
    // Kept as a copy, because the test needs this scope after its join has ended.
    const CallPlatformLink::Scope first = *l.link.interruptionScope();
    EXPECT_EQ(first.room, kRoom);
    // The count is taken after the join instead of being a fixed number, so the check below covers
    // the mute alone, however many changes the join reported.
    const qsizetype changes = seen.size();
    l.rig.engine->toggleMute();
    EXPECT_EQ(seen.size(), changes) << "no new scope without a new join";

    l.rig.engine->leave();
    EXPECT_FALSE(l.link.interruptionScope());
    l.join();
    ASSERT_TRUE(l.link.interruptionScope());
    // Both joins are of the same room, so the room cannot tell them apart; the generation is what
    // makes the first scope stale.
    EXPECT_NE(l.link.interruptionScope()->generation, first.generation);

    // The stale event goes first, while the engine is not on hold. In the other order the hold
    // would already be set and a wrongly accepted event would not show.
    l.link.interruption(first, true);
    EXPECT_FALSE(l.rig.engine->onHold()) << "an event of the earlier join is stale";
    l.link.interruption(*l.link.interruptionScope(), true);
    EXPECT_TRUE(l.rig.engine->onHold());
    EXPECT_TRUE(l.rig.engine->autoHeld());
    EXPECT_TRUE(l.holds.isEmpty()) << "an automatic hold is not the system's to show";
    l.link.interruption(*l.link.interruptionScope(), false);
    EXPECT_FALSE(l.rig.engine->onHold());
}

TEST(CallPlatformLinkTests, SystemHoldAndMute)
{
    Linked l;
    l.join();
    // The form with a room is matched against the call's room before it acts. The form without a
    // room, used further down, applies to the call at hand.
    l.link.systemHold(QStringLiteral("other"), true);
    EXPECT_FALSE(l.rig.engine->onHold()) << "another room's hold is dropped";
    l.link.systemHold(kRoom, true);
    EXPECT_TRUE(l.rig.engine->onHold());
    EXPECT_FALSE(l.rig.engine->autoHeld());

    // Muted by the system while on hold: applied when the hold ends.
    l.link.systemMute(kRoom, true);
    l.link.systemHold(false);
    EXPECT_TRUE(l.rig.engine->muted());
    // This round starts from a muted call, so the final false can come only from the unmute
    // received on hold. A link that dropped it would leave the call muted.
    l.link.systemHold(true);
    l.link.systemMute(kRoom, false);
    l.link.systemHold(false);
    EXPECT_FALSE(l.rig.engine->muted()) << "unmuted on hold, unmuted after";

    // The system confirming the engine's own hold clears the automatic mark only.
    l.rig.engine->autoHold(true);
    ASSERT_TRUE(l.rig.engine->autoHeld());
    // Emptied so that the "mute 1" looked for below must come from the confirmation and not from
    // the mutes earlier in the test.
    l.rig.voip->calls.clear();
    l.link.systemHold(true);
    EXPECT_TRUE(l.rig.engine->onHold());
    EXPECT_FALSE(l.rig.engine->autoHeld());
    EXPECT_TRUE(l.rig.voip->calls.contains(QStringLiteral("mute 1"))) << "mute is reported again";
    EXPECT_TRUE(l.holds.isEmpty()) << "the system is never told back what it said";
    // The user's own resume is reported.
    l.rig.engine->setHold(false);
    EXPECT_EQ(l.holds, QList<bool>{false});
}

// Each part uses its own Linked, so every proximity list starts empty and shows the full history
// of one call.
TEST(CallPlatformLinkTests, ProximityOnlyForAnAudioCallOnTheEarpiece)
{
    Linked audio;
    audio.join(false);
    EXPECT_EQ(audio.proximity, QList<bool>{true});
    audio.rig.engine->leave();
    EXPECT_EQ(audio.proximity, (QList<bool>{true, false}));

    Linked video;
    video.join(true);
    EXPECT_TRUE(video.proximity.isEmpty()) << "a video call never asks for it";

    // The route's selected device decides: wired headphones withdraw it, the earpiece asks again.
    Linked routed;
    routed.join(false);
    // Hands the route two devices, of which the one whose type equals selectedType is marked
    // selected. For example, listed("wired") marks the receiver false and the headphones true,
    // which adds a false to the proximity list; listed("receiver") swaps the marks and adds a
    // true.
    const auto listed = [&](const char* selectedType) {
        routed.rig.engine->audioRoute().takeListed(
            {CallAudioDevice{QStringLiteral("receiver"), QStringLiteral("В ухо"), QStringLiteral("receiver"),
                             QByteArray(selectedType) == "receiver"},
             CallAudioDevice{QStringLiteral("port:w"), QStringLiteral("Наушники"), QStringLiteral("wired"),
                             QByteArray(selectedType) == "wired"}});
        routed.rig.engine->toggleMute(); // any change of the engine syncs the link
    };
    listed("wired");
    EXPECT_EQ(routed.proximity, (QList<bool>{true, false}));
    listed("receiver");
    EXPECT_EQ(routed.proximity, (QList<bool>{true, false, true}));
}

TEST(CallPlatformLinkTests, CancelledCallsAndSignOut)
{
    Linked l;
    l.join();
    l.link.callCancelled(QStringLiteral("other"), std::nullopt);
    EXPECT_TRUE(l.rig.engine->active());
    // Here the room matches and only the call id differs, so this checks the id by itself, as the
    // step before checked the room.
    l.link.callCancelled(kRoom, QStringLiteral("call-0"));
    EXPECT_TRUE(l.rig.engine->active()) << "another call of the room";
    l.link.callCancelled(kRoom, QStringLiteral("call-1"));
    EXPECT_TRUE(l.rig.engine->active()) << "a push withdraws only a waiting call; the server ends this one";
    // The waiting call stands beside the active one in another room, so a single cancellation can
    // show both effects: the waiting call goes and the active one stays.
    l.rig.engine->setWaitingCall(WaitingCall::make(QStringLiteral("dm-9"), QStringLiteral("c9"), QStringLiteral("Оля"), false));
    l.link.callCancelled(QStringLiteral("dm-9"), QStringLiteral("c9"));
    EXPECT_FALSE(l.rig.engine->waitingCall());
    EXPECT_TRUE(l.rig.engine->active());

    l.link.loggedOut();
    EXPECT_FALSE(l.rig.engine->active());
    EXPECT_FALSE(l.flow.isCallActive()());
}

TEST(CallPlatformLinkTests, TheCoordinatorFormAnswersThroughTheCoordinator)
{
    RigPorts fakes(QStringLiteral("u1"), nullptr, true);
    const auto coordinator = CallCoordinator::create(fakes.ports());
    CallAcceptFlow flow{[](const QString&, const JSONValue&) {}, [](const QString&) {},
                        [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; }};
    QList<bool> holds;
    // The flow was built without the coordinator, so this link is the only thing that connects the
    // two; the flow's hooks used below reach the calls through it. The proximity callback may be
    // left out.
    CallPlatformLink link(coordinator, flow, [&](bool h) { holds.push_back(h); });
    EXPECT_EQ(link.engine(), coordinator->current());
    EXPECT_FALSE(flow.isCallActive()());

    // Accepted in the system's own call interface: joined without a second "call:accepted".
    std::optional<bool> answered;
    // answered is an optional so that a task still suspended would show as empty and not as a
    // refusal. It is read right after this statement, so the whole answer has to run through
    // without an event loop.
    startDetached([&]() -> QCoro::Task<void> {
        QCoro::Task<bool> task = flow.onAcceptCall()(CallAcceptFlow::Call(kRoom, QStringLiteral("Борис"), false, QStringLiteral("K1")));
        answered = co_await std::move(task);
    });
    EXPECT_EQ(answered, true);
    EXPECT_TRUE(flow.isCallActive()());
    EXPECT_TRUE(fakes.socket->sentNamed(QStringLiteral("call:accepted")).empty());
    ASSERT_EQ(fakes.socket->sentNamed(QStringLiteral("call:join")).size(), 1u);
    ASSERT_TRUE(link.interruptionScope());
    EXPECT_EQ(link.interruptionScope()->room, kRoom);

    link.systemMute(kRoom, true);
    EXPECT_TRUE(coordinator->current()->muted());
    // In the engine form a system hold adds nothing to holds; in the coordinator form the same
    // event is reported once.
    link.systemHold(kRoom, true);
    EXPECT_TRUE(coordinator->current()->onHold());
    EXPECT_EQ(holds, QList<bool>{true}) << "the indicator follows the current call";

    flow.onEnded()(QString());
    EXPECT_FALSE(coordinator->current()->active()) << "an end without a room leaves every call";
    EXPECT_FALSE(link.interruptionScope());
}
