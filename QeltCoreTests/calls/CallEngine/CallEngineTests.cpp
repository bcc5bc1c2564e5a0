/*
 * Drives CallEngine through fake ports: a test plays server events into the engine with push or
 * roster, moves a virtual clock, and reads back the phase, the log lines and what each fake
 * recorded. Tests with one rig take the server's part themselves, while Pair and the group tests
 * attach several rigs to a FakeCallServer, where messages wait until deliver is called. Deadlines
 * are checked shortly before and shortly after they fall due. User ids matter beyond naming: how
 * two ids sort decides which side gives way when offers cross, so u1 yields to u2 but leads
 * towards u0.
 */
#include "CallEngine/CallEngineRig.h"
#include "CallEngine/IceConfig.h"
#include "CallModel/CallSignal.h"
#include "CallPorts/CallTexts.h"
#include "CallPorts/CallTiming.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The engine does not learn from the id what kind of room it is in: the seventh argument of join
// says so, or the port when that argument is empty. Several tests make a one-to-one or a group
// call in whichever room suits them.
const QString kRoom = QStringLiteral("dm-1");
const QString kGroup = QStringLiteral("group-1");

// Starts a call as its initiator towards u2. The one-to-one argument is left empty, so the engine
// has to find out by itself what kind of room this is; tests that need a certain kind call join
// directly.
void joinOutgoing(EngineRig& rig, const QString& room = kRoom, bool video = false)
{
    rig.engine->join(room, video, std::nullopt, std::nullopt, QStringLiteral("Маша"), true, std::nullopt, false,
                     QStringLiteral("u2"));
}

// Copies the bodies sent under one event name, in sending order. As copies they outlast a later
// sent.clear(); with nothing sent the result is empty, so callers check the size before they index
// into it.
std::vector<JSONValue> sentBodies(const EngineRig& rig, const QString& name)
{
    std::vector<JSONValue> out;
    for (const auto& s : rig.socket->sentNamed(name))
        out.push_back(s.data);
    return out;
}

// Two engines, u1 and u2, whose connections link up, behind one fake server.
struct Pair {
    // The order of these four members is part of the contract: tests unpack a Pair with auto&
    // [server, clock, a, b], so a member added or moved breaks or swaps those names. The clock
    // also has to stand before both rigs, whose initialisers take it.
    FakeCallServer server;
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    EngineRig a;
    EngineRig b{QStringLiteral("u2"), clock};
    // aMedia: the media port of u1's engine, when not the plain one.
    explicit Pair(std::shared_ptr<RigMedia> aMedia = nullptr) : a(QStringLiteral("u1"), clock, true, std::move(aMedia))
    {
        server.attach(QStringLiteral("u1"), a);
        server.attach(QStringLiteral("u2"), b);
        // Installed while neither engine has joined, so the first connection each one makes is
        // already marked as linked and can come up through the exchanged offer and answer, without
        // a test reporting its state.
        a.media->prepare = b.media->prepare = [](FakeCallPeer& p) { p.linked = true; };
    }
};

} // namespace

// An idle engine still answers with defaults: the phase reads ringing and isVideo reads true
// although there is no call. Code that wants to know whether a call exists has to ask active().
// Being created neither sends anything nor starts a timer.
TEST(CallEngineTests, ANewEngineIsIdle)
{
    EngineRig rig(QStringLiteral("u1"));
    EXPECT_FALSE(rig.engine->active());
    EXPECT_TRUE(rig.engine->isVideo());
    EXPECT_TRUE(rig.engine->acceptsWaitingEvents);
    EXPECT_TRUE(rig.engine->transmissionAllowed());
    EXPECT_EQ(rig.engine->phase(), CallPhase::ringing);
    EXPECT_FALSE(rig.engine->peerRoster().avatarURL(QStringLiteral("u9")));
    EXPECT_TRUE(rig.socket->sent.empty());
    EXPECT_EQ(rig.clock->pending(), 0);
}

TEST(CallEngineTests, JoinIsRetriedEveryTwoSecondsUntilSomeoneIsThere)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.settings->weak = false;
    rig.engine->join(kGroup, false, QStringLiteral("Я"), std::nullopt, std::nullopt, false, false, false, std::nullopt);
    // Unacknowledged, the call lasts 10 s: the first join and four retries.
    rig.clock->advance(CallTiming::ackDeadline - 1);
    // With a retry every two seconds the joins fall at 0, 2, 4, 6 and 8 s; stopping at 9 s, one
    // short of the deadline, gives five. The retries carry initiator false like the first one,
    // because this engine joined as a guest.
    auto joins = sentBodies(rig, QStringLiteral("call:join"));
    ASSERT_EQ(joins.size(), 5u);
    for (std::size_t i = 1; i < joins.size(); ++i)
        EXPECT_EQ(joins[i][u"initiator"], JSONValue(false));
    EXPECT_EQ(joins[0][u"name"], JSONValue("Я"));

    // Once a peer exists when the timer fires, the retries stop for good.
    EngineRig other(QStringLiteral("u1"));
    other.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    other.clock->advance(4.5);
    // By 4.5 s the joins of 0, 2 and 4 s are out. The timer that fires at 6 s finds u2 and does
    // not start again, so the count is still three much later.
    other.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    other.clock->advance(40);
    EXPECT_EQ(sentBodies(other, QStringLiteral("call:join")).size(), 3u);
}

TEST(CallEngineTests, RingTimeout)
{
    struct Row {
        const char* name;
        bool initiator;
        bool acked;
        double after;
        std::optional<QString> error;
        CallSystemEndReason reason;
    };
    // The limit depends on the side: 60 s for the one who calls, 45 s for the one who is called.
    // Both end as unanswered, but only the caller is given a text to read.
    const std::vector<Row> rows{
        {"outgoing, acknowledged, nobody came", true, true, 60, QStringLiteral("Не отвечает"),
         CallSystemEndReason::unanswered},
        {"incoming never reached talking", false, true, 45, std::nullopt, CallSystemEndReason::unanswered},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, row.initiator, false, false,
                         QStringLiteral("u2"));
        // Without the roster the call would count as unacknowledged and end after ten seconds,
        // long before either ring limit could be seen.
        if (row.acked)
            rig.roster(kGroup);
        // For the outgoing row this stands at 59.5 s with the call still up; the next half second
        // reaches 60 s exactly and the call is over. The ring limit is therefore tested to within
        // half a second.
        rig.clock->advance(row.after - 0.5);
        EXPECT_TRUE(rig.engine->active());
        rig.clock->advance(0.5);
        EXPECT_FALSE(rig.engine->active());
        EXPECT_EQ(rig.engine->lastError(), row.error);
        EXPECT_EQ(rig.engine->systemEndReason(), row.reason);
        EXPECT_TRUE(rig.logged(QStringLiteral("не дождались ответа — завершаем")));
        EXPECT_EQ(rig.clock->pending(), 0) << "no timer of the call outlives it";
    }
}

TEST(CallEngineTests, AnUnacknowledgedCallEndsAfterTenSeconds)
{
    struct Row {
        const char* name;
        bool initiator;
        bool connected;
        QString error;
    };
    const std::vector<Row> rows{
        {"outgoing, server reachable", true, true, QStringLiteral("Вызов не отправлен: нет связи с нашим сервером. Попробуйте ещё раз")},
        {"incoming, server reachable", false, true,
         QStringLiteral("Не удалось подключиться к звонку: нет связи с нашим сервером. Попробуйте ещё раз")},
        {"outgoing, socket gone", true, false, QStringLiteral("Вызов не отправлен: нет связи с нашим сервером. Попробуйте ещё раз")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        // Set before join, so the third row never has a server to reach. Its outcome equals the
        // first row's: the deadline counts a missing acknowledgement, whatever the reason for it.
        rig.socket->connected = row.connected;
        rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, row.initiator, false, false,
                         QStringLiteral("u2"));
        EXPECT_EQ(rig.engine->phase(), CallPhase::reaching);
        EXPECT_EQ(rig.engine->statusText(), row.initiator ? QStringLiteral("Отправляем вызов…")
                                                          : QStringLiteral("Подключаемся к звонку…"));
        // Still active at 9 s and over by 10.5 s; the half second beyond the deadline leaves room
        // for a check that does not fall exactly on it.
        rig.clock->advance(CallTiming::ackDeadline - 1);
        EXPECT_TRUE(rig.engine->active());
        rig.clock->advance(1.5);
        EXPECT_FALSE(rig.engine->active());
        EXPECT_EQ(rig.engine->lastError(), row.error);
        EXPECT_EQ(rig.engine->statusText(), row.error) << "the reason stays shown after the call";
        EXPECT_EQ(rig.engine->systemEndReason(), CallSystemEndReason::failed);
        EXPECT_TRUE(rig.logged(QStringLiteral("сервер не подтвердил вызов за 10 с — прекращаем")));
    }

    // An acknowledgement lost with the socket starts the ten seconds again.
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, true, false, false, QStringLiteral("u2"));
    rig.roster(kGroup);
    rig.clock->advance(30);
    ASSERT_TRUE(rig.engine->serverAcked());
    // The flag changes without an event, so the engine finds out at its next check, at most a
    // second later. From the drop, 1 + 8.5 = 9.5 s leave the call alive and two more end it, so
    // the thirty seconds before the drop do not count towards the deadline.
    rig.socket->connected = false;
    rig.clock->advance(1);
    EXPECT_FALSE(rig.engine->serverAcked());
    EXPECT_TRUE(rig.logged(QStringLiteral("подтверждение сервера протухло — ждём нового")));
    rig.clock->advance(CallTiming::ackDeadline - 1.5);
    EXPECT_TRUE(rig.engine->active());
    rig.clock->advance(2);
    EXPECT_FALSE(rig.engine->active());

    // Told by the socket, the acknowledgement goes at once, not at the next check.
    EngineRig told(QStringLiteral("u1"));
    told.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, true, false, false, QStringLiteral("u2"));
    told.roster(kGroup);
    told.clock->advance(2);
    ASSERT_TRUE(told.engine->serverAcked());
    told.socket->connected = false;
    // No time passes between this event and the expectations, so the result has to come from the
    // event itself. The phase goes back to reaching in the same step, since nobody has been in the
    // call yet.
    told.push(SocketEvent::disconnected, JSONValue::object({}));
    EXPECT_FALSE(told.engine->serverAcked());
    EXPECT_EQ(told.engine->phase(), CallPhase::reaching);
}

TEST(CallEngineTests, TheStatusShowsTheTalkClockOnceTalking)
{
    Pair pair;
    auto& [server, clock, a, b] = pair;
    a.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, true, false, false, std::nullopt);
    server.deliver();
    b.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    server.deliver();
    clock->advance(CallTiming::phaseMinInterval);
    ASSERT_EQ(a.engine->phase(), CallPhase::talking);
    // The link came up at 0 s and talking was shown one second later. Advancing by 65 less that
    // second brings the time since the link to 65, so a clock counted from the phase would read
    // 64.
    clock->advance(65 - CallTiming::phaseMinInterval);
    EXPECT_EQ(a.engine->statusText(), CallTexts::clock(65)) << "counted from the link, not from the phase";
}

// The talk starts when a link reports that it connected: a connected state the check reads
// before that report starts no clock, and the report then starts it.
TEST(CallEngineTests, TheTalkStartsWithTheFirstLinkReportedConnected)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    FakeCallPeer* link = rig.media->made.at(0).get();
    // Writing the field leaves the callback unused: the periodic check can read the state, but no
    // report has been made. That separates the two ways the engine learns about a link.
    link->state = CallConnectionState::connected; // not reported yet
    // The check finds the connected state and shows talking, yet the talk has no start time. Phase
    // and talk clock have different triggers, and code that reads talkStartedAt during talking has
    // to allow for an empty value.
    rig.clock->advance(2);
    ASSERT_EQ(rig.engine->phase(), CallPhase::talking);
    EXPECT_FALSE(rig.engine->talkStartedAt());
    rig.clock->advance(5);
    // Taken before the report. The virtual clock stands still in between, so the start can be
    // compared exactly: it is the moment of the report, 7 s after the join, and not the moment the
    // phase changed.
    const Date reported = rig.clock->now();
    link->reportState(CallConnectionState::connected);
    ASSERT_TRUE(rig.engine->talkStartedAt());
    EXPECT_EQ(*rig.engine->talkStartedAt(), reported);
}

TEST(CallEngineTests, RingbackOnlyWhileAnAcknowledgedOutgoingCallWaits)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    // The tone waits for the server: a join that was merely sent is no proof that anybody is being
    // rung. The roster brings the acknowledgement and starts it, and the first peer stops it.
    EXPECT_FALSE(rig.sound->calls.contains(QStringLiteral("startRingback")));
    rig.roster(kRoom);
    EXPECT_EQ(rig.sound->calls.count(QStringLiteral("startRingback")), 1);
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kRoom}, {"userId", "u2"}}));
    EXPECT_EQ(rig.sound->calls.back(), QStringLiteral("stopRingback"));
}

TEST(CallEngineTests, RingbackPausesWhileThePeoplePickerIsOpen)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    rig.roster(kRoom);
    ASSERT_EQ(rig.sound->calls.count(QStringLiteral("startRingback")), 1);
    rig.engine->beginPicking();
    EXPECT_EQ(rig.sound->calls.back(), QStringLiteral("stopRingback"));
    // The argument says whether somebody was picked. With true the engine goes on waiting, so the
    // tone starts a second time; false in an empty call ends the call, which another test covers.
    rig.engine->endPicking(true);
    EXPECT_EQ(rig.sound->calls.count(QStringLiteral("startRingback")), 2) << "the wait goes on once someone is asked";
}

