/*
 * Checks the timing side of a call: how long a phase stays shown, when ringing ends, when the
 * server's acknowledgement is overdue, and when dead links or an empty room have lasted too long.
 * CallPhaseClock is driven directly on a fake clock; ticks, due changes and ring ends come back
 * through three hooks, whereas the acknowledgement and the limits are found by asking.
 * checkLimits() has a memory, as the first bad finding starts its time. The last test runs the
 * whole engine and shows that a call that has ended is left alone by its timers.
 */
#include "CallEngine/CallCoordinatorRig.h"
#include "CallEngine/CallPhaseClock.h"
#include "CallEngine/FakeCallClock.h"
#include "CallPorts/CallTiming.h"

#include <QtCore/QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

// phase is a pointer so that a test can destroy it while the clock lives on and then look for
// timers left behind. The hooks capture this, so the rig must not move, and phase, declared last,
// is destroyed first.
struct PhaseRig {
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    int ticks = 0;
    int dues = 0;
    int ringEnds = 0;
    std::unique_ptr<CallPhaseClock> phase = std::make_unique<CallPhaseClock>(
        clock, context.get(),
        CallPhaseClock::Hooks{[this] { ++ticks; }, [this] { ++dues; }, [this] { ++ringEnds; }});
};

constexpr double second = CallTiming::phaseMinInterval;
const QString kPhaseRoom = QStringLiteral("group-1");

} // namespace

TEST(CallPhaseClockTests, EachPhaseShowsASecondAfterTheLastAndAChangeWithinItWaitsForItsEnd)
{
    PhaseRig rig;
    EXPECT_EQ(rig.phase->phase(), CallPhase::ringing);
    EXPECT_FALSE(rig.phase->phaseAt()) << "no call yet";
    rig.phase->begin();
    EXPECT_EQ(rig.phase->phase(), CallPhase::reaching);
    EXPECT_EQ(rig.phase->phaseAt(), rig.clock->now());

    // The list goes back and forth, with talking twice and reaching last, so the clock enforces
    // spacing and not a fixed order of phases.
    for (const CallPhase next : {CallPhase::ringing, CallPhase::connecting, CallPhase::talking, CallPhase::recovering,
                                 CallPhase::netLost, CallPhase::talking, CallPhase::reaching}) {
        SCOPED_TRACE(int(next));
        rig.clock->advance(second);
        EXPECT_TRUE(rig.phase->show(next));
        EXPECT_EQ(rig.phase->phase(), next);
        EXPECT_EQ(rig.phase->phaseAt(), rig.clock->now());
        EXPECT_FALSE(rig.phase->pending());
        EXPECT_FALSE(rig.phase->show(next)) << "the same phase again is no change";
    }
    EXPECT_EQ(rig.dues, 0) << "nothing was held back";

    // Within the second a change is held back, once, however often it is derived.
    rig.clock->advance(second * 0.25);
    // Counted from the change to reaching: connecting is held at 0.25, talking takes its place at
    // 0.5, nothing is due at 0.99 and one call comes at 1.0. The second request neither restarts
    // the wait nor brings a second call.
    EXPECT_FALSE(rig.phase->show(CallPhase::connecting));
    EXPECT_TRUE(rig.phase->pending());
    EXPECT_EQ(rig.phase->phase(), CallPhase::reaching);
    rig.clock->advance(second * 0.25);
    EXPECT_FALSE(rig.phase->show(CallPhase::talking));
    rig.clock->advance(second * 0.49);
    EXPECT_EQ(rig.dues, 0);
    rig.clock->advance(second * 0.01);
    EXPECT_EQ(rig.dues, 1) << "due when the second since the last change is over";
    // The due hook shows nothing by itself. The owner has to derive the phase again and pass it to
    // show(), which accepts it now that the interval is over.
    EXPECT_TRUE(rig.phase->show(CallPhase::talking));
    EXPECT_FALSE(rig.phase->pending());
    rig.clock->advance(second * 5);
    EXPECT_EQ(rig.dues, 1);

    // A held change that is derived away before its second ends shows nothing.
    ASSERT_TRUE(rig.phase->show(CallPhase::recovering));
    rig.clock->advance(second * 0.1);
    EXPECT_FALSE(rig.phase->show(CallPhase::talking));
    EXPECT_TRUE(rig.phase->pending());
    // Asking for the phase already shown returns false, just as a held change does, but here it
    // also withdraws the waiting talking.
    EXPECT_FALSE(rig.phase->show(CallPhase::recovering));
    EXPECT_FALSE(rig.phase->pending()) << "derived back before its second ended";
    EXPECT_EQ(rig.phase->phase(), CallPhase::recovering);
}

