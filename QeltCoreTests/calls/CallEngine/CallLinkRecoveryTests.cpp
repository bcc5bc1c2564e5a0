/*
 * Checks the ladder that brings a lost peer connection back: restart it, rebuild it, tell the
 * user, then start over. RecoveryRig runs CallLinkRecovery alone over a table of records; arm(),
 * failed(), peerBack() and a clock moved by hand drive it, and what it asks for is written into
 * asked, sent and lines. A link can have two timers at once: a watchdog that climbs the rungs and
 * a 12 s deadline after which a failed link is reported. The later tests repeat the main paths
 * through a whole engine or coordinator, where signals, log lines and the last error take the
 * place of the hooks.
 */
#include "CallEngine/CallCoordinatorRig.h"
#include "CallEngine/CallLinkRecovery.h"
#include "CallEngine/CallPartRig.h"
#include "CallModel/CallSignal.h"
#include "CallPorts/CallTexts.h"
#include "CallPorts/CallTiming.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

// In the engine tests the local user is u1, which leads towards u0 and is polite towards u2. In
// RecoveryRig the side is set by a flag, so there the id alone decides nothing.
const QString kPeer = QStringLiteral("u2");
const QString kGroup = QStringLiteral("group-1");

// The ladder over the records of one call, with the owner's side written down: dropping a
// record removes it, a connection made for a peer is a new record.
struct RecoveryRig : PartOwnerLog {
    // Time moves only in advance(), so a test can look just before a deadline and then exactly at
    // it.
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    // Handed to the ladder as a raw pointer. It is declared before recovery, so it is built
    // earlier and destroyed later than the ladder that uses it.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    // A test resets it to play an owner that is gone; the hook then returns null.
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    // The ladder looks records up by id through a hook. value() gives null for an unknown id,
    // which is how a peer without a record appears to it.
    QHash<QString, std::shared_ptr<PeerConn>> records;
    // False means that this side leads and makes the offers itself. The polite side asks its peer
    // for one with need-offer instead.
    bool polite = false;
    bool running = true;
    // The answer to whether another link of the call is up. If it is, a link that stays lost is
    // not told to the user when its deadline passes.
    bool heard = false;
    // The answer to whether nobody else is in the call. It matters once a link has no record left:
    // the call is then ended instead of waiting on.
    bool deserted = false;
    bool connectFails = false;
    // Holds the offer on a rebuilt connection open until finished.
    std::optional<SharedTask> offerGate;
    // What the ladder asked of its owner besides sending, in order.
    QStringList asked;
    // Declared last because its initialiser uses the clock and the context, and because the ladder
    // is then destroyed before everything its hooks reach. The hooks are bound by position and
    // capture this, so the rig must not be moved.
    std::shared_ptr<CallLinkRecovery> recovery = CallLinkRecovery::create(
        clock, context.get(),
        {[this]() -> std::shared_ptr<void> { return owner; }, [this](const QString& id) { return records.value(id); },
         [this] { return running; }, [this](const QString&) { return polite; },
         [this](const QString& to, const JSONValue& data) { sent.emplace_back(to, data); },
         [this](const QString& id, const std::shared_ptr<CallPeerConnection>& pc) {
             // A restart meant for a connection that is not the record's current one is marked
             // "(other)". The expected lists hold the plain entry, so acting on an outdated
             // connection fails the comparison.
             const auto record = records.value(id);
             asked << QStringLiteral("restartIce ") + id + (record && record->pc == pc ? QString() : QStringLiteral(" (other)"));
         },
         [this](std::shared_ptr<CallPeerConnection> pc) { return offer(this, std::move(pc)); },
         [this](const QString& id) {
             asked << QStringLiteral("drop ") + id;
             // take() removes the record before the connection is closed, so a lookup made during
             // close() no longer finds it.
             if (const auto record = records.take(id))
                 record->pc->close();
         },
         [this](const QString& id) -> std::shared_ptr<CallPeerConnection> {
             // Written before the throw, so an attempt that fails is still seen in the list. The
             // exception's text is what the ladder then logs.
             asked << QStringLiteral("connect ") + id;
             if (connectFails)
                 throw std::runtime_error("no local stream");
             return add(id);
         },
         [this] { return heard; },
         [this](const std::shared_ptr<PeerConn>& record) {
             // Records what the ladder passed along: no record, one that was connected at some
             // time, or one that never was. The user's message depends on this difference.
             asked << QStringLiteral("tell ")
                          + (!record                 ? QStringLiteral("without a record")
                             : record->everConnected ? QStringLiteral("lost")
                                                     : QStringLiteral("never up"));
         },
         [this] { return deserted; }, [this] { asked << QStringLiteral("end"); },
         [this](const QString& line) { lines << line; },
         [this](std::function<QCoro::Task<void>()> job) { track(std::move(job)); },
         [] {}, [] {}, [] {}});