TEST(CallEngineTests, LeaveTellsTheServerOnlyWhatItKnows)
{
    // The first three flags set up the situation, the last two name the expected traffic.
    // leaveSent covers a leave that is merely queued, and joinDropped says whether the pending
    // join is taken out of the socket's queue.
    struct Row {
        const char* name;
        bool acked;
        bool connected;
        bool signedOut;
        bool leaveSent;
        bool joinDropped;
    };
    // Two rules give these rows. The join is withdrawn whenever it was not acknowledged. The leave
    // goes out when the server acknowledged the call or the socket is up, because then the server
    // may know of it. A changed sign-in overrides both.
    const std::vector<Row> rows{
        {"acknowledged, socket down: queued leave", true, false, false, true, false},
        {"not acknowledged, socket down: the queued join is withdrawn", false, false, false, false, true},
        {"not acknowledged, socket up", false, true, false, true, true},
        {"another sign-in: nothing at all", true, true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        joinOutgoing(rig);
        if (row.acked)
            rig.roster(kRoom);
        // Changed after the roster, so an acknowledged row got its acknowledgement before the
        // socket went down. Had the order been reversed, the state at the moment of leaving would
        // be a different one.
        rig.socket->connected = row.connected;
        // The call was joined under another revision of the sign-in. A different number makes it a
        // call of an earlier session, for which neither the server nor the voip port may be told
        // anything.
        if (row.signedOut)
            rig.session->authenticationRevision = 7;
        // The join and the voip calls of the start are already recorded; clearing them leaves what
        // leave itself does.
        rig.socket->sent.clear();
        rig.voip->calls.clear();
        const SharedTask teardown = rig.engine->leave();
        EXPECT_EQ(sentBodies(rig, QStringLiteral("call:leave")).size(), row.leaveSent ? 1u : 0u);
        EXPECT_EQ(!rig.socket->dropped.empty(), row.joinDropped);
        EXPECT_EQ(rig.voip->calls.contains(QStringLiteral("mute 0")), !row.signedOut);
        // The teardown is complete when leave returns here, as no fake holds anything back. The
        // state is reset as well: no room, the stream stopped, no timer left on the clock.
        EXPECT_TRUE(teardown.isDone());
        EXPECT_FALSE(rig.engine->active());
        EXPECT_FALSE(rig.engine->roomId());
        EXPECT_TRUE(rig.media->streams.back()->stopped);
        EXPECT_EQ(rig.clock->pending(), 0);
        // A second leave hands back the same teardown and sends nothing.
        rig.socket->sent.clear();
        // SharedTask compares by identity here, so equality means that the caller gets the very
        // teardown that ran and not a new one. Callers may therefore leave twice without a second
        // round of messages.
        EXPECT_EQ(rig.engine->leave(), teardown);
        EXPECT_TRUE(rig.socket->sent.empty());
    }
}

TEST(CallEngineTests, AnAccountSwitchDuringACallEndsItAndSendsNothingAfter)
{
    Pair pair;
    auto& [server, clock, a, b] = pair;
    joinOutgoing(a);
    b.engine->acceptIncoming(kRoom, false, QStringLiteral("u1 name"));
    server.deliver();
    clock->advance(CallTiming::phaseMinInterval);
    ASSERT_EQ(a.engine->phase(), CallPhase::talking);

    // Both places that carry the identity change together, the app's user and the scope of the
    // session. The engine is not told; it notices when it next has an event to take.
    a.app->user = CallIdentity{QStringLiteral("u7"), QStringLiteral("Другой")};
    a.session->scope.user = QStringLiteral("u7");
    a.socket->sent.clear();
    // The next event the engine takes ends the call; nothing goes out under the new account.
    a.push(QStringLiteral("call:peer-net"), JSONValue::object({{"room", kRoom}, {"userId", "u2"}, {"online", true}}));
    EXPECT_FALSE(a.engine->active());
    // Half a minute gives retries, repair steps and ring timers the chance to fire; an empty list
    // shows that ending the call stopped them all.
    clock->advance(30);
    EXPECT_TRUE(a.socket->sent.empty());
}

// A room the list did not know at the join turns one-to-one later, and the screen hears
// of it once; an idle engine stays as it is.
TEST(CallEngineTests, ARoomFoundOneToOneAfterTheJoinIsPublishedOnce)
{
    EngineRig rig(QStringLiteral("u1"));
    int changes = 0;
    QObject::connect(rig.engine.get(), &CallEngine::changed, [&] { ++changes; });
    rig.engine->markDirectRoom();
    EXPECT_FALSE(rig.engine->direct()) << "no call";
    EXPECT_EQ(changes, 0);

    joinOutgoing(rig, kGroup);
    ASSERT_TRUE(rig.engine->active());
    ASSERT_FALSE(rig.engine->direct()) << "the port does not know the room as one-to-one";
    // Joining publishes changes of its own, so the count starts anew here. After that one call
    // publishes once and a repeated one, which finds the room already marked, publishes nothing.
    changes = 0;
    rig.engine->markDirectRoom();
    EXPECT_TRUE(rig.engine->direct());
    EXPECT_EQ(changes, 1);
    rig.engine->markDirectRoom();
    EXPECT_EQ(changes, 1) << "nothing new";
}

TEST(CallEngineTests, AnOwnerLettingGoDuringAChangeDoesNotFreeTheRunningEngine)
{
    EngineRig rig(QStringLiteral("u1"));
    // The weak pointer watches the engine's life without prolonging it. The rig then holds the one
    // owning pointer this test knows of, and the handler lets go of it.
    std::weak_ptr<CallEngine> weak = rig.engine;
    joinOutgoing(rig);
    bool aliveAfterRelease = false;
    // The handler ignores each change while the call is still active, and each one after the
    // pointer is gone. It acts once, on the change that reports the end, and looks at the weak
    // pointer straight after letting go.
    QObject::connect(rig.engine.get(), &CallEngine::changed, [&] {
        if (!rig.engine || rig.engine->active())
            return;
        // The owner forgets the engine from inside its notification, as the coordinator does.
        rig.engine.reset();
        aliveAfterRelease = !weak.expired();
    });
    // A denied roster ends the call from inside the engine's own event handling, so the change is
    // published with engine code still on the stack. Unless that code kept the engine alive, it
    // would return into a destroyed object.
    rig.roster(kRoom, JSONObject{{"denied", true}});
    EXPECT_TRUE(aliveAfterRelease) << "the engine's own method still runs and holds it";
    EXPECT_TRUE(weak.expired()) << "and it goes once that method returns";
}

TEST(CallEngineTests, RosterRefusals)
{
    struct Row {
        const char* name;
        JSONObject flags;
        bool acked;
        QString error;
    };
    // All three refusals end the call as failed; they differ in whether the roster counts as an
    // answer. Full and mine acknowledge the join first, while denied ends the call before that,
    // which the log line of the acknowledgement makes visible.
    const std::vector<Row> rows{
        {"denied ends without acknowledging", {{"denied", true}}, false, QStringLiteral("Этот звонок вам недоступен")},
        {"full still acknowledges", {{"full", true}}, true, QStringLiteral("В звонке уже максимум участников")},
        {"mine on the first roster", {{"mine", true}}, true,
         QStringLiteral("Этот звонок уже идёт на другом вашем устройстве")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        joinOutgoing(rig);
        rig.roster(kRoom, row.flags);
        EXPECT_FALSE(rig.engine->active());
        EXPECT_EQ(rig.engine->lastError(), row.error);
        EXPECT_EQ(rig.logged(QStringLiteral("сервер подтвердил вызов")), row.acked);
        EXPECT_EQ(rig.engine->systemEndReason(), CallSystemEndReason::failed);
    }

    // "mine" after an admission: the engine stays and enters again 10 s later.
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    rig.roster(kRoom);
    // The same flag means something else after an admission. On the first roster it ends the call,
    // here the engine keeps the call and plans one new entry.
    rig.roster(kRoom, JSONObject{{"mine", true}});
    EXPECT_TRUE(rig.engine->active());
    // Counted before the wait, so the expectation is exactly one more join in ten seconds. That
    // one says initiator false although the call was started as the initiator.
    const auto before = sentBodies(rig, QStringLiteral("call:join")).size();
    rig.clock->advance(10);
    const auto joins = sentBodies(rig, QStringLiteral("call:join"));
    ASSERT_EQ(joins.size(), before + 1);
    EXPECT_EQ(joins.back()[u"initiator"], JSONValue(false));
}

// Lines of earlier events are written again for the same events: each line is still the
// one its event reads, however its parts split the same length.
TEST(CallEngineTests, EachEventLineReadsItsOwnEvent)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    rig.roster(kRoom);
    // Exactly the length a part may have in a line. 128 characters are written whole, while the
    // 129th is replaced by an ellipsis, so the two ids that differ in their last character give
    // the same line.
    const QString y128(128, u'y');
    const struct {
        const char* name;
        JSONValue data;
        QString line;
    } rows[] = {
        {"call:signal", JSONValue::object({{"room", "ab"}, {"from", "u23"}}), QStringLiteral("событие call:signal room=ab от=u23")},
        {"call:signal", JSONValue::object({{"room", "abu"}, {"from", "23"}}), QStringLiteral("событие call:signal room=abu от=23")},
        {"call:signal", JSONValue::object({{"room", "ab"}, {"from", "u24"}}), QStringLiteral("событие call:signal room=ab от=u24")},
        {"call:signal", JSONValue::object({{"room", "ab"}, {"from", "u23"}}), QStringLiteral("событие call:signal room=ab от=u23")},
        {"call:peer-net", JSONValue::object({{"room", "ab"}, {"userId", "u23"}}), QStringLiteral("событие call:peer-net room=ab от=u23")},
        {"call:peer-net", JSONValue::object({{"room", "ab"}, {"userId", 23}}), QStringLiteral("событие call:peer-net room=ab от=23")},
        {"call:peer-net", JSONValue::object({{"room", "ab"}}), QStringLiteral("событие call:peer-net room=ab от=null")},
        {"call:peer-net", JSONValue::object({{"room", "ab"}, {"userId", ""}}), QStringLiteral("событие call:peer-net room=ab от=")},
        {"call:peer-net", JSONValue::object({{"room", "ab"}, {"userId", JSONValue::array({})}}), QStringLiteral("событие call:peer-net room=ab от=[]")},
        {"call:peer-net", JSONValue::object({{"room", JSONValue::array({"r", 2})}, {"userId", JSONValue::object({{"id", "u2"}})}}),
         QStringLiteral("событие call:peer-net room=[r, 2] от={id: u2}")},
        {"call:peer-net", JSONValue::object({{"room", "ab"}, {"userId", true}}), QStringLiteral("событие call:peer-net room=ab от=true")},
        {"call:peer-net", JSONValue::object({{"room", "ab"}, {"from", "u9"}, {"userId", "u23"}}), QStringLiteral("событие call:peer-net room=ab от=u9")},
        {"call:signal", JSONValue::object({{"room", "ab"}, {"from", y128}}), QStringLiteral("событие call:signal room=ab от=") + y128},
        {"call:signal", JSONValue::object({{"room", "ab"}, {"from", y128 + u'z'}}), QStringLiteral("событие call:signal room=ab от=") + y128 + u'…'},
        {"call:signal", JSONValue::object({{"room", "ab"}, {"from", y128 + u'w'}}), QStringLiteral("событие call:signal room=ab от=") + y128 + u'…'},
        {"call:signal", JSONValue::object({{"room", "ab"}, {"from", y128}}), QStringLiteral("событие call:signal room=ab от=") + y128},
    };
    for (const auto& row : rows) {
        rig.lines->clear();
        // Encoding and parsing again gives the engine a value read from JSON text, as a socket
        // would deliver it, rather than the object built in the table.
        rig.push(QString::fromLatin1(row.name), JSONValue::fromData(row.data.encoded()));
        ASSERT_FALSE(rig.lines->isEmpty()) << row.line.toStdString();
        // The line about the event comes before anything its handling writes, so the first line is
        // compared and later ones are ignored. Clearing the log at the start of each row makes
        // that first line the row's own.
        EXPECT_EQ(rig.lines->front(), row.line);
    }
}

TEST(CallEngineTests, EventsOfAnotherRoomCallOrSessionAreDropped)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    rig.roster(kRoom);
    // The roster gave this call the id call-1. The second event below has the right room but names
    // call-0, so it belongs to another call of the same chat and must not add u3.
    ASSERT_EQ(rig.engine->serverCallId(), QStringLiteral("call-1"));
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", "other"}, {"userId", "u2"}}));
    rig.push(QStringLiteral("call:peer-joined"),
             JSONValue::object({{"room", kRoom}, {"callId", "call-0"}, {"userId", "u3"}}));
    // Pushed on the socket itself so that it can carry a session of its own. The user and the room
    // are right; the revision 9 marks it as an event of another sign-in, and u4 stays out.
    rig.socket->push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kRoom}, {"userId", "u4"}}),
                     APIRequestSession{JSONDiskCache::Scope{QStringLiteral("u1"), 1}, 9});
    EXPECT_EQ(rig.engine->peers().size(), 0);
    EXPECT_TRUE(rig.logged(QStringLiteral("событие call:peer-joined room=other от=u2")))
        << "the event line is written before the room check";
    // Server text in a log line is cut short (the call log escapes what it writes).
    rig.lines->clear();
    rig.push(QStringLiteral("call:peer-joined"),
             JSONValue::object({{"room", QString(5000, u'x')}, {"userId", QString(5000, u'y')}}));
    // Both parts are 5000 characters long. Cut at 128 each, they leave a line of under 300
    // characters, and the limit of 400 has room for the fixed words around them.
    ASSERT_EQ(rig.lines->size(), 1);
    EXPECT_LT(rig.lines->front().size(), 400);
}

// The same event texts taken as the socket hands them over in their frames and as values
// make the same call: the same candidates reach the connection, the same peers' states and
// the same journal, with the events of another peer, room or call left out either way.
TEST(CallEngineTests, EventsTakenFromTheirFramesMakeTheCallTheirValuesMake)
{
    // The answer stands first because WebRTC takes remote candidates only once a remote
    // description is set. The three candidates whose names begin with x must be left out: one is
    // from an unknown peer, one for another room, one for another call. An empty callId counts as
    // none, so c3 is taken.
    const char* texts[] = {
        R"({"room":"group-1","from":"u2","data":{"type":"answer","sdp":"v=0\r\n"}})",
        R"({"room":"group-1","from":"u2","data":{"type":"candidate","candidate":{"candidate":"c1","sdpMid":"0","sdpMLineIndex":0}}})",
        R"({"room":"group-1","from":"u9","data":{"type":"candidate","candidate":{"candidate":"x-peer","sdpMid":"0","sdpMLineIndex":0}}})",
        R"({"room":"group-2","from":"u2","data":{"type":"candidate","candidate":{"candidate":"x-room","sdpMid":"0","sdpMLineIndex":0}}})",
        R"({"room":"group-1","from":"u2","callId":"call-0","data":{"type":"candidate","candidate":{"candidate":"x-call","sdpMid":"0","sdpMLineIndex":0}}})",
        R"({"room":"group-1","from":"u2","callId":"call-1","data":{"type":"candidate","candidate":{"candidate":"c2","sdpMid":"0","sdpMLineIndex":0}}})",
        R"({"room":"group-1","from":"u2","callId":"","data":{"type":"candidate","candidate":{"candidate":"c3","sdpMid":null,"sdpMLineIndex":1}}})",
        R"({"room":"group-1","from":"u2","data":{"type":"media","muted":true,"camOff":true,"screenSharing":false}})",
        R"({"room":"group-1","from":7,"data":{"type":"hold","on":true}})",
        R"({"room":"group-1","from":"u2","data":{"type":"hold","on":true}})",
    };
    // These vary the fields that routing depends on: a sender besides the userId, a foreign room,
    // a foreign callId, no room at all. The expected result is not spelled out per row; both ways
    // of delivery have to agree on it.
    const char* reports[] = {
        R"({"room":"group-1","userId":"u2","online":false})",
        R"({"room":"group-1","userId":"u2","online":true,"name":" Борис "})",
        R"({"room":"group-1","userId":"u2","from":"u5","online":true})",
        R"({"room":"group-2","userId":"u2","online":false})",
        R"({"room":"group-1","callId":"call-0","userId":"u2","online":false})",
        R"({"userId":"u2","online":false})",
    };
    struct Seen {
        QStringList candidates;
        QStringList lines;
        bool muted = false;
        bool cameraOff = false;
        bool hold = false;
        std::optional<QString> name;
    };
    // Plays the whole sequence in a fresh rig and returns what can be seen from outside. The two
    // runs share nothing, so a difference between their results can come only from the way the
    // events were handed over.
    const auto run = [&](bool fromFrames) {
        EngineRig rig(QStringLiteral("u1"));
        rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        rig.roster(kGroup);
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
        // The join and the roster write lines of their own; clearing here makes the compared
        // journal start with the first event text.
        rig.lines->clear();
        const auto take = [&](const char* name, const char* text) {
            if (fromFrames)
                rig.pushFrame(QString::fromLatin1(name), QByteArray(text));
            else
                rig.push(QString::fromLatin1(name), JSONValue::fromData(QByteArray(text)));
        };
        for (const char* text : texts)
            take("call:signal", text);
        for (const char* text : reports)
            take("call:peer-net", text);
        Seen seen;
        EXPECT_EQ(rig.media->made.size(), 1u);
        // Writes each candidate as text, mid and index. A missing mid becomes a dash, so the
        // candidate with sdpMid null and index 1 reads "c3 - 1" and cannot be mistaken for one
        // whose mid is empty.
        for (const CallIceCandidate& c : rig.media->made[0]->added)
            seen.candidates << QString::fromUtf8(c.candidate.value_or(QByteArray())) + u' '
                    + c.sdpMid.value_or(QStringLiteral("-")) + u' ' + QString::number(c.sdpMLineIndex.value_or(-1));
        // Copied before leave is called below, so the lines of the teardown are not part of the
        // comparison.
        seen.lines = *rig.lines;
        const auto peers = rig.engine->peers().ordered();
        EXPECT_EQ(peers.size(), 1u);
        seen.muted = peers[0]->remoteMuted;
        seen.cameraOff = peers[0]->remoteCameraOff;
        seen.hold = peers[0]->remoteHold;
        seen.name = peers[0]->name;
        rig.engine->leave();
        return seen;
    };
    const Seen values = run(false);
    const Seen frames = run(true);
    // The first run is held against a fixed list and the second against the first. Without the
    // fixed list both runs could drop everything and still agree.
    EXPECT_EQ(values.candidates, (QStringList{QStringLiteral("c1 0 0"), QStringLiteral("c2 0 0"), QStringLiteral("c3 - 1")}));
    EXPECT_EQ(frames.candidates, values.candidates);
    EXPECT_TRUE(values.muted);
    EXPECT_TRUE(values.cameraOff);
    EXPECT_TRUE(values.hold);
    EXPECT_EQ(frames.muted, values.muted);
    EXPECT_EQ(frames.cameraOff, values.cameraOff);
    EXPECT_EQ(frames.hold, values.hold);
    EXPECT_EQ(frames.name, values.name);
    EXPECT_FALSE(values.lines.isEmpty());
    EXPECT_EQ(frames.lines, values.lines);
}