TEST(CallPhaseClockTests, TheRingEndsAfterItsTimeForEachDirectionUnlessCancelledOrArmedAgain)
{
    for (const bool outgoing : {true, false}) {
        SCOPED_TRACE(outgoing ? "outgoing" : "incoming");
        const double timeout = outgoing ? CallTiming::ringTimeoutOutgoing : CallTiming::ringTimeoutIncoming;
        PhaseRig rig;
        rig.phase->armRing(outgoing);
        EXPECT_TRUE(rig.phase->ringArmed());
        rig.clock->advance(timeout - 0.1);
        EXPECT_EQ(rig.ringEnds, 0);
        rig.clock->advance(0.1);
        EXPECT_EQ(rig.ringEnds, 1);
        EXPECT_FALSE(rig.phase->ringArmed());
        rig.clock->advance(timeout * 3);
        EXPECT_EQ(rig.ringEnds, 1) << "once";

        // Armed again, the time counts from then (a picker closed with somebody asked).
        rig.phase->armRing(outgoing);
        // Armed at 0 and again at timeout - 1, the ring is checked at 2 * timeout - 2, which lies
        // past the first arming's end. It has to stay silent there and end 1 later, a full timeout
        // after the second arming.
        rig.clock->advance(timeout - 1);
        rig.phase->armRing(outgoing);
        rig.clock->advance(timeout - 1);
        EXPECT_EQ(rig.ringEnds, 1);
        rig.clock->advance(1);
        EXPECT_EQ(rig.ringEnds, 2);

        // Cancelled (a link came up, the picker opened), it never ends the call.
        rig.phase->armRing(outgoing);
        rig.clock->advance(timeout / 2);
        rig.phase->cancelRing();
        EXPECT_FALSE(rig.phase->ringArmed());
        rig.clock->advance(timeout * 2);
        EXPECT_EQ(rig.ringEnds, 2);
        // An empty clock shows that cancelling removed the timer itself; a timer that merely did
        // nothing when it fired would still be pending.
        EXPECT_EQ(rig.clock->pending(), 0);
    }
}

TEST(CallPhaseClockTests, TheTickRunsEverySecondUntilStoppedAndTheStopTakesAHeldChangeWithIt)
{
    PhaseRig rig;
    rig.phase->begin();
    rig.phase->startTicking();
    rig.clock->advance(CallTiming::tick * 3);
    EXPECT_EQ(rig.ticks, 3);
    // A second start replaces the first: one tick a second still.
    rig.phase->startTicking();
    rig.clock->advance(CallTiming::tick * 2);
    EXPECT_EQ(rig.ticks, 5);

    rig.clock->advance(second * 0.5);
    // More than an interval after begin(), so connecting shows at once. Half an interval later
    // talking comes too early and is held, which gives the stop below something to drop.
    rig.phase->show(CallPhase::connecting);
    rig.clock->advance(second * 0.5);
    EXPECT_FALSE(rig.phase->show(CallPhase::talking)) << "held back";
    EXPECT_EQ(rig.ticks, 6);
    rig.phase->stopTicking();
    EXPECT_FALSE(rig.phase->ticking());
    rig.clock->advance(CallTiming::tick * 10);
    EXPECT_EQ(rig.ticks, 6);
    EXPECT_EQ(rig.dues, 0) << "the held change goes with the tick";
    EXPECT_EQ(rig.clock->pending(), 0);
}

// The leave stops the timers and then ends the call; nothing of it is left for the next join.
TEST(CallPhaseClockTests, AnEndedCallRemembersNothingAndItsLateTimersDoNothing)
{
    PhaseRig rig;
    rig.phase->begin();
    rig.phase->startTicking();
    rig.phase->armRing(true);
    rig.phase->joinSent();
    rig.phase->acknowledge();
    rig.clock->advance(second);
    rig.phase->startTalk();
    // connecting shows, since a full interval has passed since begin(), and talking right after it
    // is held. With the tick, the ring and the dead-link time running as well, the end has one of
    // each to clear.
    rig.phase->show(CallPhase::connecting);
    rig.phase->show(CallPhase::talking);
    rig.phase->checkLimits(true, false, true);
    ASSERT_TRUE(rig.phase->pending());

    rig.phase->stopTicking();
    rig.phase->cancelRing();
    rig.phase->end();
    EXPECT_EQ(rig.phase->phase(), CallPhase::ringing);
    EXPECT_FALSE(rig.phase->phaseAt());
    EXPECT_FALSE(rig.phase->pending());
    EXPECT_FALSE(rig.phase->talkStartedAt());
    EXPECT_EQ(rig.clock->pending(), 0);
    const int ticks = rig.ticks;
    rig.clock->advance(CallTiming::ringTimeoutOutgoing * 2);
    EXPECT_EQ(rig.ticks, ticks);
    EXPECT_EQ(rig.dues, 0);
    EXPECT_EQ(rig.ringEnds, 0);

    // The limits start anew at the next call: 89 s of dead links before the end do not count.
    rig.phase->begin();
    rig.clock->advance(1);
    EXPECT_EQ(rig.phase->checkLimits(true, false, true), CallPhaseClock::Limit::none);
    // This check comes allDeadLimit - 1 after the new call's first one. Had the ended call's start
    // time survived, the time run since would exceed the limit and the answer would be linksDead.
    rig.clock->advance(CallTiming::allDeadLimit - 1);
    EXPECT_EQ(rig.phase->checkLimits(true, false, true), CallPhaseClock::Limit::none);

    // A part destroyed with its timers running leaves none behind to fire.
    rig.phase->startTicking();
    rig.phase->armRing(false);
    rig.phase.reset();
    EXPECT_EQ(rig.clock->pending(), 0);
}