    // The connection is taken by value, so it lives through the wait even if its record is dropped
    // meanwhile. The rig is a plain pointer and has to outlive the offer.
    static QCoro::Task<QString> offer(RecoveryRig* rig, std::shared_ptr<CallPeerConnection> pc)
    {
        if (rig->offerGate) {
            // Copied into the frame, so the wait does not depend on the rig's optional staying as
            // it was.
            const SharedTask gate = *rig->offerGate;
            co_await gate;
        }
        const CallSessionDescription made = co_await pc->createOffer();
        co_return made.sdp;
    }

    // insert() replaces a record under the same id, so a second add() plays a connection that was
    // rebuilt. The fake is returned so that a test can change its state; doing so does not tell
    // the ladder anything.
    std::shared_ptr<FakeCallPeer> add(const QString& id = kPeer, CallConnectionState state = CallConnectionState::fresh)
    {
        auto pc = std::make_shared<FakeCallPeer>();
        pc->state = state;
        records.insert(id, std::make_shared<PeerConn>(id, pc));
        return pc;
    }
    std::shared_ptr<PeerConn> record(const QString& id = kPeer) const { return records.value(id); }
};

} // namespace

// One link is taken through a whole pass, and asked and sent are emptied between the rungs so that
// each comparison covers one rung alone.
TEST(CallLinkRecoveryTests, EachWatchdogClimbsARungRestartRebuildTellAndOverAgain)
{
    struct Case {
        const char* name;
        bool polite;
    };
    for (const Case c : {Case{"leading side", false}, Case{"polite side", true}}) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        rig.polite = c.polite;
        rig.add(kPeer, CallConnectionState::disconnected);
        // The link was up before it was lost. The record made by the rebuild starts without this
        // mark, which is why the later entry is "never up" and not "lost".
        rig.record()->everConnected = true;
        // Arming only sets the timer. Recovery counts as under way once the first rung is climbed,
        // not while the watchdog waits.
        rig.recovery->arm(kPeer, CallTiming::watchdogDisconnected);
        EXPECT_FALSE(rig.recovery->underWay());

        rig.clock->advance(CallTiming::watchdogDisconnected);
        EXPECT_EQ(rig.recovery->watch().rung(kPeer), 1);
        EXPECT_TRUE(rig.recovery->underWay());
        EXPECT_TRUE(rig.logged(QStringLiteral("сторож[u2] попытка 1")));
        // Same rung, two ways: the leading side restarts ICE itself and sends nothing here, the
        // polite side touches nothing of its own and sends need-offer.
        EXPECT_EQ(rig.asked, c.polite ? QStringList() : QStringList{QStringLiteral("restartIce u2")});
        EXPECT_EQ(rig.sentTypes(), c.polite ? QStringList{QStringLiteral("u2 need-offer")} : QStringList());
        if (c.polite) {
            EXPECT_EQ(rig.sent.back().second, CallSignal::needOfferData(true)) << "with new ICE paths";
        }

        rig.asked.clear();
        rig.sent.clear();
        // No arm() is needed from here on: each rung sets the watchdog for the next one, with a
        // wait of its own.
        rig.clock->advance(CallTiming::watchdogAfterSoft);
        EXPECT_EQ(rig.recovery->watch().rung(kPeer), 2);
        EXPECT_TRUE(rig.logged(QStringLiteral("пересоздаём соединение с u2")));
        if (c.polite) {
            EXPECT_EQ(rig.asked, QStringList{QStringLiteral("drop u2")}) << "the peer makes the new offer";
            EXPECT_EQ(rig.sentTypes(), QStringList{QStringLiteral("u2 need-offer")});
            EXPECT_FALSE(rig.record());
        } else {
            // The leading side replaces the connection and offers within the same advance(), since
            // no gate holds the offer back. From then on the new record waits for an answer.
            EXPECT_EQ(rig.asked, (QStringList{QStringLiteral("drop u2"), QStringLiteral("connect u2")}));
            EXPECT_EQ(rig.sentTypes(), QStringList{QStringLiteral("u2 offer")});
            ASSERT_TRUE(rig.record());
            EXPECT_TRUE(rig.record()->awaitingAnswer);
            EXPECT_TRUE(rig.logged(QStringLiteral("offer → u2 (после пересоздания)")));
        }

        rig.asked.clear();
        // Only the polite run is made deserted. The leading side still has a record after the
        // rebuild and goes on to a new pass.
        rig.deserted = c.polite;
        rig.clock->advance(CallTiming::watchdogAfterRecreate);
        EXPECT_TRUE(rig.logged(QStringLiteral("сторож[u2] попытки исчерпаны")));
        if (c.polite) {
            // Nothing brings a link without a record back in a call nobody else is in.
            EXPECT_EQ(rig.asked, (QStringList{QStringLiteral("tell without a record"), QStringLiteral("end")}));
            EXPECT_TRUE(rig.logged(QStringLiteral("связь с u2 не вернулась — завершаем")));
            continue;
        }
        // The rebuilt connection never came up; its record starts a new pass.
        EXPECT_EQ(rig.asked, QStringList{QStringLiteral("tell never up")});
        // The rung goes back to 0 when the user is told, so the next expiry is attempt 1 again and
        // restarts the rebuilt connection instead of replacing it.
        EXPECT_EQ(rig.recovery->watch().rung(kPeer), 0);
        rig.asked.clear();
        rig.clock->advance(CallTiming::watchdogAfterReport);
        EXPECT_EQ(rig.recovery->watch().rung(kPeer), 1);
        EXPECT_EQ(rig.asked, QStringList{QStringLiteral("restartIce u2")});
        EXPECT_EQ(rig.inFlight, 0);
    }
}