TEST(CallEngineTests, WeakModeKeepsTheLadderStepAcrossRenegotiation)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.settings->weak = true;
    rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    // Sends the same offer each time, so whatever differs between the two local descriptions comes
    // from the state of the engine and not from the peer.
    auto offer = [&] {
        rig.push(QStringLiteral("call:signal"), JSONValue::object({{"room", kGroup}, {"from", "u2"},
                                                                   {"data", CallSignal::offerData("m=audio 9 X 111\r\n"
                                                                                                  "a=rtpmap:111 opus/48000/2\r\n")}}));
    };
    offer();
    const auto pc = rig.media->made.at(0);
    EXPECT_EQ(pc->bitrates, QList<int>{32000});
    EXPECT_TRUE(pc->local->sdp.contains(QStringLiteral("a=ptime:20")));
    pc->reportState(CallConnectionState::connected);
    // Every second the link's monitor and the speaking check each read the statistics once.
    for (int i = 0; i < 8; ++i)
        pc->statsAnswers.push_back(QList<CallStatsReport>{
            CallStatsReport{QStringLiteral("r"), QStringLiteral("remote-inbound-rtp"),
                            {{QStringLiteral("kind"), JSONValue("audio")}, {QStringLiteral("fractionLost"), JSONValue(0.2)}}}});
    // Four readings with a fifth of the packets lost make one step down, from 32000 to 24000. The
    // longer packet time follows with the next description: ptime is 20 before and 40 after.
    rig.clock->advance(4);
    EXPECT_EQ(pc->bitrates.back(), 24000);
    EXPECT_TRUE(rig.engine->poorLink());
    // The second offer builds the local description anew. If it started from the defaults, the
    // bitrate would jump back to 32000 on a link that has just been found poor.
    offer();
    EXPECT_EQ(pc->bitrates.back(), 24000) << "a renegotiation keeps the step the ladder stands on";
    EXPECT_TRUE(pc->local->sdp.contains(QStringLiteral("a=ptime:40")));
}

// A connection that refuses the ladder's step fails that poll only: the speaking check and
// the link's monitor go on reading every second.
TEST(CallEngineTests, ARefusedBitrateStepLeavesThePollingRunning)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.settings->weak = true;
    rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    rig.push(QStringLiteral("call:signal"),
             JSONValue::object({{"room", kGroup}, {"from", "u2"},
                                {"data", CallSignal::offerData("m=audio 9 X 111\r\na=rtpmap:111 opus/48000/2\r\n")}}));
    const auto pc = rig.media->made.at(0);
    pc->reportState(CallConnectionState::connected);
    // Twelve bad readings cover the seven seconds the test plays, four before the count is taken
    // and three after, so the queue does not run dry on the way.
    for (int i = 0; i < 12; ++i)
        pc->statsAnswers.push_back(QList<CallStatsReport>{
            CallStatsReport{QStringLiteral("r"), QStringLiteral("remote-inbound-rtp"),
                            {{QStringLiteral("kind"), JSONValue("audio")}, {QStringLiteral("fractionLost"), JSONValue(0.2)}}}});
    // Set after the first bitrate went through, so the list keeps its 32000 and the refusal hits
    // the step down that the bad readings cause.
    pc->failBitrates = true;
    rig.clock->advance(4);
    ASSERT_TRUE(pc->bitrates == QList<int>{32000}) << "the step down was refused";
    const int asked = pc->statsCalls;
    rig.clock->advance(3);
    // One reading a second for three seconds. An error that escaped from the refused step and
    // stopped the repeating work would leave the count where it was.
    EXPECT_EQ(pc->statsCalls, asked + 3);
}

TEST(CallEngineTests, DirectCallThroughTheServer)
{
    Pair pair;
    auto& [server, clock, a, b] = pair;

    joinOutgoing(a);
    // Carries u1's join to the server and the answer back. Until deliver is called nothing
    // crosses, so each step of the call can be looked at before the other side hears of it.
    server.deliver();
    clock->advance(CallTiming::phaseMinInterval);
    EXPECT_EQ(a.engine->phase(), CallPhase::ringing);
    EXPECT_TRUE(a.sound->calls.contains(QStringLiteral("startRingback")));

    clock->advance(5);
    b.engine->acceptIncoming(kRoom, false, QStringLiteral("u1 name"));
    // Checked before the delivery: accepting sends its message at once, with the join, and does
    // not wait for an answer.
    EXPECT_EQ(sentBodies(b, QStringLiteral("call:accepted")).size(), 1u);
    server.deliver();
    clock->advance(CallTiming::phaseMinInterval);
    EXPECT_EQ(a.engine->phase(), CallPhase::talking);
    EXPECT_EQ(b.engine->phase(), CallPhase::talking);
    EXPECT_EQ(a.sound->calls.back(), QStringLiteral("stopRingback"));
    ASSERT_TRUE(a.engine->peers().value(QStringLiteral("u2")));
    EXPECT_EQ(a.engine->peers().value(QStringLiteral("u2"))->displayName(), QStringLiteral("u2 name"));
    EXPECT_FALSE(a.media->made.at(0)->added.isEmpty()) << "candidates crossed";

    a.engine->setHold(true);
    server.deliver();
    EXPECT_TRUE(b.engine->peers().value(QStringLiteral("u1"))->remoteHold);
    EXPECT_TRUE(b.engine->peers().value(QStringLiteral("u1"))->showsVideoOff());
    a.engine->setHold(false);
    server.deliver();
    EXPECT_FALSE(b.engine->peers().value(QStringLiteral("u1"))->remoteHold);

    // u1 shares the screen: a new video track, a new offer, and u2 is told.
    const auto stream = a.media->streams.back();
    ASSERT_TRUE(a.engine->prepareScreenShare());
    EXPECT_FALSE(a.engine->prepareScreenShare()) << "one share at a time";
    // prepareScreenShare merely opens the session; the share counts as running when the stream
    // reports that it started. The report is what attaches the track and makes the new offer.
    stream->report(CallScreenShareEvent{CallScreenShareEvent::Started{true}});
    EXPECT_TRUE(a.engine->screenSharing());
    EXPECT_TRUE(a.media->made.at(0)->calls.contains(QStringLiteral("attachLocalVideo")));
    server.deliver();
    EXPECT_TRUE(b.engine->peers().value(QStringLiteral("u1"))->remoteScreenSharing);
    EXPECT_TRUE(a.engine->peers().value(QStringLiteral("u2"))->isConnected()) << "renegotiated";
    // Stopping clears the flag and tells the peer, but the camera is restored a turn later. That
    // is why the recorded calls are compared after a clock advance of zero, which runs waiting
    // work without letting time pass.
    a.engine->stopScreenShare();
    server.deliver();
    EXPECT_FALSE(a.engine->screenSharing());
    EXPECT_FALSE(b.engine->peers().value(QStringLiteral("u1"))->remoteScreenSharing);
    EXPECT_TRUE(a.engine->cameraOff()) << "back to the camera state of before: an audio call has none";
    clock->advance(0); // the camera comes back on the next turn
    EXPECT_EQ(stream->screenCalls, (QStringList{"startCapture", "stopCapture", "restoreCamera 1"}));

    clock->advance(30);
    EXPECT_TRUE(a.engine->active()) << "a call that reached talking is not ended by the ring timer";
    b.engine->leave();
    server.deliver();
    EXPECT_FALSE(a.engine->active()) << "the other side left a one-to-one call";
    EXPECT_EQ(a.engine->systemEndReason(), CallSystemEndReason::remote);
    // Nothing may be left running on either side once the call is over: a count above zero would
    // mean a task that was started and not finished.
    EXPECT_EQ(a.engine->inFlight(), 0);
    EXPECT_EQ(b.engine->inFlight(), 0);
}

TEST(CallEngineTests, GroupOfFourWithOneDroppingAndComingBack)
{
    FakeCallServer server;
    auto clock = std::make_shared<FakeCallClock>();
    std::vector<std::unique_ptr<EngineRig>> rigs;
    const QStringList ids{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3"), QStringLiteral("u4")};
    for (const QString& id : ids) {
        rigs.push_back(std::make_unique<EngineRig>(id, clock));
        server.attach(id, *rigs.back());
        // Set on each rig before its first join, as Pair does for two. A connection made earlier
        // would stay unlinked and its peer would not reach the connected state.
        rigs.back()->media->prepare = [](FakeCallPeer& p) { p.linked = true; };
    }
    // Each join is delivered before the next, so a newcomer meets those already there one after
    // another. Four joins at once would make offers cross, which has a test of its own.
    for (auto& rig : rigs) {
        rig->engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        server.deliver();
    }
    clock->advance(CallTiming::phaseMinInterval);
    for (auto& rig : rigs) {
        // Four people make six links, three seen from each side. The conference flag is expected
        // on all of them, also on the first two, who began with a single peer.
        EXPECT_EQ(rig->engine->peers().size(), 3);
        EXPECT_EQ(rig->engine->phase(), CallPhase::talking);
        EXPECT_TRUE(rig->engine->conferenceLatched116());
    }
    // u3 leaves and comes back; everybody offers to it again.
    rigs[2]->engine->leave();
    server.deliver();
    EXPECT_EQ(rigs[0]->engine->peers().size(), 2);
    EXPECT_TRUE(rigs[0]->engine->active()) << "a group call goes on";
    // The engine that left is used again for the same room. Its second call has to start from a
    // clean state: three peers on each side again, with all the links connected.
    rigs[2]->engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    server.deliver();
    for (auto& rig : rigs) {
        EXPECT_EQ(rig->engine->peers().size(), 3);
        for (const auto& peer : rig->engine->peers().ordered())
            EXPECT_TRUE(peer->isConnected());
    }
}

TEST(CallEngineTests, CrossingOffersResolveByRole)
{
    Pair pair;
    auto& [server, clock, a, b] = pair;
    // The test takes the server's part for the roster and for the news of the peer. That way both
    // engines hear of each other before a single offer has been delivered.
    for (EngineRig* rig : {&a, &b}) {
        rig->engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        rig->roster(kGroup);
    }
    // Both learn of each other at once and both offer.
    a.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    b.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u1"}}));
    // Both offers are under way when this delivers them. u2 ignores the one it gets, u1 takes its
    // own back and answers, so a single negotiation remains and both ends come up. If both gave
    // way or both insisted, the link would hang.
    server.deliver();
    // "u1" sorts first and is the polite side: it rolls back and answers.
    EXPECT_TRUE(a.media->made.at(0)->calls.contains(QStringLiteral("setLocal rollback")));
    EXPECT_TRUE(b.logged(QStringLiteral("встречный offer от u1 игнорируем (наша роль ведущая)")));
    EXPECT_TRUE(a.engine->peers().value(QStringLiteral("u2"))->isConnected());
    EXPECT_TRUE(b.engine->peers().value(QStringLiteral("u1"))->isConnected());
}

// The engine fetches the server's ICE list from its start when asked to, counts the attempt
// as its work in flight, and makes each connection with the list it holds at that moment.
TEST(CallEngineTests, ConnectionsAreMadeWithTheServersIceListOnceFetched)
{
    const QByteArray usable = R"({"iceServers":[{"urls":["turn:127.0.0.1:3478?transport=udp"],"username":"u","credential":"p"}]})";
    for (const bool prefetch : {false, true}) {
        SCOPED_TRACE(prefetch ? "prefetched" : "no prefetch");
        RigPorts fakes(QStringLiteral("u1"), nullptr, false);
        // The counter and the gate are shared pointers captured by copy, so the suspended fetch
        // keeps them alive by itself, and the test can still read the one and open the other.
        auto asked = std::make_shared<int>(0);
        auto gate = std::make_shared<SharedTask>();
        CallEngine::Ports ports = fakes.ports();
        ports.fetchIce = [=]() -> QCoro::Task<JSONValue> {
            ++*asked;
            co_await *gate;
            co_return JSONValue::fromData(usable);
        };
        ports.prefetchIce = prefetch;
        const auto engine = CallEngine::create(ports);
        // The fetch begins while the engine is being created, before any join, and it stops at the
        // gate. It therefore counts as work in flight until the gate opens.
        EXPECT_EQ(*asked, prefetch ? 1 : 0);
        EXPECT_EQ(engine->inFlight(), prefetch ? 1 : 0);

        engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        fakes.roster(kGroup);
        fakes.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
        // Opened between the two peers: the connection to u2 was made without the server's list
        // and the one to u3 after it. The first keeps the fallback it was made with, while the
        // second takes what was fetched, if a fetch was asked for.
        gate->finish();
        EXPECT_EQ(engine->inFlight(), 0);
        EXPECT_EQ(engine->iceFromServer().has_value(), prefetch);
        fakes.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u3"}}));

        ASSERT_EQ(fakes.media->servers.size(), 2u);
        EXPECT_EQ(fakes.media->servers[0], IceConfig::fallback()) << "made before the answer";
        EXPECT_EQ(fakes.media->servers[1], prefetch ? *IceConfig::parse(JSONValue::fromData(usable)) : IceConfig::fallback());
        engine->leave();
    }
}

// In a group call the screen's new senders take the group limits, and their offers are
// those of any new sender: a failed one is dropped without a word.
TEST(CallEngineTests, AScreenTrackInAGroupIsLimitedAndOfferedLikeANewSender)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    for (const char* id : {"u2", "u3"})
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", id}}));
    ASSERT_EQ(rig.media->made.size(), 2u);
    // A closed connection makes the next offer to u2 fail while u3's succeeds. The share has to
    // start all the same, and the two log checks at the end show that the failure is not reported.
    rig.media->made[0]->closed = true; // its next offer fails
    const auto stream = rig.media->streams.back();
    ASSERT_TRUE(rig.engine->prepareScreenShare());
    stream->report(CallScreenShareEvent{CallScreenShareEvent::Started{true}});
    ASSERT_TRUE(rig.engine->screenSharing());
    for (const auto& pc : rig.media->made) {
        // The limits were already set once when the group formed, so the last entry of each kind
        // is compared. The newest limit must come after the newest attached track, or the screen's
        // sender would run without one.
        const qsizetype attached = pc->calls.lastIndexOf(QStringLiteral("attachLocalVideo"));
        const qsizetype limited = pc->calls.lastIndexOf(QStringLiteral("video 180000 15 2"));
        ASSERT_GE(attached, 0);
        EXPECT_GT(limited, attached) << pc->calls.join(u", ").toStdString();
    }
    EXPECT_TRUE(rig.lines->filter(QStringLiteral("offer новичку")).isEmpty()) << rig.lines->join(u'\n').toStdString();
    EXPECT_TRUE(rig.lines->filter(QStringLiteral("показ экрана")).isEmpty());
    EXPECT_EQ(rig.engine->inFlight(), 0);
}