TEST(CallPhaseClockTests, TheAcknowledgementIsDueTenSecondsAfterTheEntryUnlessItCameOrTheTalkStarted)
{
    const double deadline = CallTiming::ackDeadline;
    PhaseRig rig;
    rig.phase->begin();
    EXPECT_FALSE(rig.phase->ackDeadlinePassed()) << "no entry sent, nothing due";
    rig.phase->joinSent();
    rig.clock->advance(deadline - 0.1);
    EXPECT_FALSE(rig.phase->ackDeadlinePassed());
    rig.clock->advance(0.1);
    EXPECT_TRUE(rig.phase->ackDeadlinePassed());

    EXPECT_TRUE(rig.phase->acknowledge());
    EXPECT_FALSE(rig.phase->acknowledge()) << "the first acknowledgement counts";
    EXPECT_TRUE(rig.phase->acked());
    EXPECT_FALSE(rig.phase->ackDeadlinePassed());

    // Gone stale, a new one is due ten seconds from then.
    rig.clock->advance(30);
    // Losing the acknowledgement starts the deadline afresh from this moment; neither the 30 just
    // spent nor the time since the original entry counts.
    rig.phase->ackExpired();
    EXPECT_FALSE(rig.phase->acked());
    rig.clock->advance(deadline - 0.1);
    EXPECT_FALSE(rig.phase->ackDeadlinePassed());
    rig.clock->advance(0.1);
    EXPECT_TRUE(rig.phase->ackDeadlinePassed());

    // Sent again, it counts from the new entry.
    rig.phase->joinSent();
    EXPECT_FALSE(rig.phase->ackDeadlinePassed());

    // A talk needs no acknowledgement.
    rig.clock->advance(deadline * 2);
    EXPECT_TRUE(rig.phase->startTalk());
    EXPECT_FALSE(rig.phase->startTalk()) << "the talk starts once";
    EXPECT_FALSE(rig.phase->ackDeadlinePassed());

    // Forgotten, nothing is due until the entry goes again.
    PhaseRig forgot;
    forgot.phase->begin();
    forgot.phase->joinSent();
    forgot.phase->acknowledge();
    // Unlike ackExpired(), forgetAck() starts no new deadline. Five deadlines pass with nothing
    // due, because joinSent() was not called again.
    forgot.phase->forgetAck();
    EXPECT_FALSE(forgot.phase->acked());
    forgot.clock->advance(deadline * 5);
    EXPECT_FALSE(forgot.phase->ackDeadlinePassed());
}