// Nothing is left to restart: the ladder starts at the rebuild.
TEST(CallLinkRecoveryTests, AMissingOrClosedConnectionOrAFailedRollbackStartsAtTheRebuild)
{
    struct Case {
        const char* name;
        std::function<void(RecoveryRig&)> play;
    };
    // A wait of 1 is simply short, so that only the first expiry falls inside it and not the wait
    // after the rebuild. The third case calls rebuild() itself while a watchdog is armed.
    const std::vector<Case> cases{
        {"a closed connection",
         [](RecoveryRig& r) {
             r.add(kPeer, CallConnectionState::closed);
             r.recovery->arm(kPeer, 1);
             r.clock->advance(1);
         }},
        {"no record",
         [](RecoveryRig& r) {
             r.recovery->arm(kPeer, 1);
             r.clock->advance(1);
         }},
        {"a crossing offer that could not be taken back",
         [](RecoveryRig& r) {
             r.add(kPeer, CallConnectionState::connecting);
             r.recovery->arm(kPeer, 1);
             r.recovery->rebuild(kPeer);
             r.clock->advance(1); // its watchdog was cancelled
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        c.play(rig);
        // Rung 2 is the rebuild, reached from 0 without the restart. In the third case a watchdog
        // left running would have climbed once more, to 3.
        EXPECT_EQ(rig.recovery->watch().rung(kPeer), 2);
        // The drop is asked for even without a record, so the hook has to accept an id it does not
        // know.
        EXPECT_TRUE(rig.asked.startsWith(QStringLiteral("drop u2")));
        EXPECT_EQ(rig.asked.count(QStringLiteral("connect u2")), 1);
        EXPECT_EQ(rig.sentTypes(), QStringList{QStringLiteral("u2 offer")});
    }
}

TEST(CallLinkRecoveryTests, ARebuildThatCannotMakeAConnectionTellsTheUserOrEndsACallNobodyElseIsIn)
{
    for (const bool deserted : {false, true}) {
        SCOPED_TRACE(deserted ? "nobody else" : "others in the call");
        RecoveryRig rig;
        rig.connectFails = true;
        rig.deserted = deserted;
        rig.add(kPeer, CallConnectionState::closed);
        rig.recovery->arm(kPeer, 1);
        rig.clock->advance(1);
        EXPECT_TRUE(rig.logged(QStringLiteral("сторож[u2] попытка 2 сорвалась: no local stream")));
        // By the time the connection fails to be made, the old record is already dropped. The user
        // is therefore told without one, although the link had a record when the watchdog fired.
        QStringList expected{QStringLiteral("drop u2"), QStringLiteral("connect u2"),
                             QStringLiteral("tell without a record")};
        if (deserted)
            expected << QStringLiteral("end");
        EXPECT_EQ(rig.asked, expected);
        EXPECT_TRUE(rig.sent.empty());
    }

    // An offer that cannot be made on the new connection tries again while its record is there.
    RecoveryRig rig;
    rig.add(kPeer, CallConnectionState::closed);
    // A default SharedTask is unfinished, so the rebuild stops inside the offer until finish() is
    // called.
    rig.offerGate = SharedTask();
    rig.recovery->arm(kPeer, 1);
    rig.clock->advance(1);
    // Closes the new connection while its offer is held. Once the gate opens, making the offer
    // fails, but the record is still in the table, so there is something to try again with.
    std::static_pointer_cast<FakeCallPeer>(rig.record()->pc)->closed = true;
    rig.offerGate->finish();
    EXPECT_TRUE(rig.logged(QStringLiteral("сторож[u2] попытка 2 сорвалась: closed")));
    EXPECT_TRUE(rig.sent.empty());
    // Rung 2 failed and the retry counts as 3. The failed attempt is not repeated under its own
    // number.
    rig.clock->advance(CallTiming::watchdogRetryAfterError);
    EXPECT_TRUE(rig.logged(QStringLiteral("сторож[u2] попытка 3"))) << "the retry is the next rung";
    EXPECT_EQ(rig.inFlight, 0);
}

// failed() does two separate things: it may restart the link at once, and it starts the deadline.
// The rows change one condition at a time and compare everything asked over the whole 12 s.
TEST(CallLinkRecoveryTests, AFailedLinkIsRestartedAtOnceOnTheLeadingSideAndToldOfAfterItsDeadline)
{
    struct Case {
        const char* name;
        bool polite;
        bool restarting;
        bool heard;
        bool reconnects;
        QStringList asked;
    };
    const QString restart = QStringLiteral("restartIce u2");
    const QString tell = QStringLiteral("tell lost");
    // The polite side and a link already restarting skip the restart but keep the deadline.
    // Another link being up drops only the message to the user, and a link that comes back in time
    // drops the deadline itself.
    const std::vector<Case> cases{
        {"leading side", false, false, false, false, {restart, tell}},
        {"polite side", true, false, false, false, {tell}},
        {"a restart already under way", false, true, false, false, {tell}},
        {"another link is up", false, false, true, false, {restart}},
        {"the link comes back first", false, false, false, true, {restart}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        rig.polite = c.polite;
        rig.heard = c.heard;
        const auto pc = rig.add(kPeer, CallConnectionState::failed);
        rig.record()->everConnected = true;
        rig.record()->restarting = c.restarting;
        rig.recovery->failed(kPeer);
        EXPECT_TRUE(rig.logged(QStringLiteral("связь с u2 разорвалась — пробуем восстановить")));
        EXPECT_TRUE(rig.recovery->underWay());
        // Half a second short of the deadline, so that the last half second below lands exactly on
        // it.
        rig.clock->advance(CallTiming::recoveryDeadline - 0.5);
        EXPECT_FALSE(rig.asked.contains(tell)) << "not before the deadline";
        if (c.reconnects) {
            // Both lines are needed: the fake's state is a plain field here, and the ladder learns
            // of the connection only through connected().
            pc->state = CallConnectionState::connected;
            rig.recovery->connected(*rig.record());
        }
        rig.clock->advance(0.5);
        EXPECT_EQ(rig.asked, c.asked);
        // The line is logged even when another link is up and the user is not told, so it follows
        // the link's return and not the expected list.
        EXPECT_EQ(rig.logged(QStringLiteral("восстановить связь с u2 пока не удалось — продолжаем попытки")),
                  !c.reconnects);
    }
}

// A peer that reports itself back gets an immediate restart only if its link was up before, is
// broken now and was not restarted a moment ago.
TEST(CallLinkRecoveryTests, APeerBackOnlineIsRenegotiatedUnlessARestartIsFreshOrItsVoiceArrives)
{
    struct Case {
        const char* name;
        CallConnectionState state;
        bool everConnected;
        std::optional<double> restartedAgo;
        bool renegotiated;
    };
    // The limit belongs to the fresh side: at exactly 3 s the restart still counts and nothing
    // happens, at 3.5 s a new one is made.
    const std::vector<Case> cases{
        {"a broken link", CallConnectionState::disconnected, true, std::nullopt, true},
        {"a restart 3 s old is fresh", CallConnectionState::disconnected, true, CallTiming::netstateRestartCalm, false},
        {"an older restart", CallConnectionState::disconnected, true, CallTiming::netstateRestartCalm + 0.5, true},
        {"a connected link whose voice is not known to be missing", CallConnectionState::connected, true,
         std::nullopt, false},
        {"a link that never came up", CallConnectionState::disconnected, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        rig.add(kPeer, c.state);
        rig.record()->everConnected = c.everConnected;
        if (c.restartedAgo) {
            // Stamped first and aged by moving the clock, so the age is exactly restartedAgo when
            // peerBack() looks at it.
            rig.record()->lastIceRestartAt = rig.clock->now();
            rig.clock->advance(*c.restartedAgo);
        }
        rig.recovery->peerBack(kPeer);
        EXPECT_EQ(rig.asked.contains(QStringLiteral("restartIce u2")), c.renegotiated);
        EXPECT_EQ(rig.logged(QStringLiteral("собеседник восстановился — пере-согласование сразу")), c.renegotiated);
    }
    RecoveryRig nobody;
    nobody.recovery->peerBack(kPeer);
    EXPECT_TRUE(nobody.asked.isEmpty()) << "a peer without a record";
}

// A rebuild's offer that comes back after its peer left, after the connection was rebuilt
// again or after the call ended sends nothing; a watchdog or deadline of a peer that left,
// of an ended call or of an owner that is gone does nothing.
TEST(CallLinkRecoveryTests, ALateStepForAPeerThatLeftOrACallThatEndedDoesNothing)
{
    struct Case {
        const char* name;
        std::function<void(RecoveryRig&)> meanwhile;
    };
    // Each change is made while the offer is held at the gate, so the step resumes into a
    // situation other than the one it started in and has to look again before it sends.
    const std::vector<Case> late{
        {"the peer left", [](RecoveryRig& r) { r.records.remove(kPeer); }},
        {"the connection was rebuilt again", [](RecoveryRig& r) { r.add(kPeer); }},
        {"the call ended", [](RecoveryRig& r) { r.running = false; }},
    };
    for (const Case& c : late) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        rig.add(kPeer, CallConnectionState::closed);
        rig.offerGate = SharedTask();
        rig.recovery->arm(kPeer, 1);
        // A closed connection goes straight to the rebuild, which stops in the held offer: one job
        // is open, with the new record already in the table.
        rig.clock->advance(1);
        ASSERT_EQ(rig.inFlight, 1);
        c.meanwhile(rig);
        rig.offerGate->finish();
        EXPECT_TRUE(rig.sent.empty());
        // There is a record in two of the three cases: the one that replaced the rebuilt
        // connection, and the rebuilt one itself when only the call ended. Marked as awaiting an
        // answer, it would wait for a reply to an offer nobody got.
        if (const auto record = rig.record()) {
            EXPECT_FALSE(record->awaitingAnswer) << "no answer is owed";
        }
        EXPECT_EQ(rig.inFlight, 0);
    }

    const std::vector<Case> timers{
        // As the call drops a peer that left: its record and its watchdog.
        {"the peer left",
         [](RecoveryRig& r) {
             r.records.remove(kPeer);
             r.recovery->watch().cancel(kPeer);
         }},
        {"the call ended", [](RecoveryRig& r) { r.running = false; }},
        {"the owner is gone", [](RecoveryRig& r) { r.owner.reset(); }},
    };
    for (const Case& c : timers) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        rig.add(kPeer, CallConnectionState::failed);
        rig.record()->everConnected = true;
        // On the polite side failed() restarts nothing itself, so asked is empty when the change
        // is made and any later entry could come only from a timer.
        rig.polite = true;
        rig.recovery->failed(kPeer);
        rig.recovery->arm(kPeer, CallTiming::watchdogDisconnected);
        c.meanwhile(rig);
        // Far past the 12 s deadline, so a timer that still acted would show up in one of the
        // lists.
        rig.clock->advance(60);
        EXPECT_TRUE(rig.asked.isEmpty());
        EXPECT_TRUE(rig.sent.empty());
        EXPECT_FALSE(rig.logged(QStringLiteral("сторож[u2]")));
    }

    // Nothing is armed for a call that ended.
    RecoveryRig ended;
    // arm() itself looks at whether the call runs, so no timer is even set, instead of one being
    // set that does nothing when it fires.
    ended.running = false;
    ended.recovery->arm(kPeer, 1);
    EXPECT_EQ(ended.clock->pending(), 0);
}

// The call drops a record and the ladder lets go of what it kept for it: a peer that comes
// back before the 12 s hears nothing of the link that went, unless the ladder itself took the
// record down to rebuild it, when its rung stays for the next climb.
TEST(CallLinkRecoveryTests, ADroppedPeerTakesItsDeadlineAndWatchdogAlongAndComesBackAfresh)
{
    // clearAttempts tells the two reasons for a drop apart. The timers go in both; only the rung
    // depends on it.
    struct Case {
        const char* name;
        bool clearAttempts;
        int rungAfter;
    };
    const std::vector<Case> cases{{"the peer left", true, 0}, {"the ladder rebuilds it", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        rig.polite = true;
        rig.add(kPeer, CallConnectionState::failed);
        rig.record()->everConnected = true;
        rig.recovery->failed(kPeer);
        // Set by hand to play a link that has already climbed once, without moving the clock and
        // using up the deadline.
        rig.recovery->watch().setRung(kPeer, 1);
        rig.recovery->arm(kPeer, CallTiming::watchdogDisconnected);
        ASSERT_EQ(rig.clock->pending(), 2) << "the deadline and the watchdog";

        // Called while the record is still in the table, since the deadline's timer is kept on the
        // record. The caller removes the record afterwards.
        EXPECT_TRUE(rig.recovery->dropped(kPeer, c.clearAttempts)) << "its recovery was under way";
        rig.records.remove(kPeer);
        rig.add(kPeer, CallConnectionState::connecting);
        EXPECT_EQ(rig.clock->pending(), 0);
        // If the rung were lost during a rebuild, the next climb would begin with a restart again
        // and the ladder would not get as far as telling the user.
        EXPECT_EQ(rig.recovery->watch().rung(kPeer), c.rungAfter);
        rig.clock->advance(CallTiming::recoveryDeadline + 1);
        EXPECT_TRUE(rig.asked.isEmpty());
        EXPECT_FALSE(rig.logged(QStringLiteral("восстановить связь с u2")));
        EXPECT_FALSE(rig.logged(QStringLiteral("сторож[u2]")));
    }

    RecoveryRig calm;
    calm.add(kPeer, CallConnectionState::connected);
    EXPECT_FALSE(calm.recovery->dropped(kPeer, true)) << "nothing was under way";
}

// The call's end lets go of every link's deadline, watchdog and rung at once.
TEST(CallLinkRecoveryTests, ClearingEndsEveryDeadlineWatchdogAndRung)
{
    RecoveryRig rig;
    rig.polite = true;
    for (const QString& id : {QStringLiteral("u2"), QStringLiteral("u3")}) {
        rig.add(id, CallConnectionState::failed);
        rig.records.value(id)->everConnected = true;
        rig.recovery->failed(id);
        rig.recovery->watch().setRung(id, 1);
        rig.recovery->arm(id, CallTiming::watchdogDisconnected);
    }
    // Two peers with a deadline and a watchdog each.
    ASSERT_EQ(rig.clock->pending(), 4);
    rig.recovery->clear();
    EXPECT_EQ(rig.clock->pending(), 0);
    EXPECT_FALSE(rig.recovery->watch().anyRung());
    rig.clock->advance(CallTiming::recoveryDeadline + 1);
    EXPECT_TRUE(rig.asked.isEmpty());
    EXPECT_FALSE(rig.logged(QStringLiteral("восстановить связь")));
    EXPECT_FALSE(rig.logged(QStringLiteral("сторож[")));
}

// The recovery timer is the record's: none on a new one, one from a failure until the link
// connects or the timer runs out, and a second loss counts its 12 s from that loss.
TEST(CallLinkRecoveryTests, TheRecordHoldsItsRecoveryTimerFromAFailureUntilItConnectsOrRunsOut)
{
    RecoveryRig rig;
    rig.polite = true;
    const auto pc = rig.add(kPeer, CallConnectionState::failed);
    rig.record()->everConnected = true;
    EXPECT_FALSE(rig.record()->recoveryTimer);
    rig.recovery->failed(kPeer);
    const auto first = rig.record()->recoveryTimer;
    ASSERT_TRUE(first);
    // Only the deadline: on its own, failed() does not arm a watchdog.
    EXPECT_EQ(rig.clock->pending(), 1);

    rig.clock->advance(6);
    pc->state = CallConnectionState::connected;
    rig.recovery->connected(*rig.record());
    EXPECT_FALSE(rig.record()->recoveryTimer);
    EXPECT_EQ(rig.clock->pending(), 0);

    pc->state = CallConnectionState::failed;
    rig.recovery->failed(kPeer);
    ASSERT_TRUE(rig.record()->recoveryTimer);
    EXPECT_NE(rig.record()->recoveryTimer, first);
    // The second loss came at 6 s, so this is 17.5 s. The first loss would have run out at 12 s,
    // and the silence shows that its timer is gone.
    rig.clock->advance(CallTiming::recoveryDeadline - 0.5);
    EXPECT_TRUE(rig.asked.isEmpty());
    // A failure told again while it runs replaces it: one timer, counted from the newest.
    rig.recovery->failed(kPeer);
    EXPECT_EQ(rig.clock->pending(), 1);
    // The failure told again at 17.5 s moves the end to 29.5 s. This step reaches 29 s and the
    // next half second reaches the end.
    rig.clock->advance(CallTiming::recoveryDeadline - 0.5);
    EXPECT_TRUE(rig.asked.isEmpty());
    rig.clock->advance(0.5);
    EXPECT_EQ(rig.asked, QStringList{QStringLiteral("tell lost")});
    EXPECT_FALSE(rig.record()->recoveryTimer) << "it ran out";
}

// A record that is no longer the peer's, or is gone altogether, took its timer along: its
// deadline tells nothing about the link that replaced it.
TEST(CallLinkRecoveryTests, TheRecoveryTimerOfARecordNoLongerThePeersTellsNothing)
{
    struct Case {
        const char* name;
        std::function<void(RecoveryRig&)> meanwhile;
    };
    // In the first case the new record is in the failed state too, but failed() was not called for
    // it, so it has no timer of its own and a message could come only from the old one.
    const std::vector<Case> cases{
        {"another record took its place", [](RecoveryRig& r) { r.add(kPeer, CallConnectionState::failed); }},
        {"the record is gone", [](RecoveryRig& r) { r.records.remove(kPeer); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecoveryRig rig;
        rig.polite = true;
        rig.add(kPeer, CallConnectionState::failed);
        rig.record()->everConnected = true;
        rig.recovery->failed(kPeer);
        c.meanwhile(rig);
        rig.clock->advance(CallTiming::recoveryDeadline + 1);
        EXPECT_TRUE(rig.asked.isEmpty());
        EXPECT_FALSE(rig.logged(QStringLiteral("восстановить связь с u2")));
    }
}

// The sign-out ends every call through the coordinator: a link under repair then climbs no
// further, and its deadline tells nobody.
TEST(CallLinkRecoveryTests, TheSignOutEndsTheLadderOfEveryLinkUnderRepair)
{
    CoordinatorRig rig(QStringLiteral("u1"));
    CallEngine& engine = rig.current();
    engine.join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u0"}}));
    // Two links are needed because they are lost in different ways below: u0 becomes disconnected,
    // which leaves it to the watchdog, and u3 fails, which also starts the deadline.
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u3"}}));
    ASSERT_EQ(rig.media->made.size(), 2u);
    // Brought up first, so that what follows is the loss of a working link and not a connection
    // that never came about.
    for (const auto& pc : rig.media->made)
        pc->reportState(CallConnectionState::connected);
    rig.media->made[0]->reportState(CallConnectionState::disconnected);
    rig.media->made[1]->reportState(CallConnectionState::failed);
    rig.clock->advance(CallTiming::watchdogDisconnected);
    ASSERT_TRUE(rig.logged(QStringLiteral("сторож[u0] попытка 1")));
    ASSERT_TRUE(engine.recoveringPeer());

    rig.coordinator->leaveAll();
    ASSERT_FALSE(engine.active());
    EXPECT_FALSE(engine.recoveringPeer());
    // Log lines and signals are counted after the sign-out, so only what a surviving timer adds
    // later can change the outcome.
    const qsizetype lines = rig.lines->size();
    const std::size_t signals = rig.socket->sentNamed(QStringLiteral("call:signal")).size();
    rig.clock->advance(120);
    EXPECT_FALSE(rig.lines->mid(lines).join(u'\n').contains(QStringLiteral("сторож[")));
    EXPECT_FALSE(rig.lines->mid(lines).join(u'\n').contains(QStringLiteral("восстановить связь")));
    EXPECT_EQ(rig.socket->sentNamed(QStringLiteral("call:signal")).size(), signals);
    EXPECT_EQ(rig.media->made.size(), 2u) << "no connection is rebuilt";
    EXPECT_FALSE(engine.lastError());
    EXPECT_EQ(engine.inFlight(), 0);
}

TEST(CallLinkRecoveryTests, InACallTheLadderRestartsRebuildsTellsAndStartsOver)
{
    // leads follows from the ids: the local user u1 makes the offers towards u0 and leaves them to
    // the peer towards u2.
    struct Row {
        const char* name;
        const char* peer;
        bool leads;
    };
    for (const Row& row : {Row{"leading side", "u0", true}, Row{"polite side", "u2", false}}) {
        SCOPED_TRACE(row.name);
        LostLink l(QString::fromLatin1(row.peer));
        const QString id = l.peer;
        l.rig.clock->advance(CallTiming::watchdogDisconnected);
        EXPECT_EQ(l.logCount(QStringLiteral("сторож[") + id + QStringLiteral("] попытка 1")), 1);
        EXPECT_TRUE(l.rig.engine->recoveringPeer());
        EXPECT_EQ(l.rig.engine->phase(), CallPhase::recovering);
        EXPECT_EQ(l.rig.media->made[0]->calls.contains(QStringLiteral("restartIce")), row.leads);
        EXPECT_EQ(l.signalsOf("need-offer"), row.leads ? 0 : 1);

        l.rig.clock->advance(CallTiming::watchdogAfterSoft);
        EXPECT_TRUE(l.rig.logged(QStringLiteral("пересоздаём соединение с ") + id));
        EXPECT_TRUE(l.rig.media->made[0]->closed);
        EXPECT_EQ(l.rig.media->made.size(), row.leads ? 2u : 1u) << "only the leading side builds a new one";
        EXPECT_EQ(l.rig.logged(QStringLiteral("offer → ") + id + QStringLiteral(" (после пересоздания)")), row.leads);
        // The count runs over the whole test: the polite side sent one need-offer for the restart
        // and a second one for the rebuild.
        EXPECT_EQ(l.signalsOf("need-offer"), row.leads ? 0 : 2);
        EXPECT_FALSE(l.rig.engine->lastError());

        l.rig.clock->advance(CallTiming::watchdogAfterRecreate);
        EXPECT_TRUE(l.rig.logged(QStringLiteral("сторож[") + id + QStringLiteral("] попытки исчерпаны")));
        // The rebuilt connection never came up; without a record the call's own history counts.
        EXPECT_EQ(l.rig.engine->lastError(), row.leads ? CallTexts::notEstablished : CallTexts::connectionLost);
        // The leading side keeps a record and starts a new pass; the polite side has no
        // record and no watchdog left, and nobody else is in the call: it ends.
        EXPECT_EQ(l.rig.engine->active(), row.leads);
        // The polite side's call is over here, so there is no next pass to wait for.
        if (!row.leads) {
            EXPECT_EQ(l.rig.engine->systemEndReason(), CallSystemEndReason::failed);
            continue;
        }
        l.rig.clock->advance(CallTiming::watchdogAfterReport);
        // The second "attempt 1" shows that the numbering began again after the report instead of
        // going on to 4.
        EXPECT_EQ(l.logCount(QStringLiteral("сторож[") + id + QStringLiteral("] попытка 1")), 2);
    }
}

TEST(CallLinkRecoveryTests, InACallAFailedLinkIsRestartedAtOnceAndReportedAfterTwelveSeconds)
{
    LostLink l(QStringLiteral("u0"));
    const auto& pc = l.rig.media->made[0];
    // Emptied so that the count below covers only the restart caused by this failure.
    pc->calls.clear();
    pc->reportState(CallConnectionState::failed);
    EXPECT_TRUE(l.rig.logged(QStringLiteral("связь с u0 разорвалась — пробуем восстановить")));
    EXPECT_EQ(pc->calls.count(QStringLiteral("restartIce")), 1) << "the leading side restarts without waiting";
    EXPECT_TRUE(l.rig.engine->recoveringPeer());
    l.rig.clock->advance(CallTiming::recoveryDeadline - 0.5);
    EXPECT_FALSE(l.rig.engine->lastError());
    l.rig.clock->advance(0.5);
    EXPECT_TRUE(l.rig.logged(QStringLiteral("восстановить связь с u0 пока не удалось — продолжаем попытки")));
    EXPECT_EQ(l.rig.engine->lastError(), CallTexts::connectionLost);

    // The link comes back: the message goes, recovery is over, no watchdog is left.
    pc->reportState(CallConnectionState::connected);
    EXPECT_FALSE(l.rig.engine->lastError());
    EXPECT_FALSE(l.rig.engine->recoveringPeer());
    // Counted after the link is back, then compared a minute later: a watchdog left armed would
    // have added a line.
    const int steps = l.logCount(QStringLiteral("сторож[u0]"));
    l.rig.clock->advance(60);
    EXPECT_EQ(l.logCount(QStringLiteral("сторож[u0]")), steps);
}

TEST(CallLinkRecoveryTests, InACallAPeerBackOnlineIsRenegotiatedUnlessARestartIsFresh)
{
    LostLink l(QStringLiteral("u2")); // polite towards u2: a peer back is renegotiated on either side
    const auto& pc = l.rig.media->made[0];
    // Plays u2 sending the signal the engine takes for a peer whose network is back.
    auto back = [&] {
        l.rig.push(QStringLiteral("call:signal"), JSONValue::object({{"room", kGroup},
                                                                     {"from", "u2"},
                                                                     {"data", CallSignal::netstateData(false)}}));
    };
    back();
    EXPECT_EQ(pc->calls.count(QStringLiteral("restartIce")), 1);
    EXPECT_TRUE(l.rig.logged(QStringLiteral("собеседник восстановился — пере-согласование сразу")));
    l.rig.clock->advance(CallTiming::netstateRestartCalm);
    back();
    EXPECT_EQ(pc->calls.count(QStringLiteral("restartIce")), 1) << "a restart 3 s old is still fresh";
    // The second signal restarted nothing, so the age is still counted from the first restart and
    // is now 3.5 s.
    l.rig.clock->advance(0.5);
    back();
    EXPECT_EQ(pc->calls.count(QStringLiteral("restartIce")), 2);

    // A connected link whose voice arrives (or is not known yet) is left alone.
    pc->reportState(CallConnectionState::connected);
    // Waits until the last restart is no longer fresh, so that only the connected state can be the
    // reason why nothing is restarted.
    l.rig.clock->advance(CallTiming::netstateRestartCalm + 1);
    back();
    EXPECT_EQ(pc->calls.count(QStringLiteral("restartIce")), 2);
}


// In a call: a peer's record holds its recovery timer; a link back cancels it, a second loss
// starts it anew, and a peer that leaves while it runs takes it along and is told of no more.
TEST(CallLinkRecoveryTests, InACallAPeersRecoveryTimerEndsWithItsLinkBackOrItsLeaving)
{
    // The call has a second peer, u3, because losing the only peer would end it and hide whether
    // u2's timer went with its record.
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u3"}}));
    ASSERT_EQ(rig.media->made.size(), 2u);
    for (const auto& pc : rig.media->made)
        pc->reportState(CallConnectionState::connected);
    const auto& pc = rig.media->made[0];
    // Keeps the record alive past the engine's own use of it, so its timer can still be looked at
    // after the peer has left.
    const auto record = rig.engine->peers().value(QStringLiteral("u2"));
    ASSERT_TRUE(record);
    const QString ranOut = QStringLiteral("восстановить связь с u2 пока не удалось");

    pc->reportState(CallConnectionState::failed);
    EXPECT_TRUE(record->recoveryTimer);
    rig.clock->advance(6);
    pc->reportState(CallConnectionState::connected);
    EXPECT_FALSE(record->recoveryTimer);

    rig.clock->advance(2);
    pc->reportState(CallConnectionState::failed);
    ASSERT_TRUE(record->recoveryTimer);
    // The losses are at 0 s and 8 s. This is 19.5 s, well past the 12 s of the first loss, and the
    // next half second reaches the 20 s of the second.
    rig.clock->advance(CallTiming::recoveryDeadline - 0.5);
    EXPECT_FALSE(rig.logged(ranOut)) << "12 s from the second loss, not the first";
    rig.clock->advance(0.5);
    EXPECT_EQ(rig.lines->filter(ranOut).size(), 1);

    // The deadline just ran out, and a failure reported again starts a new one. The peer then
    // leaves 5 s into it.
    pc->reportState(CallConnectionState::failed);
    ASSERT_TRUE(record->recoveryTimer);
    rig.clock->advance(5);
    rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    ASSERT_FALSE(rig.engine->peers().value(QStringLiteral("u2")));
    EXPECT_FALSE(record->recoveryTimer);
    rig.clock->advance(60);
    // Still the one line from the deadline that did run out; the timer that was running when u2
    // left added none.
    EXPECT_EQ(rig.lines->filter(ranOut).size(), 1);
    EXPECT_TRUE(rig.engine->active()) << "u3 is still in the call";
    EXPECT_FALSE(rig.engine->lastError());
}