TEST(CallEngineTests, ScreenShareRefusalsAndItsEndOnHold)
{
    EngineRig rig(QStringLiteral("u1"));
    EXPECT_FALSE(rig.engine->prepareScreenShare()) << "not in a call";
    rig.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    const auto stream = rig.media->streams.back();

    // The fake refuses to capture. The engine answers false, leaves a text for the user and stays
    // free: a second attempt succeeds once the refusal is lifted.
    stream->failCapture = true;
    EXPECT_FALSE(rig.engine->prepareScreenShare());
    EXPECT_EQ(rig.engine->lastError(), QStringLiteral("Не удалось начать показ экрана. Попробуйте ещё раз."));
    stream->failCapture = false;

    // A share that a hold ends takes the camera the stream had before it.
    ASSERT_TRUE(rig.engine->prepareScreenShare());
    stream->report(CallScreenShareEvent{CallScreenShareEvent::Started{false}});
    ASSERT_TRUE(rig.engine->screenSharing());
    // The camera state the stream remembers from before the share, here switched off. It decides
    // what follows: cameraOff stays true and the restore is asked with 0, although the call was
    // joined with video.
    stream->prior = CallScreenShareState::Camera{true, false};
    // A hold ends the share by itself, without stopScreenShare being called. While the hold lasts
    // a new share is refused too, as is one outside a call.
    rig.engine->setHold(true);
    EXPECT_FALSE(rig.engine->screenSharing());
    EXPECT_TRUE(rig.engine->cameraOff());
    EXPECT_EQ(stream->screenCalls.back(), QStringLiteral("restoreCamera 0"));
    EXPECT_FALSE(rig.engine->prepareScreenShare()) << "not while on hold";

    // An event of the ended session changes nothing.
    stream->report(CallScreenShareEvent{CallScreenShareEvent::Started{false}});
    EXPECT_FALSE(rig.engine->screenSharing());
    EXPECT_EQ(rig.engine->inFlight(), 0);
}

// Whether the camera resumes after a share is read when its restore runs, a turn after the
// stop: what the call does in the stop's own turn counts.
TEST(CallEngineTests, AStoppedShareResumesTheCameraAsTheCallStandsWhenItsRestoreRuns)
{
    struct Row {
        const char* name;
        // Runs in the same turn as the stop and before the queued restore. Three of the rows put
        // the call into a state in which the camera must not come back.
        std::function<void(CallEngine&)> sameTurn;
        QString restore;
    };
    const std::vector<Row> rows{
        {"nothing else", [](CallEngine&) {}, QStringLiteral("restoreCamera 1")},
        {"a hold", [](CallEngine& e) { e.setHold(true); }, QStringLiteral("restoreCamera 0")},
        {"sending paused", [](CallEngine& e) { e.setTransmissionAllowed(false); }, QStringLiteral("restoreCamera 0")},
        {"the call left", [](CallEngine& e) { e.leave(); }, QStringLiteral("restoreCamera 0")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        rig.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        const auto stream = rig.media->streams.back();
        ASSERT_TRUE(rig.engine->prepareScreenShare());
        stream->report(CallScreenShareEvent{CallScreenShareEvent::Started{false}});
        ASSERT_TRUE(rig.engine->screenSharing());

        // The returned task covers the restore as well, so it is still open after the stop. A
        // caller that needs the camera back has to wait for it.
        const SharedTask restored = rig.engine->stopScreenShare();
        row.sameTurn(*rig.engine);
        EXPECT_FALSE(stream->screenCalls.contains(QStringLiteral("restoreCamera 1")));
        EXPECT_FALSE(restored.isDone());
        // Runs the work queued for the next turn without letting time pass. The restore reads the
        // call's state now: a hold set since the stop turns "restoreCamera 1" into "restoreCamera
        // 0".
        rig.clock->advance(0);
        EXPECT_TRUE(restored.isDone());
        EXPECT_EQ(stream->screenCalls.back(), row.restore) << stream->screenCalls.join(u", ").toStdString();
        EXPECT_EQ(rig.engine->inFlight(), 0);
    }
}

TEST(CallEngineTests, DeadLinksAndAnEmptyRoomEndTheCall)
{
    struct Row {
        const char* name;
        std::function<void(EngineRig&)> play;
        // Zero has a meaning of its own here, so a row whose call ends has to name a positive
        // time.
        double ends; // seconds of ticks after the play; 0: the call goes on
        std::optional<QString> error;
    };
    // Peers are added in the order the plays name them, so made[0] belongs to the first one
    // joined.
    auto joined = [](EngineRig& r, const char* id) {
        r.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", id}}));
    };
    const std::vector<Row> rows{
        // u1 leads towards u0: its ladder rebuilds the connection, so a dead record stays.
        {"no link is up for 90 s",
         [&](EngineRig& r) {
             joined(r, "u0");
             r.media->made[0]->reportState(CallConnectionState::connected);
             r.media->made[0]->reportState(CallConnectionState::disconnected);
         },
         90, QStringLiteral("Связь прервалась. Попробуйте перезвонить.")},
        {"one live link keeps a call whose other link is down",
         [&](EngineRig& r) {
             joined(r, "u2");
             joined(r, "u3");
             r.media->made[0]->reportState(CallConnectionState::connected);
         },
         0, std::nullopt},
        // u1 is polite towards u2: the rebuild step (8 s + 11 s) drops the record and asks
        // u2 for an offer that never comes; when the ladder gives up 14 s later nothing is
        // left to bring the link back, and the call ends then, not 50 s into an empty room.
        {"the polite side's ladder gives up with nobody left",
         [&](EngineRig& r) {
             joined(r, "u2");
             r.media->made[0]->reportState(CallConnectionState::connected);
             r.media->made[0]->reportState(CallConnectionState::disconnected);
         },
         CallTiming::watchdogDisconnected + CallTiming::watchdogAfterSoft + CallTiming::watchdogAfterRecreate,
         QStringLiteral("Связь прервалась. Попробуйте перезвонить.")},
        {"nobody ever connected: the empty room waits for the ring timer", [](EngineRig&) {}, 0, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        rig.roster(kGroup);
        row.play(rig);
        // A call that should go on is watched for 40 s, checked at 39 s and again at 41.5 s, both
        // before the ring timer could end it. For the 90 s row the same steps check at 89 s and at
        // 91.5 s.
        const double limit = row.ends > 0 ? row.ends : 40; // before the 45 s ring timer
        // The check runs once a second: the call ends within a second past the limit.
        rig.clock->advance(limit - 1);
        EXPECT_TRUE(rig.engine->active());
        rig.clock->advance(2.5);
        EXPECT_EQ(rig.engine->active(), row.ends == 0);
        if (row.ends > 0) {
            EXPECT_EQ(rig.engine->lastError(), row.error);
            EXPECT_EQ(rig.engine->systemEndReason(), CallSystemEndReason::failed);
        }
    }
}

TEST(CallEngineTests, TheLastPeerLeavingEndsACallThatHadALink)
{
    struct Row {
        const char* name;
        bool connected;
        bool ends;
    };
    // The same departure with two outcomes. Once a link has been up, an empty room means the talk
    // is over; without one the call goes on waiting for somebody to come, until its ring time is
    // over.
    for (const Row& row : {Row{"had a link", true, true}, Row{"nobody ever connected", false, false}}) {
        SCOPED_TRACE(row.name);
        EngineRig rig(QStringLiteral("u1"));
        rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        rig.roster(kGroup);
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
        if (row.connected)
            rig.media->made[0]->reportState(CallConnectionState::connected);
        rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
        EXPECT_TRUE(rig.logged(QStringLiteral("соединение с u2 снято")));
        EXPECT_EQ(rig.engine->active(), !row.ends);
        if (row.ends) {
            EXPECT_EQ(rig.engine->systemEndReason(), CallSystemEndReason::remote);
        }
    }
}

// A departure the server reports for a peer whose record the ladder took down ends the
// call at once, as it does for a peer with a record.
TEST(CallEngineTests, APeerLeavingWhileItsLinkIsRebuiltEndsTheCallAtOnce)
{
    LostLink l(QStringLiteral("u2")); // polite: the rebuild drops the record and waits
    // Waits out the time for a disconnected link and the time after the soft repair, which brings
    // the ladder to the rebuild. u1 is polite towards u2, so it drops its record and waits for an
    // offer: there is no peer, yet the call is active.
    l.rig.clock->advance(CallTiming::watchdogDisconnected + CallTiming::watchdogAfterSoft);
    ASSERT_TRUE(l.rig.logged(QStringLiteral("пересоздаём соединение с u2")));
    ASSERT_FALSE(l.rig.engine->peers().value(QStringLiteral("u2")));
    ASSERT_TRUE(l.rig.engine->active());
    // The engine holds no record of u2 at this point, so the departure cannot be matched against
    // its peers. It still has to count, or the call would run on until the ladder gives up.
    l.rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    EXPECT_FALSE(l.rig.engine->active());
    EXPECT_EQ(l.rig.engine->systemEndReason(), CallSystemEndReason::remote);
}

// Back in the room after a lost socket: a peer the server no longer lists left while we
// were away, and a call that has nobody left ends instead of waiting out its dead link.
TEST(CallEngineTests, ARejoinWhoseRoomLostThePeerEndsTheCall)
{
    struct Row {
        const char* name;
        std::vector<const char*> present;
        bool ends;
    };
    for (const Row& row : {Row{"the peer is gone", {}, true}, Row{"the peer is still there", {"u2"}, false}}) {
        SCOPED_TRACE(row.name);
        LostLink l(QStringLiteral("u2"));
        // The port's flag changes before each event, because the engine reads the port's state as
        // well as the event. An event that said connected while the port still said no would be a
        // state of its own.
        l.rig.socket->connected = false;
        l.rig.push(QStringLiteral("socket:disconnected"), JSONValue::object({}));
        l.rig.socket->connected = true;
        l.rig.push(QStringLiteral("socket:connected"), JSONValue::object({}));
        std::vector<JSONValue> peers;
        for (const char* id : row.present)
            peers.push_back(JSONValue::object({{"userId", id}}));
        // The roster after the return lists who is in the room now. u2 is missing from it in the
        // first row and is treated as having left, with a log line; in the second row its record
        // stays and the repair goes on.
        l.rig.roster(kGroup, {{"peers", JSONValue(JSONArray(peers))}});
        EXPECT_EQ(l.rig.engine->active(), !row.ends);
        EXPECT_EQ(l.rig.logged(QStringLiteral("участник u2 вышел, пока нас не было")), row.ends);
    }
}

// A held call whose last peer leaves has nothing to hold: the hold ends without a word to
// anyone, and the microphone comes back as it was.
TEST(CallEngineTests, TheLastPeerLeavingAHeldCallReleasesTheHold)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    // Muted before the hold, so that "as it was" can be told from "switched on". Had the
    // microphone been on, a release that simply enabled it would pass as well.
    rig.engine->toggleMute();
    rig.engine->setHold(true);
    ASSERT_TRUE(rig.engine->onHold());
    // Counted after the hold has told u2 about itself. The release that follows the departure must
    // add no signal.
    const auto holdSignals = sentBodies(rig, QStringLiteral("call:signal")).size();
    // Nobody ever connected in this group call, so it goes on without them.
    rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    ASSERT_TRUE(rig.engine->active());
    EXPECT_FALSE(rig.engine->onHold());
    EXPECT_TRUE(rig.engine->muted()) << "muted before the hold, muted after";
    EXPECT_TRUE(rig.logged(QStringLiteral("удержание снято (разговаривать больше не с кем)")));
    EXPECT_EQ(sentBodies(rig, QStringLiteral("call:signal")).size(), holdSignals) << "nobody to tell";
    EXPECT_TRUE(rig.media->streams[0]->audioEnabled == false);
}

// Joins three people with video, so the limits are already set on both connections. When the first
// one comes up they have to be set once more, and exactly once.
TEST(CallEngineTests, AConnectionThatComesUpInACappedGroupGetsTheLimitsAgain)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    for (const char* id : {"u2", "u3"})
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", id}}));
    ASSERT_TRUE(rig.engine->videoCapped());
    // Limits set before the link was up may not have reached its sender.
    const auto before = rig.media->made[0]->calls.filter(QStringLiteral("video ")).size();
    rig.media->made[0]->reportState(CallConnectionState::connected);
    const QStringList after = rig.media->made[0]->calls.filter(QStringLiteral("video "));
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.last(), QStringLiteral("video 180000 15 2"));
}

TEST(CallEngineTests, GroupVideoIsCappedFromTwoPeersAndRestoredAtOne)
{
    auto joined = [](EngineRig& r, const char* id) {
        r.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", id}}));
    };
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    joined(rig, "u2");
    EXPECT_FALSE(rig.engine->videoCapped());
    // A single peer leaves the sender alone: no entry at all, not even one with normal values.
    EXPECT_TRUE(rig.media->made[0]->calls.filter(QStringLiteral("video ")).isEmpty()) << "one peer: untouched";
    // The second peer passes the threshold, and the limits go to both connections, also to the one
    // that was there before. The log tells of it once per change and not once per connection.
    joined(rig, "u3");
    EXPECT_TRUE(rig.engine->videoCapped());
    // The rig's camera is 640 wide: half of it is 320.
    for (const auto& pc : rig.media->made)
        EXPECT_EQ(pc->calls.filter(QStringLiteral("video ")).last(), QStringLiteral("video 180000 15 2"));
    EXPECT_EQ(rig.lines->filter(QStringLiteral("видео зажато: 320x240, 15 к/с")).size(), 1);

    // Back to one peer. The normal values are set explicitly, as the remaining sender would
    // otherwise keep the lower ones.
    rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u3"}}));
    EXPECT_FALSE(rig.engine->videoCapped());
    EXPECT_EQ(rig.media->made[0]->calls.filter(QStringLiteral("video ")).last(), QStringLiteral("video 1200000 30 1"));
    EXPECT_TRUE(rig.logged(QStringLiteral("видео вернули в обычное качество")));

    // A direct call is never capped.
    EngineRig direct(QStringLiteral("u1"));
    // The same room and the same two peers, but the seventh argument marks the call as one-to-one.
    // That mark alone keeps the limits away, whatever the number of peers.
    direct.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, false, true, false, std::nullopt);
    direct.roster(kGroup);
    joined(direct, "u2");
    joined(direct, "u3");
    EXPECT_FALSE(direct.engine->videoCapped());
    for (const auto& pc : direct.media->made)
        EXPECT_TRUE(pc->calls.filter(QStringLiteral("video ")).isEmpty());
}

// The newcomer who makes the call a group gets the group limits on the senders of the
// local tracks just put on its connection, not on a connection still without them.
TEST(CallEngineTests, TheNewcomersConnectionTakesTheLimitsAfterTheLocalTracks)
{
    EngineRig rig(QStringLiteral("u1"));
    rig.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig.roster(kGroup);
    for (const char* id : {"u2", "u3"})
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", id}}));
    ASSERT_EQ(rig.media->made.size(), 2u);
    const QStringList& calls = rig.media->made[1]->calls;
    // First occurrences are compared here: the connection to u3 has to carry the local stream
    // before the first limit is set, since limits belong to senders and without tracks there are
    // none to set them on.
    const qsizetype attached = calls.indexOf(QStringLiteral("attachLocalStream"));
    const qsizetype limited = calls.indexOf(QStringLiteral("video 180000 15 2"));
    ASSERT_GE(attached, 0);
    ASSERT_GE(limited, 0);
    EXPECT_LT(attached, limited) << calls.join(u", ").toStdString();
}