TEST(CallPhaseClockTests, DeadLinksAndAnEmptyRoomEachEndTheCallAfterTheirLimitOfTicksInARow)
{
    struct Case {
        const char* name;
        bool anyPeer;
        bool anyConnected;
        bool everJoined;
        double limit;
        CallPhaseClock::Limit expected;
    };
    // With peers present and none connected, the links are judged whether or not somebody joined
    // before; with no peers, an earlier arrival is what makes the room count as empty.
    const std::vector<Case> cases{
        {"peers, none connected", true, false, false, CallTiming::allDeadLimit, CallPhaseClock::Limit::linksDead},
        {"peers, none connected, after a talk", true, false, true, CallTiming::allDeadLimit,
         CallPhaseClock::Limit::linksDead},
        {"everyone left after somebody came", false, false, true, CallTiming::emptyRoomLimit,
         CallPhaseClock::Limit::roomEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhaseRig rig;
        rig.phase->begin();
        // Repeats the case's finding. The call is more than a question, as it starts the time when
        // none is running.
        auto check = [&] { return rig.phase->checkLimits(c.anyPeer, c.anyConnected, c.everJoined); };
        EXPECT_EQ(check(), CallPhaseClock::Limit::none) << "the first tick starts the time";
        rig.clock->advance(c.limit - 1);
        EXPECT_EQ(check(), CallPhaseClock::Limit::none);
        // One tick that finds it otherwise starts it anew.
        EXPECT_EQ(rig.phase->checkLimits(true, true, true), CallPhaseClock::Limit::none);
        // A whole limit has now gone by since the first check, yet the healthy finding in between
        // wiped that start, so the check below begins a new time. From there limit - 0.5 is too
        // short and the next 0.5 completes it.
        rig.clock->advance(1);
        EXPECT_EQ(check(), CallPhaseClock::Limit::none);
        rig.clock->advance(c.limit - 0.5);
        EXPECT_EQ(check(), CallPhaseClock::Limit::none);
        rig.clock->advance(0.5);
        EXPECT_EQ(check(), c.expected);
        // So does the fast tick's clearing.
        rig.phase->clearLimits();
        EXPECT_EQ(check(), CallPhaseClock::Limit::none);
    }

    // Alone from the start (nobody came yet) is the ring's business, not a limit's.
    PhaseRig alone;
    alone.phase->begin();
    EXPECT_EQ(alone.phase->checkLimits(false, false, false), CallPhaseClock::Limit::none);
    alone.clock->advance(CallTiming::allDeadLimit * 3);
    EXPECT_EQ(alone.phase->checkLimits(false, false, false), CallPhaseClock::Limit::none);
}

// However the call ends, by a leave, by another account the next event finds, or by the
// account's sign-out ending its calls, none of its timers ends it again later: no ring
// timeout, no acknowledgement deadline, no limit.
TEST(CallPhaseClockTests, ACallEndedByALeaveOrASignOutIsNeverEndedAgainByItsTimers)
{
    struct Case {
        const char* name;
        std::function<void(CoordinatorRig&)> end;
    };
    const std::vector<Case> cases{
        {"leave", [](CoordinatorRig& rig) { rig.current().leave(); }},
        {"another account",
         [](CoordinatorRig& rig) {
             // The app's user and the session's scope change together, and the event that follows
             // lets the engine discover it; the event itself concerns a peer of the old call.
             rig.app->user = CallIdentity{QStringLiteral("u7"), QStringLiteral("Другой")};
             rig.session->scope.user = QStringLiteral("u7");
             rig.push(QStringLiteral("call:peer-net"),
                      JSONValue::object({{"room", kPhaseRoom}, {"userId", "u2"}, {"online", true}}));
         }},
        {"sign-out", [](CoordinatorRig& rig) { rig.coordinator->leaveAll(); }},
    };
    // Without the roster the acknowledgement is still outstanding when the call ends, so its
    // deadline is one more timer that must not act later. Both states are tried with each way of
    // ending.
    for (const bool acked : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (acked ? ", acknowledged" : ", not acknowledged"));
            CoordinatorRig rig(QStringLiteral("u1"));
            CallEngine& engine = rig.current();
            engine.join(kPhaseRoom, false, std::nullopt, std::nullopt, std::nullopt, true, false, false, std::nullopt);
            if (acked)
                rig.roster(kPhaseRoom);
            // A peer whose link never comes up: the dead-link limit runs beside the ring.
            rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kPhaseRoom}, {"userId", "u2"}}));
            rig.clock->advance(CallTiming::ackDeadline / 2);
            ASSERT_TRUE(engine.active());
            ASSERT_EQ(engine.peers().size(), 1);

            c.end(rig);
            ASSERT_FALSE(engine.active());
            EXPECT_EQ(engine.phase(), CallPhase::ringing);
            EXPECT_FALSE(engine.serverAcked());
            // Read after the end, so the ending's own effect is included; the comparisons below
            // and the change count concern what happens from here on.
            const CallSystemEndReason reason = engine.systemEndReason();
            const std::optional<QString> error = engine.lastError();
            int changes = 0;
            QObject::connect(&engine, &CallEngine::changed, [&changes] { ++changes; });

            // The three times are added up, so the clock runs past the ring, the dead links and
            // the empty room in one go.
            rig.clock->advance(CallTiming::ringTimeoutOutgoing + CallTiming::allDeadLimit + CallTiming::emptyRoomLimit);
            EXPECT_EQ(changes, 0);
            EXPECT_EQ(engine.systemEndReason(), reason);
            EXPECT_EQ(engine.lastError(), error);
            // A second ending might repeat the same reason and error and so escape the comparisons
            // above; its log line would still give it away.
            for (const char* line : {"не дождались ответа", "сервер не подтвердил", "полторы минуты",
                                     "участников нет"})
                EXPECT_FALSE(rig.logged(QString::fromUtf8(line))) << line;
        }
    }
}