TEST(CallEngineTests, CameraAndMicrophoneTogglesTellThePeersButNotOnHold)
{
    Pair pair;
    auto& [server, clock, a, b] = pair;
    a.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, true, false, false, std::nullopt);
    server.deliver();
    b.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    server.deliver();
    clock->advance(CallTiming::phaseMinInterval);
    ASSERT_EQ(a.engine->phase(), CallPhase::talking);

    // The toggle stops the local track and tells the peer in one go. Both are checked, because a
    // picture that merely stopped would leave the other side showing a frozen camera instead of a
    // camera that is off.
    a.engine->toggleCamera();
    server.deliver();
    EXPECT_TRUE(a.engine->cameraOff());
    EXPECT_FALSE(a.media->streams[0]->videoEnabled);
    EXPECT_TRUE(b.engine->peers().value(QStringLiteral("u1"))->remoteCameraOff);
    a.engine->toggleCamera();
    server.deliver();
    EXPECT_TRUE(a.media->streams[0]->videoEnabled);
    EXPECT_FALSE(b.engine->peers().value(QStringLiteral("u1"))->remoteCameraOff);

    a.engine->setHold(true);
    server.deliver();
    // The flags u2 shows come from the hold: u1 was neither muted nor without a camera before it.
    // The hold thus reaches the peer as silence and darkness besides the hold flag itself.
    const PeerConn& seen = *b.engine->peers().value(QStringLiteral("u1"));
    EXPECT_TRUE(seen.remoteHold);
    EXPECT_TRUE(seen.remoteMuted) << "a held call is silent to its peers";
    EXPECT_TRUE(seen.remoteCameraOff) << "and dark";
    // The count is taken with the hold already announced. Neither toggle may add a signal, and
    // both leave the call as the hold made it, so its release still finds the camera and the
    // microphone on.
    const std::size_t sent = a.socket->sentNamed(QStringLiteral("call:signal")).size();
    a.engine->toggleCamera();
    a.engine->toggleMute();
    EXPECT_TRUE(a.engine->cameraOff());
    EXPECT_TRUE(a.engine->muted());
    EXPECT_EQ(a.socket->sentNamed(QStringLiteral("call:signal")).size(), sent) << "nothing is sent on hold";

    a.engine->setHold(false);
    server.deliver();
    EXPECT_FALSE(a.engine->cameraOff()) << "the camera as it was before the hold";
    EXPECT_FALSE(a.engine->muted());
    const PeerConn& back = *b.engine->peers().value(QStringLiteral("u1"));
    EXPECT_FALSE(back.remoteHold);
    EXPECT_FALSE(back.remoteMuted);
    EXPECT_FALSE(back.remoteCameraOff);
}

namespace {

// u1 and u2 talk without video.
struct VoicePair : Pair {
    // Brings the call to talking before a test body starts: u1 calls in a one-to-one room, u2
    // accepts, and the clock moves on by the time a phase has to show. Tests can check later steps
    // without repeating the set-up.
    explicit VoicePair(std::shared_ptr<RigMedia> aMedia = nullptr) : Pair(std::move(aMedia))
    {
        a.engine->join(kRoom, false, std::nullopt, std::nullopt, std::nullopt, true, true, false, QStringLiteral("u2"));
        server.deliver();
        b.engine->acceptIncoming(kRoom, false, QStringLiteral("u1 name"));
        server.deliver();
        clock->advance(CallTiming::phaseMinInterval); // a phase shows for a second at least
    }
    // The stream of u1's first join. After a leave and a new join it still names that first one.
    RigStream& camera() const { return *a.media->streams[0]; }
    // The newest connection of u1. The reference is valid while the media fake keeps the
    // connection in its list, and a test that makes u1 connect anew gets another object from the
    // next call.
    FakeCallPeer& link() const { return *a.media->made.back(); }
};

} // namespace

TEST(CallEngineTests, VideoTurnedOnInAVoiceCallReachesThePeerWithAFreshOffer)
{
    VoicePair p;
    ASSERT_EQ(p.a.engine->phase(), CallPhase::talking);
    ASSERT_FALSE(p.a.engine->hasLocalVideo());
    const int offersBefore = p.link().offers;
    // The gate holds back the answer to the camera request, so the second enableVideo falls into
    // the first one's wait. Both callers get the same task and the user is asked once.
    p.a.media->cameraGate = SharedTask();
    const SharedTask first = p.a.engine->enableVideo();
    EXPECT_EQ(p.a.engine->enableVideo(), first) << "one camera request at a time";
    EXPECT_EQ(p.a.engine->inFlight() > 0, true);
    p.a.media->cameraGate->finish();
    p.server.deliver();

    EXPECT_TRUE(first.isDone());
    EXPECT_EQ(p.a.media->cameraAsks, 1);
    EXPECT_TRUE(p.a.engine->hasLocalVideo());
    EXPECT_TRUE(p.a.engine->isVideo());
    EXPECT_FALSE(p.a.engine->cameraOff());
    EXPECT_TRUE(p.camera().videoEnabled);
    // Turning on the picture changes the sound as well: the route moves from the ear to the
    // loudspeaker, and the audio port is told so.
    EXPECT_TRUE(p.a.engine->audioRoute().speakerOn()) << "a call with video moves to the loudspeaker";
    EXPECT_TRUE(p.a.audio->calls.contains(QStringLiteral("speaker 1")));
    EXPECT_TRUE(p.link().calls.contains(QStringLiteral("attachLocalVideo")));
    // A voice call has negotiated no video, so the new track needs another round of offer and
    // answer. One more offer and no answer outstanding show that the round was made once and
    // completed.
    EXPECT_EQ(p.link().offers, offersBefore + 1);
    EXPECT_FALSE(p.a.engine->peers().value(QStringLiteral("u2"))->awaitingAnswer) << "the peer answered the new offer";
    EXPECT_FALSE(p.b.engine->peers().value(QStringLiteral("u1"))->remoteCameraOff);

    // With a camera there, the call's video button only switches it.
    p.a.engine->enableVideo();
    EXPECT_TRUE(p.a.engine->cameraOff());
    EXPECT_EQ(p.a.media->cameraAsks, 1);
}

TEST(CallEngineTests, ACameraThatCannotStartLeavesTheCallWithoutVideo)
{
    struct Row {
        const char* name;
        CallCameraAccess access;
        bool failStart;
        QString error;
        int settingsOpened;
    };
    // A refusal and a broken device differ in their text, and blocked differs from denied by
    // opening the settings. In all three the request ends, no track is attached and the call stays
    // a voice call.
    const std::vector<Row> rows{
        {"denied", CallCameraAccess::denied, false, CallTexts::noPermissions, 0},
        {"blocked", CallCameraAccess::blocked, false, CallTexts::noPermissions, 1},
        {"camera busy", CallCameraAccess::granted, true, CallTexts::deviceFailed(QStringLiteral("камера занята")), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VoicePair p;
        p.a.media->camera = row.access;
        // Makes the start of the camera fail after access was granted, which is a later step than
        // the refusals of the first two rows.
        p.camera().failVideo = row.failStart;
        const int offersBefore = p.link().offers;
        const SharedTask task = p.a.engine->enableVideo();
        p.server.deliver();
        EXPECT_TRUE(task.isDone());
        EXPECT_EQ(p.a.engine->lastError(), row.error);
        EXPECT_EQ(p.a.media->settingsOpened, row.settingsOpened);
        EXPECT_FALSE(p.a.engine->hasLocalVideo());
        EXPECT_FALSE(p.a.engine->isVideo());
        EXPECT_EQ(p.link().offers, offersBefore) << "nothing to negotiate";
        EXPECT_FALSE(p.link().calls.contains(QStringLiteral("attachLocalVideo")));
        EXPECT_TRUE(p.a.engine->active()) << "the call goes on";
    }
}

TEST(CallEngineTests, ACameraStartedWhileParkedIsSentOnlyOnResume)
{
    VoicePair p;
    // Holds the camera's start open, so that the park comes in the middle of it. The start is
    // completed afterwards, and the engine has to see that the call is parked by then.
    p.camera().videoGate = SharedTask();
    p.a.engine->enableVideo();
    p.a.engine->parkTransmission();
    p.camera().videoGate->finish();
    p.server.deliver();
    EXPECT_TRUE(p.a.engine->hasLocalVideo());
    EXPECT_FALSE(p.camera().videoEnabled) << "a parked call sends no picture";
    EXPECT_EQ(p.link().calls.filter(QStringLiteral("remoteAudio")).last(), QStringLiteral("remoteAudio 0"));
    // The camera exists but its track is not on the connection, so no offer was needed for it
    // while parked. The resume attaches the track, enables the picture and turns the peer's sound
    // on again.
    EXPECT_FALSE(p.link().calls.contains(QStringLiteral("attachLocalVideo")));

    p.camera().videoGate.reset();
    p.a.engine->resumeTransmission();
    p.server.deliver();
    EXPECT_TRUE(p.link().calls.contains(QStringLiteral("attachLocalVideo")));
    EXPECT_TRUE(p.camera().videoEnabled);
    EXPECT_EQ(p.link().calls.filter(QStringLiteral("remoteAudio")).last(), QStringLiteral("remoteAudio 1"));
    EXPECT_TRUE(p.a.engine->isVideo());
}

// The hold preparation runs once the parked call sends and plays nothing, and the
// capture stops only after it, unless a resume came first.
TEST(CallEngineTests, AParkSuspendsTheCaptureAfterTheHoldPreparation)
{
    VoicePair p;
    // Unfinished until finish is called. Copies of a SharedTask stand for the same task, so the
    // one handed out by the hook ends when this one does.
    const SharedTask gate;
    bool silentWhenPrepared = false;
    // Takes its evidence at the moment the engine calls the hook: the microphone and the peer's
    // sound must already be off. Checked after the park, the same values would not show the order.
    p.a.engine->prepareForHold = [&] {
        silentWhenPrepared = !p.camera().audioEnabled
            && p.link().calls.filter(QStringLiteral("remoteAudio")).last() == QStringLiteral("remoteAudio 0");
        return gate;
    };
    const SharedTask parked = p.a.engine->parkTransmission();
    EXPECT_TRUE(silentWhenPrepared);
    EXPECT_TRUE(p.camera().captureSuspensions.isEmpty()) << "the capture waits for the preparation";
    gate.finish();
    EXPECT_TRUE(parked.isDone());
    // The list records each order to the capture, true for stop and false for run. A single true
    // shows that the park waited for the preparation and then stopped it once.
    EXPECT_EQ(p.camera().captureSuspensions, QList<bool>{true});

    // A resume that overtakes the preparation keeps the capture running.
    p.a.engine->resumeTransmission();
    const SharedTask slow;
    // A second preparation that is still open when the resume comes. Its end must not stop the
    // capture of a call that is sending again.
    p.a.engine->prepareForHold = [&] { return slow; };
    p.a.engine->parkTransmission();
    p.a.engine->resumeTransmission();
    slow.finish();
    // The true is the first park, the first false its resume and the second false the resume that
    // overtook the second park. That park left no entry of its own: when its preparation ended,
    // the call had moved on.
    EXPECT_EQ(p.camera().captureSuspensions, (QList<bool>{true, false, false}));
    EXPECT_TRUE(p.a.engine->transmissionAllowed());
}

// A resume starts the capture first and only then lets the call send and lifts its hold;
// a park that comes while the capture starts keeps the call parked and held.
TEST(CallEngineTests, AResumeSendsOnlyOnceTheCaptureRunsUnlessAParkOvertookIt)
{
    VoicePair p;
    p.a.engine->parkTransmission();
    ASSERT_TRUE(p.a.engine->onHold());
    const SharedTask capture;
    // Holds back the start of the capture and nothing else. While it is closed the call has to
    // look parked from the outside: no sending, still on hold, the microphone off.
    p.camera().captureGate = capture;
    const SharedTask resumed = p.a.engine->resumeTransmission();
    EXPECT_FALSE(resumed.isDone());
    EXPECT_FALSE(p.a.engine->transmissionAllowed()) << "nothing is sent before the capture runs";
    EXPECT_TRUE(p.a.engine->onHold());
    EXPECT_FALSE(p.camera().audioEnabled);

    // Taking the gate away affects later requests; the resume already waiting keeps its own copy
    // of the task, which is finished two lines below.
    p.camera().captureGate.reset();
    p.a.engine->parkTransmission();
    capture.finish();
    // The overtaken resume still ends, so nobody waiting for it hangs, but it changes nothing: the
    // call stays parked and held. The later order wins, whichever finishes last.
    EXPECT_TRUE(resumed.isDone());
    EXPECT_FALSE(p.a.engine->transmissionAllowed());
    EXPECT_TRUE(p.a.engine->onHold());
    EXPECT_EQ(p.link().calls.filter(QStringLiteral("remoteAudio")).last(), QStringLiteral("remoteAudio 0"));

    // Not overtaken, it ends the hold and the call sends and plays again.
    EXPECT_TRUE(p.a.engine->resumeTransmission().isDone());
    EXPECT_TRUE(p.a.engine->transmissionAllowed());
    EXPECT_FALSE(p.a.engine->onHold());
    EXPECT_TRUE(p.camera().audioEnabled);
    EXPECT_EQ(p.link().calls.filter(QStringLiteral("remoteAudio")).last(), QStringLiteral("remoteAudio 1"));
}

// A camera refused as blocked is tried again when asked, but only for the same join,
// outside a hold and once the media port says the application is active and a camera is there.
TEST(CallEngineTests, ABlockedCameraIsRetriedWhenTheMediaPortAllowsIt)
{
    const auto media = std::make_shared<ForegroundRigMedia>();
    VoicePair p(media);
    media->camera = CallCameraAccess::blocked;
    p.a.engine->enableVideo();
    p.server.deliver();
    ASSERT_EQ(p.a.engine->lastError(), CallTexts::noPermissions);
    ASSERT_EQ(media->cameraAsks, 1);

    media->camera = CallCameraAccess::granted;
    // Each pair fails one of the two conditions, which shows that both are needed. The call
    // returns a finished task instead of waiting for the conditions to come true.
    for (const auto& [active, camera] : {std::pair{false, true}, std::pair{true, false}}) {
        media->applicationActive = active;
        media->cameraAvailable = camera;
        EXPECT_TRUE(p.a.engine->resumeCameraPermission070().isDone());
    }
    media->applicationActive = media->cameraAvailable = true;
    // Now the port would allow it and the hold alone stands in the way. Lifting the hold does not
    // try the camera by itself; the retry has to be asked for again.
    p.a.engine->setHold(true);
    p.a.engine->resumeCameraPermission070();
    p.a.engine->setHold(false);
    p.server.deliver();
    EXPECT_EQ(media->cameraAsks, 1) << "not while the port says no, nor on hold";
    EXPECT_FALSE(p.a.engine->hasLocalVideo());

    p.a.engine->resumeCameraPermission070();
    p.server.deliver();
    EXPECT_EQ(media->cameraAsks, 2);
    EXPECT_TRUE(p.a.engine->hasLocalVideo());
    EXPECT_TRUE(p.a.engine->isVideo());
    // The retry used up the remembered refusal. Without that, a later request would go through
    // enableVideo once more, which in a call with a camera switches the camera off.
    p.a.engine->resumeCameraPermission070();
    p.server.deliver();
    EXPECT_EQ(media->cameraAsks, 2) << "once per refusal";
}

TEST(CallEngineTests, ABlockedCameraOfAnEarlierJoinOrWithoutTheMediaPortIsNotRetried)
{
    {
        SCOPED_TRACE("a plain media port");
        // The default media port lacks the queries about the application and the camera. The
        // engine then has no way to learn that a retry makes sense, and asks no second time.
        VoicePair p;
        p.a.media->camera = CallCameraAccess::blocked;
        p.a.engine->enableVideo();
        p.server.deliver();
        p.a.media->camera = CallCameraAccess::granted;
        p.a.engine->resumeCameraPermission070();
        p.server.deliver();
        EXPECT_EQ(p.a.media->cameraAsks, 1);
    }
    {
        SCOPED_TRACE("a new join");
        const auto media = std::make_shared<ForegroundRigMedia>();
        VoicePair p(media);
        media->camera = CallCameraAccess::blocked;
        p.a.engine->enableVideo();
        p.server.deliver();
        // The refusal belongs to the join it happened in. Room and peer are the same afterwards,
        // but it is another join, and the camera must not come on in a call where nobody asked for
        // it.
        p.a.engine->leave();
        p.server.deliver();
        p.a.engine->join(kRoom, false, std::nullopt, std::nullopt, std::nullopt, true, true, false, QStringLiteral("u2"));
        p.server.deliver();
        media->camera = CallCameraAccess::granted;
        p.a.engine->resumeCameraPermission070();
        p.server.deliver();
        EXPECT_EQ(media->cameraAsks, 1);
    }
}

TEST(CallEngineTests, ACameraRequestOfAnEndedCallDoesNotBlockTheNextCall)
{
    VoicePair p;
    p.a.media->cameraGate = SharedTask();
    // The request is still waiting for its answer when its call ends. The answer arrives during
    // the next call, in the same room, and has to be dropped.
    const SharedTask old = p.a.engine->enableVideo();
    p.a.engine->leave();
    p.server.deliver();
    p.a.engine->join(kRoom, false, std::nullopt, std::nullopt, std::nullopt, true, true, false, QStringLiteral("u2"));
    p.server.deliver();
    p.a.media->cameraGate->finish();
    // Taken away so that the next request gets its answer at once. The waiting one keeps its own
    // copy and was already released by the line before.
    p.a.media->cameraGate.reset();
    EXPECT_TRUE(old.isDone());
    ASSERT_TRUE(p.a.engine->active());

    const SharedTask next = p.a.engine->enableVideo();
    p.server.deliver();
    // A new task and a second question to the media port: the engine did not hand out the leftover
    // request of the earlier call, which would have brought no camera.
    EXPECT_NE(next, old);
    EXPECT_EQ(p.a.media->cameraAsks, 2);
    EXPECT_TRUE(p.a.engine->hasLocalVideo());
}

TEST(CallEngineTests, APhaseShowsForASecondAtLeast)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig, kGroup);
    rig.roster(kGroup);
    EXPECT_EQ(rig.engine->phase(), CallPhase::reaching) << "the join's phase keeps its second";
    rig.clock->advance(CallTiming::phaseMinInterval);
    EXPECT_EQ(rig.engine->phase(), CallPhase::ringing);
    EXPECT_TRUE(rig.logged(QStringLiteral("состояние: ringing")));

    // A change undone within the second is never shown.
    rig.clock->advance(0.2);
    // Ringing has been on show for 0.2 s. The peer is taken into the call at once, but the phase
    // waits for the rest of the second, and by then the peer is gone again. Data and shown phase
    // can therefore differ for up to a second.
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    ASSERT_EQ(rig.engine->peers().size(), 1);
    EXPECT_EQ(rig.engine->phase(), CallPhase::ringing);
    rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    rig.clock->advance(CallTiming::phaseMinInterval);
    EXPECT_EQ(rig.engine->phase(), CallPhase::ringing);
    EXPECT_FALSE(rig.logged(QStringLiteral("состояние: connecting")));

    // One that holds is shown when its second is over.
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
    ASSERT_TRUE(rig.engine->active());
    // No clock advance is needed here, since ringing has been shown for longer than the minimum.
    // The minimum delays changes that come too early and adds nothing to the others.
    EXPECT_EQ(rig.engine->phase(), CallPhase::connecting) << "a second has passed since the last change";
}

namespace {

// The audio statistics of a link whose received packet counter stands at `packets`.
QList<CallStatsReport> received(qint64 packets)
{
    return {CallStatsReport{QStringLiteral("in"), QStringLiteral("inbound-rtp"),
                            {{QStringLiteral("kind"), JSONValue("audio")},
                             {QStringLiteral("packetsReceived"), JSONValue(packets)}}}};
}

// u1 in a group call whose one peer, u2, has connected.
struct TalkingToOne : EngineRig {
    // Not an owner: the media fake keeps the connection alive. It is filled in by the constructor
    // and names the first connection made, the one to u2.
    FakeCallPeer* link = nullptr;
    // The engine joins as a guest in a group room and the link is reported as connected by hand.
    // No fake server is involved, so whatever u2 says later has to be pushed by the test.
    TalkingToOne() : EngineRig(QStringLiteral("u1"))
    {
        engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        roster(kGroup);
        push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
        link = media->made.at(0).get();
        link->reportState(CallConnectionState::connected);
    }
};

} // namespace

// The speaking decision's once-a-second reading is the link monitor's sample too: one
// request a second with the screen closed, and the monitor's ladder counts one reading a
// second also while the open screen's meters read four times as often.
TEST(CallEngineTests, OneStatisticsReadingASecondServesTheSpeakingCheckAndTheLinkMonitor)
{
    struct Row {
        const char* name;
        bool screenOpen;
        int requests;
    };
    // Four seconds give four requests at one a second, and sixteen with the screen open at four a
    // second. A monitor asking for itself would add to the first figure.
    for (const Row& row : {Row{"screen closed", false, 4}, Row{"screen open", true, 16}}) {
        SCOPED_TRACE(row.name);
        TalkingToOne rig;
        rig.engine->setScreenOpen(row.screenOpen);
        FakeCallPeer& link = *rig.link;
        const int before = link.statsCalls;
        // Sixteen answers serve the faster row. Energy and duration grow in step, 0.01 for each
        // second of samples, so any two readings give the same loudness, whichever of them the
        // speaking check compares.
        for (int k = 1; k <= 16; ++k)
            link.statsAnswers.push_back(QList<CallStatsReport>{
                CallStatsReport{QStringLiteral("ri"), QStringLiteral("remote-inbound-rtp"),
                                {{QStringLiteral("kind"), JSONValue("audio")}, {QStringLiteral("fractionLost"), JSONValue(0.2)}}},
                CallStatsReport{QStringLiteral("in"), QStringLiteral("inbound-rtp"),
                                {{QStringLiteral("kind"), JSONValue("audio")},
                                 {QStringLiteral("totalAudioEnergy"), JSONValue(k * 0.01)},
                                 {QStringLiteral("totalSamplesDuration"), JSONValue(double(k))}}}});
        rig.clock->advance(4);
        EXPECT_EQ(link.statsCalls - before, row.requests);
        const auto peer = rig.engine->peers().value(QStringLiteral("u2"));
        ASSERT_TRUE(peer && peer->monitor);
        EXPECT_TRUE(peer->speaking);
        EXPECT_EQ(peer->probe().loss, 0.2) << "the monitor read the same figures";
        // In the open row sixteen readings were made, yet the ladder stands one step down, just as
        // in the closed one. If it counted each reading, it would have gone further.
        EXPECT_EQ(peer->monitor->ladder().step, 1) << "four bad readings in four seconds: one step down";
        EXPECT_TRUE(rig.engine->poorLink());
    }
}

// An offer of a peer the call already holds still goes through the peer's making step,
// which drops its invitation and tells the observers.
TEST(CallEngineTests, AnOfferOfAKnownPeerIsPublished)
{
    TalkingToOne rig;
    int changes = 0;
    QObject::connect(rig.engine.get(), &CallEngine::changed, [&] { ++changes; });
    rig.push(QStringLiteral("call:signal"),
             JSONValue::object({{"room", kGroup}, {"from", "u2"}, {"data", CallSignal::offerData(QStringLiteral("v=0"))}}));
    // At least one change is asked for, not an exact number, as handling the offer may publish
    // more than the known peer. No second connection may come out of it.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(rig.media->made.size(), 1u) << "the known connection takes the offer";
}

// A peer's media state told again (after a renegotiation) is published like a changed one.
TEST(CallEngineTests, EveryMediaStateOfAPeerWakesTheListeners)
{
    TalkingToOne rig;
    // Held as a shared pointer through all the rows, so the flags are read from the same record
    // each time; a record replaced on the way would show up as stale flags.
    const auto peer = rig.engine->peers().value(QStringLiteral("u2"));
    int changes = 0;
    QObject::connect(rig.engine.get(), &CallEngine::changed, [&] { ++changes; });
    struct Row {
        bool muted, cameraOff, sharing;
    };
    // Rows 1, 3, 6 and 8, counted from 0, repeat the one before them. They change no flag and
    // still have to publish, which the growing count checks row by row.
    const std::vector<Row> rows{{true, false, false}, {true, false, false}, {true, true, false},
                                {true, true, false},  {true, true, true},   {false, true, true},
                                {false, true, true},  {false, false, false}, {false, false, false}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const int before = changes;
        rig.push(QStringLiteral("call:signal"),
                 JSONValue::object({{"room", kGroup},
                                    {"from", "u2"},
                                    {"data", CallSignal::mediaData(row.muted, row.cameraOff, row.sharing)}}));
        EXPECT_GT(changes, before) << "state " << i;
        EXPECT_EQ(peer->remoteMuted, row.muted) << "state " << i;
        EXPECT_EQ(peer->remoteCameraOff, row.cameraOff) << "state " << i;
        EXPECT_EQ(peer->remoteScreenSharing, row.sharing) << "state " << i;
    }
}

// Nothing but the link's monitor tells of the silence: the phase check that follows the
// verdict starts the beep, and the one after voice is back stops it.
TEST(CallEngineTests, ALinkThatStopsCarryingVoiceBeepsFromTheNextCheck)
{
    TalkingToOne rig;
    FakeCallPeer& link = *rig.link;
    rig.clock->advance(3);
    ASSERT_EQ(rig.engine->phase(), CallPhase::talking);
    ASSERT_FALSE(rig.engine->lostBeepOn());
    const auto peer = rig.engine->peers().value(QStringLiteral("u2"));

    // Advances in quarter seconds until the monitor's verdict is `arriving`; answers how long it took.
    auto until = [&](bool arriving, qint64 packets, qint64 step) {
        for (int quarter = 1; quarter <= 40; ++quarter) {
            link.statsAnswers.push_back(received(packets));
            packets += step;
            rig.clock->advance(0.25);
            if (peer->probe().voiceArriving == arriving)
                return quarter;
        }
        return 0;
    };
    ASSERT_GT(until(false, 500, 0), 0) << "the counter stands still";
    EXPECT_TRUE(rig.engine->anyPeerBroken());
    // The verdict is there but the beep is not decided with it; that happens at the phase check,
    // which comes once in this interval. The filtered sound calls show a single start and no stop
    // before it.
    rig.clock->advance(CallTiming::tick);
    EXPECT_TRUE(rig.engine->lostBeepOn());
    EXPECT_EQ(rig.sound->calls.filter(QStringLiteral("LostBeep")), QStringList{QStringLiteral("startLostBeep")});

    // Starts above the old counter and grows by 50 a step, so the first new reading already
    // differs from the last. The stop follows at the next check, just like the start.
    ASSERT_GT(until(true, 600, 50), 0) << "the counter moves again";
    EXPECT_FALSE(rig.engine->anyPeerBroken());
    rig.clock->advance(CallTiming::tick);
    EXPECT_FALSE(rig.engine->lostBeepOn());
    EXPECT_EQ(rig.sound->calls.filter(QStringLiteral("LostBeep")).last(), QStringLiteral("stopLostBeep"));
}

// The socket's own state is read at every check, also when no event told of the change.
TEST(CallEngineTests, ASocketStateSeenOnlyThroughThePortMovesThePhaseAtTheNextCheck)
{
    TalkingToOne rig;
    // A link that goes back to connecting, without being broken. The phase follows it, which gives
    // the test a state that is neither talking nor lost before the socket goes.
    rig.link->reportState(CallConnectionState::connecting);
    rig.clock->advance(2);
    ASSERT_EQ(rig.engine->phase(), CallPhase::connecting);

    // The flag alone changes and no event is pushed. One tick later the phase and the
    // acknowledgement have both followed, so a notification that went missing costs the engine at
    // most one check.
    rig.socket->connected = false;
    rig.clock->advance(CallTiming::tick);
    EXPECT_EQ(rig.engine->phase(), CallPhase::netLost);
    EXPECT_FALSE(rig.engine->serverAcked()) << "the acknowledgement went stale with the socket";
    rig.clock->advance(2);
    ASSERT_EQ(rig.engine->phase(), CallPhase::netLost);

    rig.socket->connected = true;
    rig.clock->advance(CallTiming::tick);
    EXPECT_EQ(rig.engine->phase(), CallPhase::connecting) << "talk had started: the peer record counts";
}

namespace {

// u1 in a group call with u2 (towards whom u1 is the polite side) and u0 (the other way).
struct GroupOfThree : EngineRig {
    // u2 joins before u0, so made[0] is the link on which u1 gives way and made[1] the one on
    // which it leads. The network switch test depends on that order.
    GroupOfThree() : EngineRig(QStringLiteral("u1"))
    {
        engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        roster(kGroup);
        for (const char* id : {"u2", "u0"})
            push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", id}}));
    }
    // Counts the joins sent to the group with initiator false. The very first join is one of them,
    // as this engine joins as a guest, so a test compares with an earlier count or allows for that
    // one.
    std::size_t rejoins() const
    {
        std::size_t n = 0;
        for (const auto& sent : socket->sentNamed(QStringLiteral("call:join")))
            n += sent.data[u"initiator"] == JSONValue(false) && sent.data[u"room"] == JSONValue(kGroup);
        return n;
    }
};

} // namespace

TEST(CallEngineTests, OnlyASwitchToAnotherNetworkRejoinsAfterItHeldForAMoment)
{
    struct Step {
        // What the port reports, then how long the clock runs before the next report. A last step
        // with 0 leaves the waiting to the loop below.
        NetKind kind;
        double after;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        std::size_t rejoins;
        qsizetype lines;
    };
    // A loss of the network does not count as a switch, and coming back is compared with the
    // network from before it: wifi, none, wifi gives no new join, wifi, none, mobile gives one.
    // Each change writes a line, a repeated report does not.
    const std::vector<Row> rows{
        {"the same network twice", {{NetKind::wifi, 0}, {NetKind::wifi, 0}}, 0, 1},
        {"a drop and back to the same", {{NetKind::wifi, 0}, {NetKind::none, 0}, {NetKind::wifi, 0}}, 0, 3},
        {"a drop and back on another", {{NetKind::wifi, 0}, {NetKind::none, 0}, {NetKind::mobile, 0}}, 1, 3},
        {"quick switches count once", {{NetKind::wifi, 0}, {NetKind::mobile, 0.5}, {NetKind::wifi, 0}}, 1, 3},
        {"a switch, a drop and back on it before it held",
         {{NetKind::wifi, 0}, {NetKind::mobile, 0.3}, {NetKind::none, 0.3}, {NetKind::mobile, 0}}, 1, 4},
        {"the first network of a call without one", {{NetKind::none, 0}, {NetKind::wifi, 0}}, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GroupOfThree rig;
        const std::size_t before = rig.rejoins();
        for (const Step& step : row.steps) {
            rig.net->report(step.kind);
            rig.clock->advance(step.after);
        }
        EXPECT_EQ(rig.lines->filter(QStringLiteral("сеть: ")).size(), row.lines);
        EXPECT_TRUE(rig.logged(QStringLiteral("сеть: неизвестно → ")));
        // The wait runs from the last report. In the row with quick switches half a second has
        // passed since the first one, so its wait would be over by now, and still no join may have
        // gone out.
        rig.clock->advance(CallTiming::netSwitchDebounce - 0.1);
        EXPECT_EQ(rig.rejoins(), before) << "not before the switch held";
        rig.clock->advance(0.1);
        EXPECT_EQ(rig.rejoins(), before + row.rejoins);
    }
}

TEST(CallEngineTests, ANetworkSwitchRenewsEveryLinkThatIsNotRestartingAlready)
{
    GroupOfThree rig;
    rig.net->report(NetKind::wifi);
    rig.net->report(NetKind::mobile);
    // Taken by position: the fixture added u2 first and u0 second.
    FakeCallPeer& toU2 = *rig.media->made[0];
    FakeCallPeer& toU0 = *rig.media->made[1];
    const qsizetype restartsBefore = toU0.calls.count(QStringLiteral("restartIce"));
    rig.clock->advance(CallTiming::netSwitchDebounce);
    EXPECT_TRUE(rig.logged(QStringLiteral("сеть сменилась — перезапускаем ICE и входим в комнату заново")));
    const auto signals = rig.socket->sentNamed(QStringLiteral("call:signal"));
    // Looks for a request to u2 to make the offer. u1 is polite towards u2, so it does not restart
    // that link itself; towards u0 it leads and restarts its own side.
    const bool askedU2 = std::any_of(signals.begin(), signals.end(), [](const auto& s) {
        return s.data[u"to"] == JSONValue("u2") && s.data[u"data"] == CallSignal::needOfferData(true);
    });
    EXPECT_TRUE(askedU2) << "the polite side asks for the offer";
    EXPECT_FALSE(toU2.calls.contains(QStringLiteral("restartIce")));
    EXPECT_EQ(toU0.calls.count(QStringLiteral("restartIce")), restartsBefore + 1) << "the other side restarts itself";

    // A link under repair is left alone.
    rig.engine->peers().value(QStringLiteral("u0"))->restarting = true;
    rig.net->report(NetKind::wifi);
    rig.clock->advance(CallTiming::netSwitchDebounce);
    EXPECT_EQ(toU0.calls.count(QStringLiteral("restartIce")), restartsBefore + 1);
    EXPECT_EQ(rig.rejoins(), 2u + 1u) << "the first join, then one per switch";
}

TEST(CallEngineTests, ALostLinkShowsItsCauseBeepsAndTellsThePeerUntilTheHold)
{
    VoicePair p;
    auto& a = p.a;
    // u1 talks without video and without the loudspeaker, which makes this the state in which the
    // screen may darken.
    EXPECT_TRUE(a.engine->proximityWanted()) << "a voice call at the ear";
    a.net->report(NetKind::wifi);
    EXPECT_EQ(a.engine->linkReport().net, NetKind::wifi);
    EXPECT_FALSE(a.engine->netTrouble());
    EXPECT_FALSE(a.engine->netBannerText());

    // The peer says it repairs its own link.
    a.push(QStringLiteral("call:signal"),
           JSONValue::object({{"room", kRoom}, {"from", "u2"}, {"data", CallSignal::netstateData(true)}}));
    EXPECT_TRUE(a.engine->peerRecovering());
    EXPECT_TRUE(a.engine->netTrouble());
    EXPECT_FALSE(a.engine->anyPeerBroken());
    EXPECT_TRUE(a.engine->lostBeepOn()) << "the peer's repair beeps here too";
    a.push(QStringLiteral("call:signal"),
           JSONValue::object({{"room", kRoom}, {"from", "u2"}, {"data", CallSignal::netstateData(false)}}));
    EXPECT_FALSE(a.engine->lostBeepOn());
    EXPECT_EQ(a.sound->calls.filter(QStringLiteral("LostBeep")),
              (QStringList{QStringLiteral("startLostBeep"), QStringLiteral("stopLostBeep")}));

    // This side loses its network, its server and the link.
    a.net->report(NetKind::none);
    a.socket->connected = false;
    p.link().reportState(CallConnectionState::disconnected);
    a.push(SocketEvent::disconnected, JSONValue::object({}));
    EXPECT_TRUE(a.engine->anyPeerBroken());
    p.clock->advance(CallTiming::phaseMinInterval);
    ASSERT_EQ(a.engine->phase(), CallPhase::netLost);
    EXPECT_TRUE(a.engine->netTrouble());
    EXPECT_TRUE(a.engine->lostBeepOn());
    EXPECT_TRUE(a.sound->calls.contains(QStringLiteral("startLostBeep")));
    p.server.deliver();
    EXPECT_TRUE(p.b.engine->peers().value(QStringLiteral("u1"))->remoteRecovering) << "the peer is told";
    // The cause is named only after a grace period. Until then the network could be back in a
    // moment, and a banner would flash up and vanish.
    p.clock->advance(CallTiming::noNetGrace);
    EXPECT_EQ(a.engine->netTroubleCause(), NetTroubleCause::noNetwork);
    EXPECT_EQ(a.engine->netBannerText(), QStringLiteral("Нет интернета на вашем компьютере"));

    // A held call carries no voice that could be missed, so banner, trouble and beep all go,
    // although the network, the socket and the link are as broken as before.
    a.engine->setHold(true);
    EXPECT_FALSE(a.engine->netBannerText());
    EXPECT_FALSE(a.engine->netTrouble());
    EXPECT_FALSE(a.engine->lostBeepOn());
    EXPECT_EQ(a.sound->calls.filter(QStringLiteral("LostBeep")).last(), QStringLiteral("stopLostBeep"));
}

TEST(CallEngineTests, TheScreenMayDarkenOnlyInAVoiceCallAtTheEar)
{
    VoicePair p;
    EXPECT_TRUE(p.a.engine->proximityWanted());
    p.a.engine->audioRoute().setSpeaker(true);
    EXPECT_FALSE(p.a.engine->proximityWanted());
    p.a.engine->audioRoute().setSpeaker(false);
    EXPECT_TRUE(p.a.engine->proximityWanted());
    // Leaves the ear for two reasons: the call has video now, and turning it on moves the sound to
    // the loudspeaker. Either would be enough to keep the screen lit.
    p.a.engine->enableVideo();
    p.server.deliver();
    EXPECT_FALSE(p.a.engine->proximityWanted()) << "a video call";
    p.a.engine->leave();
    EXPECT_FALSE(p.a.engine->proximityWanted());
}

namespace {

InvitedPeer person(const char* id)
{
    return InvitedPeer{QString::fromLatin1(id), QStringLiteral("Гость"), std::nullopt, std::nullopt, std::nullopt, false,
                       false};
}

// A value that is not given is left out of the entry altogether instead of being written as null,
// so the engine sees what it would see from a server that does not send the field. Setting a field
// returns a new object, so the result is assigned back.
JSONValue invitedEntry(const char* id, std::optional<qint64> remainingMs, std::optional<qint64> revision)
{
    JSONObject body{{"userId", id}, {"name", "Гость"}};
    if (remainingMs)
        body = body.setting(QStringLiteral("remainingMs"), *remainingMs);
    if (revision)
        body = body.setting(QStringLiteral("inviteRevision"), *revision);
    return JSONValue(std::move(body));
}

// u1 in a group call, talking to u2, with its invitations.
struct Inviter : EngineRig {
    // Joins as the initiator, so an empty room runs against the outgoing ring limit. Without a
    // peer the call is acknowledged but nobody has ever been in it, which the picker tests need.
    explicit Inviter(bool withPeer = true) : EngineRig(QStringLiteral("u1"))
    {
        engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, true, false, false, std::nullopt);
        roster(kGroup);
        if (!withPeer)
            return;
        push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u2"}}));
        media->made.back()->reportState(CallConnectionState::connected);
    }
    void serverLists(std::initializer_list<JSONValue> entries)
    {
        push(QStringLiteral("call:invited"),
             JSONValue::object({{"room", kGroup}, {"peers", JSONValue(JSONArray(std::vector<JSONValue>(entries)))}}));
    }
    // "ringing", "declined", "no answer" per person, in invitation order.
    QStringList states() const
    {
        // Builds one word pair for each person, and declined goes before no answer if both should
        // be set. Anything that is neither counts as ringing, so the text says nothing about
        // remaining time.
        QStringList out;
        for (const InvitedPeer& p : engine->orderedInvited())
            out << p.id + u' '
                       + (p.declined   ? QStringLiteral("declined")
                          : p.noAnswer ? QStringLiteral("no answer")
                                       : QStringLiteral("ringing"));
        return out;
    }
    // Counts messages, not people: an invitation of three persons at once adds one.
    std::size_t invitesSent() const { return socket->sentNamed(QStringLiteral("call:invite-users")).size(); }
};

} // namespace

// Any admitted event lets invitations that ran out go first, also one the room check then
// drops: the call screen hears of the unanswered person without waiting for a timer.
TEST(CallEngineTests, AnyAdmittedEventExpiresTheInvitationsFirst)
{
    Inviter rig;
    ASSERT_EQ(rig.engine->invite({person("u5")}), CallEngine::InviteResult::sent);
    int changes = 0;
    QObject::connect(rig.engine.get(), &CallEngine::changed, [&] { ++changes; });
    // Sets the time past the limit without leaving the expiry to a timer. The next event then
    // meets an invitation that has run out and is still shown as ringing.
    rig.clock->jump(CallTiming::inviteWait + 1);
    // Names another room, so its own content is dropped. The single change can come only from the
    // expiry made before the room check.
    rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", "another-room"}, {"userId", "u9"}}));
    EXPECT_EQ(changes, 1) << "the expiry published, the other room's event did nothing";
    rig.clock->jump(10);
    rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", "another-room"}, {"userId", "u9"}}));
    EXPECT_EQ(changes, 2) << "and the removal five seconds after it";
    EXPECT_TRUE(rig.states().isEmpty());
}

TEST(CallEngineTests, InvitingAsksOnceForEachPersonNotRingingAlready)
{
    Inviter rig;
    // u1 and u2 are in the call and four places are free, which makes six in all. Further down
    // four more people join and the number falls to 0.
    EXPECT_EQ(rig.engine->freeSlots(), 4);
    // Of the five entries one is left: the second u5 is a repeat, u1 is the caller itself, u2 is
    // already in the call and the last has no id.
    EXPECT_EQ(rig.engine->invite({person("u5"), person("u5"), person("u1"), person("u2"), person("")}),
              CallEngine::InviteResult::sent);
    const auto sent = rig.socket->sentNamed(QStringLiteral("call:invite-users"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data[u"room"], JSONValue(kGroup));
    EXPECT_EQ(sent[0].data[u"userIds"], JSONValue::array({JSONValue("u5")})) << "once, nobody in the call, not me";
    EXPECT_EQ(sent[0].data[u"name"], JSONValue("u1 name")) << "who invites";
    EXPECT_EQ(sent[0].data[u"video"], JSONValue(false));
    EXPECT_EQ(rig.states(), QStringList{QStringLiteral("u5 ringing")});

    // The result is sent although no message goes out. It tells the caller that the person is
    // being asked, not that something was transmitted just now.
    EXPECT_EQ(rig.engine->invite({person("u5")}), CallEngine::InviteResult::sent);
    EXPECT_EQ(rig.invitesSent(), 1u) << "still ringing";

    rig.clock->advance(CallTiming::inviteWait);
    EXPECT_EQ(rig.states(), QStringList{QStringLiteral("u5 no answer")});
    // Restarts the person's time: one second before the limit the entry still rings, at the limit
    // it reads no answer, and five seconds later it is gone.
    EXPECT_EQ(rig.engine->reinvite(person("u5")), CallEngine::InviteResult::sent);
    EXPECT_EQ(rig.invitesSent(), 2u);
    rig.clock->advance(CallTiming::inviteWait - 1);
    EXPECT_EQ(rig.states(), QStringList{QStringLiteral("u5 ringing")}) << "a new invitation rings its full time";
    rig.clock->advance(1 + 5);
    EXPECT_TRUE(rig.states().isEmpty()) << "gone five seconds after no answer";

    // One entry the engine cannot invite refuses the whole list: u6, who could have been asked,
    // gets no message either, as the unchanged count further down shows.
    EXPECT_EQ(rig.engine->invite({person("u6"), InvitedPeer{CallEngine::systemPeerId, {}, {}, {}, {}, false, false}}),
              CallEngine::InviteResult::notInCall);
    for (const char* id : {"u3", "u4", "u5", "u6"})
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", id}}));
    EXPECT_EQ(rig.engine->freeSlots(), 0);
    // No place and no call are separate answers, and the first is given while the call is active.
    // After leave the same request is refused for the other reason.
    EXPECT_EQ(rig.engine->invite({person("u7")}), CallEngine::InviteResult::noRoom);
    EXPECT_EQ(rig.invitesSent(), 2u);
    rig.engine->leave();
    EXPECT_EQ(rig.engine->invite({person("u7")}), CallEngine::InviteResult::notInCall);
}

TEST(CallEngineTests, ServerListsOnlyShortenAndNeverReviveAnEndedInvitation)
{
    Inviter rig;
    rig.serverLists({invitedEntry("u6", 30000, 1)});
    EXPECT_EQ(rig.states(), QStringList{QStringLiteral("u6 ringing")});
    // The invitation had 30 s left. The 40 s of this list are ignored, the 2 s of the next are
    // taken, so two seconds later there is no answer. A repeated list can therefore not keep
    // somebody ringing for longer.
    rig.serverLists({invitedEntry("u6", 40000, 1)}); // longer: no change
    rig.serverLists({invitedEntry("u6", 2000, 1)});  // shorter: taken
    rig.clock->advance(2);
    EXPECT_EQ(rig.states(), QStringList{QStringLiteral("u6 no answer")});

    // A decline ends a fresh invitation; its entry reads declined for five seconds.
    rig.serverLists({invitedEntry("u8", std::nullopt, 4)});
    // Revision 3 is older than the 4 the list gave, so this decline is for an invitation that has
    // since been replaced. The one with 4 is for the current one and ends it.
    rig.push(QStringLiteral("call:declined"), JSONValue::object({{"room", kGroup}, {"userId", "u8"}, {"inviteRevision", 3}}));
    EXPECT_TRUE(rig.states().contains(QStringLiteral("u8 ringing"))) << "a decline of an older invitation";
    rig.push(QStringLiteral("call:declined"), JSONValue::object({{"room", kGroup}, {"userId", "u8"}, {"inviteRevision", 4}}));
    EXPECT_TRUE(rig.states().contains(QStringLiteral("u8 declined")));
    // Five seconds clear the list completely: the decline of u8 and the unanswered entry of u6
    // both go after that time.
    rig.clock->advance(5);
    EXPECT_TRUE(rig.states().isEmpty());

    // The same revision does not bring it back; a newer one is a new invitation.
    rig.serverLists({invitedEntry("u8", std::nullopt, 4)});
    EXPECT_TRUE(rig.states().isEmpty());
    // The engine remembers the ended revision after the entry has disappeared. A late list with 4
    // is thus recognised as old, while 5 starts a new invitation.
    rig.serverLists({invitedEntry("u8", std::nullopt, 5)});
    EXPECT_EQ(rig.states(), QStringList{QStringLiteral("u8 ringing")});

    // An invitation of our own adopts the server's first revision without restarting, and
    // a stale listing of the person's earlier invitation is skipped.
    rig.push(QStringLiteral("call:declined"), JSONValue::object({{"room", kGroup}, {"userId", "u8"}, {"inviteRevision", 5}}));
    rig.clock->advance(5);
    rig.engine->invite({person("u8")});
    // The engine's own invitation has no revision yet. This list repeats number 5, which was
    // declined, so its one second is not applied; taking it would have ended the new invitation
    // after a second.
    rig.serverLists({invitedEntry("u8", 1000, 5)});
    rig.clock->advance(1);
    EXPECT_EQ(rig.states(), QStringList{QStringLiteral("u8 ringing")}) << "the old revision's time is not ours";
    // The first revision above the ended one becomes that of the running invitation. Its 10 s
    // shorten the time that was left, and after them the entry reads no answer.
    rig.serverLists({invitedEntry("u8", 10000, 6)});
    rig.clock->advance(10);
    EXPECT_EQ(rig.states(), QStringList{QStringLiteral("u8 no answer")});

    // Someone who joins is no longer invited, and one who leaves neither.
    rig.engine->invite({person("u9")});
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", "u9"}}));
    EXPECT_FALSE(rig.states().join(u',').contains(QStringLiteral("u9")));
    // u10 is known from the server's list and was never a peer here. Its departure still removes
    // the invitation, so the handling does not depend on there being a connection.
    rig.serverLists({invitedEntry("u10", std::nullopt, 1)});
    rig.push(QStringLiteral("call:peer-left"), JSONValue::object({{"room", kGroup}, {"userId", "u10"}}));
    EXPECT_FALSE(rig.states().join(u',').contains(QStringLiteral("u10")));
}

TEST(CallEngineTests, ThePickerHoldsTheRingAndAnEmptyCallEndsWhenNobodyWasPicked)
{
    Inviter rig(false);
    // The server asks this side to choose people. The wish stays set until the screen says that it
    // has shown the picker, so it is not lost when no screen is there to see it at once.
    rig.roster(kGroup, {{"pick", true}});
    EXPECT_TRUE(rig.engine->invites().pickPeers());
    rig.engine->pickPeersShown();
    EXPECT_FALSE(rig.engine->invites().pickPeers());

    rig.engine->beginPicking();
    // One second beyond the limit for outgoing calls, counted from the opening of the picker. Once
    // it closes, the full time runs again from there.
    rig.clock->advance(CallTiming::ringTimeoutOutgoing + 1);
    EXPECT_TRUE(rig.engine->active()) << "no ring time-out while the picker is open";
    rig.engine->endPicking(true);
    EXPECT_TRUE(rig.engine->active());
    rig.clock->advance(CallTiming::ringTimeoutOutgoing);
    EXPECT_FALSE(rig.engine->active()) << "the ring time runs again";

    Inviter other(false);
    other.engine->beginPicking();
    // Nobody was picked and nobody is in the call, so there is no one left to wait for and the
    // call ends at once. With somebody picked the same close lets it go on.
    other.engine->endPicking(false);
    EXPECT_FALSE(other.engine->active());

    Inviter failing;
    // The server's refusal appears in two places, with the invitations and as the call's last
    // error. Clearing the first is checked; the call itself is not affected by the refusal.
    failing.push(QStringLiteral("call:invite-failed"), JSONValue::object({{"room", kGroup}, {"reason", "Нельзя"}}));
    EXPECT_EQ(failing.engine->invites().error(), QStringLiteral("Нельзя"));
    EXPECT_EQ(failing.engine->lastError(), QStringLiteral("Нельзя"));
    failing.engine->clearInviteError();
    EXPECT_FALSE(failing.engine->invites().error());
}

namespace {

// Cumulative audio counters of one second: the energy grows by rms² per second of samples.
QList<CallStatsReport> levels(int second, double inRms, double srcRms)
{
    auto audio = [](const char* id, const char* type, double energy, int samples) {
        return CallStatsReport{QString::fromLatin1(id), QString::fromLatin1(type),
                               {{QStringLiteral("kind"), JSONValue("audio")},
                                {QStringLiteral("totalAudioEnergy"), JSONValue(energy)},
                                {QStringLiteral("totalSamplesDuration"), JSONValue(double(samples))}}};
    };
    return {audio("in", "inbound-rtp", inRms * inRms * second, second),
            audio("src", "media-source", srcRms * srcRms * second, second)};
}

} // namespace

TEST(CallEngineTests, SpeakingIsDecidedOnceASecondAndSilencedPeersNeverSpeak)
{
    VoicePair p;
    FakeCallPeer& link = p.link();
    const auto peer = p.a.engine->peers().value(QStringLiteral("u2"));
    // The speaking check reads its own answers; the link monitor takes the rest.
    link.statsGate.reset();
    // A loud peer and a louder user in each of twenty readings. What the checks below expect to be
    // silent is therefore silent because of a mute, not because the figures ran out.
    for (int s = 1; s <= 20; ++s)
        link.statsAnswers.push_back(levels(s, 0.2, 0.3));
    p.clock->advance(4);
    EXPECT_TRUE(peer->speaking);
    EXPECT_TRUE(p.a.engine->levels().localSpeaking());
    EXPECT_GT(p.a.engine->levels().localLevel(), 0);

    // The user's own level goes to zero in the same step, before any reading. The figures go on
    // reporting a voice at the microphone, and two seconds later they still must not bring it
    // back.
    p.a.engine->toggleMute();
    EXPECT_FALSE(p.a.engine->levels().localSpeaking()) << "at once";
    EXPECT_EQ(p.a.engine->levels().localLevel(), 0);
    p.clock->advance(2);
    EXPECT_FALSE(p.a.engine->levels().localSpeaking()) << "a muted user never speaks";

    // The peer mutes itself: not speaking, its meter at zero, whatever its figures say.
    p.a.push(QStringLiteral("call:signal"),
             JSONValue::object({{"room", kRoom}, {"from", "u2"}, {"data", CallSignal::mediaData(true, false, false)}}));
    p.clock->advance(1);
    EXPECT_FALSE(peer->speaking);
    EXPECT_EQ(peer->meter.value(), 0);
}

TEST(CallEngineTests, ALongStatisticsReadDefersTheDecisionInsteadOfPollingTwice)
{
    VoicePair p;
    FakeCallPeer& link = p.link();
    const int before = link.statsCalls;
    // From here on an answer to a statistics request does not arrive until the gate is opened, as
    // on a link whose connection is slow to report.
    link.statsGate = SharedTask();
    p.clock->advance(3); // one poll starts and hangs; the monitor waits behind the same gate
    const int during = link.statsCalls;
    EXPECT_LE(during - before, 2) << "one speaking poll, whatever the ticks";
    // The copy is taken before the gate is removed, since it is the only handle left to open it.
    // Requests made after the removal are answered at once.
    const SharedTask gate = *link.statsGate;
    link.statsGate.reset();
    gate.finish();
    // Counted after the release, so requests that the release itself triggers are already
    // included. What comes on top of it at the next level tick is the decision that fell due
    // during the wait.
    const int released = link.statsCalls;
    p.clock->advance(CallTiming::levelTick);
    EXPECT_GT(link.statsCalls, released) << "the owed decision runs at the next tick";
}

// Answers there at once are taken in place; from a link that keeps its answer the poll waits,
// asking the links after it only then, and holding no engine while it waits.
TEST(CallEngineTests, ALevelPollWaitsInOrderAndLetsTheEngineGo)
{
    // Held by pointer, in a test that later gives up the engine while a poll still waits. The
    // fakes have to live on for that, so the engine is released by itself and the rig stays.
    auto rig = std::make_unique<EngineRig>(QStringLiteral("u1"));
    rig->engine->join(kGroup, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    rig->roster(kGroup);
    for (const char* id : {"u2", "u3", "u4"}) {
        rig->push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kGroup}, {"userId", id}}));
        rig->push(QStringLiteral("call:signal"),
                  JSONValue::object({{"room", kGroup}, {"from", id}, {"data", CallSignal::answerData(QStringLiteral("v=0\r\n"))}}));
    }
    ASSERT_EQ(rig->media->made.size(), 3u);
    for (const auto& pc : rig->media->made) {
        for (int s = 1; s <= 10; ++s)
            pc->statsAnswers.push_back(levels(s, 0.2, 0.3));
        pc->reportState(CallConnectionState::connected);
    }
    FakeCallPeer& first = *rig->media->made[0];
    FakeCallPeer& held = *rig->media->made[1];
    FakeCallPeer& last = *rig->media->made[2];
    rig->clock->advance(2);
    ASSERT_TRUE(rig->engine->peers().value(QStringLiteral("u4"))->speaking);

    // The middle one of three links keeps its answer. The one before it shows that the poll began,
    // the one after it shows where the poll stopped.
    held.statsGate = SharedTask();
    const SharedTask gate = *held.statsGate;
    const int firstAsked = first.statsCalls;
    const int lastAsked = last.statsCalls;
    rig->clock->advance(1);
    EXPECT_EQ(first.statsCalls, firstAsked + 1);
    EXPECT_EQ(last.statsCalls, lastAsked) << "asked only once the link before it answered";
    held.statsGate.reset();
    gate.finish();
    // The last link is asked as soon as the gate opens, without an advance of the clock: the same
    // poll goes on from where it waited.
    EXPECT_EQ(last.statsCalls, lastAsked + 1);
    EXPECT_EQ(rig->engine->inFlight(), 0);

    held.statsGate = SharedTask();
    const SharedTask second = *held.statsGate;
    rig->clock->advance(1);
    // Watches whether the waiting poll owns the engine. After leave and the release of the rig's
    // pointer nothing else should, and the weak pointer has to be empty while the gate is still
    // closed.
    const std::weak_ptr<CallEngine> engine = rig->engine;
    rig->engine->leave();
    rig->engine.reset();
    EXPECT_TRUE(engine.expired()) << "a waiting poll does not hold the engine";
    held.statsGate.reset();
    second.finish();
    // One more than at the start, which is the request of the first round. Opening the gate after
    // the engine has gone must neither ask the next link nor touch the destroyed engine.
    EXPECT_EQ(last.statsCalls, lastAsked + 1) << "nothing asked for an engine that is gone";
}

TEST(CallEngineTests, TheWaitingCallIsDeclinedByHandOrAnsweredOnlyThroughTheHook)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    // Without a waiting call there is no room to decline, so nothing may go out. The running call
    // in particular must not be taken for it.
    rig.engine->declineWaiting();
    EXPECT_TRUE(sentBodies(rig, QStringLiteral("call:decline")).empty()) << "nothing waits";

    rig.engine->setWaitingCall(WaitingCall::make(QStringLiteral("dm-3"), QStringLiteral("c3"), QStringLiteral("Оля"), false));
    // No hook is set yet, so there is nobody who could switch calls. The engine leaves a text and
    // keeps both the running call and the waiting one.
    rig.engine->acceptWaiting();
    EXPECT_EQ(rig.engine->lastError(),
              QStringLiteral("Ответ на второй звонок пока недоступен. Текущий разговор продолжается."));
    int answers = 0;
    rig.engine->onWaitingAnswer = [&] {
        ++answers;
        return SharedTask::finished();
    };
    rig.engine->acceptWaiting();
    EXPECT_EQ(answers, 1);

    // The hook that answered did not take the waiting call away, so there is still one to decline.
    // The decline names the waiting call's own room and id, not those of the call that goes on.
    rig.engine->declineWaiting();
    EXPECT_FALSE(rig.engine->waitingCall());
    const auto declines = sentBodies(rig, QStringLiteral("call:decline"));
    ASSERT_EQ(declines.size(), 1u);
    EXPECT_EQ(declines[0], CallOutgoing::decline(QStringLiteral("dm-3"), true, QStringLiteral("c3")));
    EXPECT_TRUE(rig.logged(QStringLiteral("ожидающий вызов отклонён")));
}

TEST(CallEngineTests, TheConnectionsIceStatesGoToTheLogOnlyWhileItIsThere)
{
    EngineRig rig(QStringLiteral("u1"));
    joinOutgoing(rig);
    rig.roster(kRoom);
    rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", kRoom}, {"userId", "u2"}}));
    ASSERT_EQ(rig.media->made.size(), 1u);
    std::shared_ptr<FakeCallPeer> pc = rig.media->made[0];
    // Both callbacks must have been set when the connection was made; calling an empty
    // std::function would throw. The log lines carry the peer's id in brackets, so the states of
    // several links can be told apart.
    ASSERT_TRUE(pc->onIceConnectionState && pc->onIceGatheringState);
    pc->onIceConnectionState(QStringLiteral("RTCIceConnectionStateChecking"));
    pc->onIceGatheringState(QStringLiteral("RTCIceGatheringStateComplete"));
    EXPECT_TRUE(rig.lines->contains(QStringLiteral("ICE[u2] RTCIceConnectionStateChecking")));
    EXPECT_TRUE(rig.lines->contains(QStringLiteral("сбор кандидатов[u2] RTCIceGatheringStateComplete")));
}

// A video call whose camera did not start sends no picture, and the peer is told so.
TEST(CallEngineTests, AVideoCallWithoutACameraTrackTellsThePeerItsCameraIsOff)
{
    Pair pair;
    auto& [server, clock, a, b] = pair;
    // Set before the join, because the stream is made with it. The engine still asks for a video
    // call, so its wish and what it can really send are different things here.
    a.media->cameraWorks = false;
    a.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, true, false, false, std::nullopt);
    server.deliver();
    b.engine->join(kGroup, true, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    server.deliver();
    ASSERT_FALSE(a.media->streams.empty());
    ASSERT_FALSE(a.media->streams[0]->hasVideo());
    ASSERT_TRUE(b.engine->peers().value(QStringLiteral("u1")));
    // u1 never touched its camera button. The peer learns the state from what the stream carries,
    // and shows a camera that is off instead of waiting for a picture.
    EXPECT_TRUE(b.engine->peers().value(QStringLiteral("u1"))->remoteCameraOff);
}

// A peer's word on its own link or hold moves the beep at once, not at the next check.
TEST(CallEngineTests, APeersRecoveringOrHoldSignalMovesTheLostBeepAtOnce)
{
    struct Step {
        const char* name;
        JSONValue data;
        bool beep;
    };
    TalkingToOne rig;
    rig.clock->advance(3);
    ASSERT_EQ(rig.engine->phase(), CallPhase::talking);
    ASSERT_FALSE(rig.engine->lostBeepOn());
    // The steps build on one another. u2's repair goes on through its hold, so the beep stops with
    // the hold and starts again when the hold ends, until the link is reported as back.
    const Step steps[] = {
        {"the peer repairs its link", CallSignal::netstateData(true), true},
        {"the peer holds the call", CallSignal::holdData(true), false},
        {"the peer takes the call back", CallSignal::holdData(false), true},
        {"the peer's link is back", CallSignal::netstateData(false), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        rig.push(QStringLiteral("call:signal"),
                 JSONValue::object({{"room", kGroup}, {"from", "u2"}, {"data", step.data}}));
        // The clock stands still between the steps, so each expected value has to come from the
        // signal that was just taken.
        EXPECT_EQ(rig.engine->lostBeepOn(), step.beep);
    }
    // Two starts and two stops, one sound call for each step. A step that repeated a call already
    // in force would make the list longer.
    EXPECT_EQ(rig.sound->calls.filter(QStringLiteral("LostBeep")),
              (QStringList{QStringLiteral("startLostBeep"), QStringLiteral("stopLostBeep"),
                           QStringLiteral("startLostBeep"), QStringLiteral("stopLostBeep")}));
}
