/*
 * Drives a call coordinator through its public calls while fake ports and a fake server stand in
 * for the platform and the other users. Most scenes start with u1 talking to u2 and a call from u3
 * waiting, then answer, switch, merge, decline or expire it; a second set-up takes the side of the
 * waiting caller. Events posted to the fake server arrive at deliver(), and time passes only when
 * the shared clock is advanced, so each test alternates the two. The checks compare engines by
 * identity and read what was sent to the server and asked of the platform.
 */
#include "CallEngine/CallCoordinator.h"

#include "CallEngine/CallCoordinatorRig.h"
#include "CallPorts/CallTiming.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

// Even without a call there is a current engine, so callers need no null check for it. An engine
// is held only while two calls run.
TEST(CallCoordinatorTests, ANewCoordinatorHasAnIdleCurrentEngine)
{
    CoordinatorRig rig(QStringLiteral("u1"));
    EXPECT_FALSE(rig.current().active());
    EXPECT_FALSE(rig.coordinator->heldEngine());
    EXPECT_EQ(rig.coordinator->mergeProtocolVersion(), 0);
    EXPECT_TRUE(rig.coordinator->owns(rig.coordinator->current()));
    EXPECT_EQ(rig.coordinator->platform().foreground, rig.coordinator->boxOf(rig.coordinator->current()));

    struct Row {
        const char* name;
        JSONValue data;
        int version;
    };
    // Only the integer 1 counts; true and 2 are read as no protocol. The rows share one
    // coordinator, so "absent" coming right after 1 also shows that a later announcement takes the
    // protocol away again.
    const std::vector<Row> rows{
        {"the integer 1", JSONValue::object({{"callMerge", 1}}), 1},
        {"absent", JSONValue::object({}), 0},
        {"true", JSONValue::object({{"callMerge", true}}), 0},
        {"2", JSONValue::object({{"callMerge", 2}}), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rig.push(QStringLiteral("ready"), row.data);
        EXPECT_EQ(rig.coordinator->mergeProtocolVersion(), row.version);
    }
    // Set directly, the version is told to the call screen as the announced one is.
    int announced = 0;
    // Connected after the table, so the one count comes from the direct setter.
    QObject::connect(rig.coordinator.get(), &CallCoordinator::changed, [&announced] { ++announced; });
    rig.coordinator->setMergeProtocolVersion(1);
    EXPECT_EQ(rig.coordinator->mergeProtocolVersion(), 1);
    EXPECT_EQ(announced, 1);
}

TEST(CallCoordinatorTests, AWaitingCallIsHeldSwitchedAndEnded)
{
    Office o;
    ASSERT_EQ(o.me.current().phase(), CallPhase::talking);
    // The copy keeps the engine alive after the coordinator lets go of it, so the checks at the
    // end still compare with a real object.
    const auto first = o.me.coordinator->current();

    o.threeCalls();
    ASSERT_TRUE(o.me.coordinator->invitation());
    EXPECT_EQ(o.me.coordinator->invitation()->call.roomId, QStringLiteral("dm-3"));
    // The waiting call is kept in two places, as the coordinator's invitation and as the strip on
    // the running engine. Later tests check that the two go together.
    EXPECT_TRUE(first->waitingCall());

    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    // A phase stays shown for a minimum time, so the new call can report talking only after this
    // step.
    o.clock->advance(CallTiming::phaseMinInterval);
    const auto second = o.me.coordinator->current();
    ASSERT_NE(second, first);
    EXPECT_EQ(o.me.coordinator->heldEngine(), first);
    EXPECT_FALSE(o.me.coordinator->waitingTransition());
    EXPECT_TRUE(first->onHold());
    EXPECT_FALSE(first->transmissionAllowed());
    EXPECT_EQ(second->roomId(), QStringLiteral("dm-3"));
    EXPECT_EQ(second->phase(), CallPhase::talking);
    // Read from the other side: the hold has travelled through the server to u2, who now sees u1
    // as holding.
    EXPECT_TRUE(o.two.engine->peers().value(QStringLiteral("u1"))->remoteHold) << "the held side is told";
    EXPECT_TRUE(o.me.voip->calls.contains(QStringLiteral("hold 1 dm-2")));
    EXPECT_FALSE(o.me.coordinator->invitation()) << "an answered call is no longer waiting";

    // Switch back and forth.
    o.me.coordinator->switchHeldCall();
    o.server.deliver();
    EXPECT_EQ(o.me.coordinator->current(), first);
    // Switching swaps the two roles and creates no engine, so the same two objects change places.
    EXPECT_EQ(o.me.coordinator->heldEngine(), second);
    EXPECT_TRUE(first->transmissionAllowed());
    EXPECT_FALSE(first->onHold());
    EXPECT_TRUE(second->onHold());
    EXPECT_EQ(o.me.coordinator->platform().foreground, o.me.coordinator->boxOf(first)) << "its tones play";

    // Answering a third call while two run is refused.
    o.me.coordinator->answer(QStringLiteral("dm-4"), false, QStringLiteral("u4"),
                             WaitingCall::make(QStringLiteral("dm-4"), QStringLiteral("c4"), QStringLiteral("u4"), false),
                             false);
    // The refusal only leaves a text. Both calls stay as they were, which the hang-up below relies
    // on to find the second one held.
    EXPECT_EQ(o.me.coordinator->waitingError(), CallCoordinator::twoCallsText);

    // The current call ends: the held one comes back by itself.
    o.me.coordinator->leave();
    o.server.deliver();
    EXPECT_EQ(o.me.coordinator->current(), second);
    EXPECT_FALSE(o.me.coordinator->heldEngine());
    EXPECT_TRUE(second->active());
    EXPECT_FALSE(second->onHold());
    EXPECT_FALSE(o.me.coordinator->owns(first)) << "the ended engine is forgotten";
    // The ended engine's entry is gone from the platform's side too; only the remaining call has
    // one.
    EXPECT_EQ(o.me.coordinator->platform().ports.size(), 1);
}

TEST(CallCoordinatorTests, AnAnswerThatIsNeverAdmittedRollsBack)
{
    Office o;
    const auto first = o.me.coordinator->current();
    o.threeCalls();
    // Silenced only after the waiting call has come in, since that offer travels through the same
    // server. From here on no admission can reach u1.
    o.server.silence(QStringLiteral("u1"), true); // the answered room never admits u1
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    // Waiting for admission has a limit. When it passes, the new call is dropped and the first one
    // is taken off hold.
    o.clock->advance(CallCoordinator::admissionLimit);
    o.server.silence(QStringLiteral("u1"), false);
    EXPECT_EQ(o.me.coordinator->current(), first);
    EXPECT_FALSE(o.me.coordinator->heldEngine());
    EXPECT_TRUE(first->transmissionAllowed());
    EXPECT_FALSE(first->onHold());
    // The new call's own words on why it failed; the coordinator's only when it has none.
    ASSERT_TRUE(o.me.coordinator->waitingError());
    // Only the beginning is compared, as the new call writes this text itself and may add details
    // after it.
    EXPECT_TRUE(o.me.coordinator->waitingError()->startsWith(QStringLiteral("Не удалось подключиться к звонку")))
        << o.me.coordinator->waitingError()->toStdString();
    // This run never shows the coordinator's own text, so it is checked directly.
    EXPECT_EQ(CallCoordinator::answerFailedText, QStringLiteral("Не удалось ответить. Первый разговор сохранён."));
    EXPECT_FALSE(o.me.coordinator->waitingTransition());
}

// The platform's claim on the answer of a waiting call ends with the answer, admitted or
// rolled back. An admitted call waits no more; one never admitted still waits beside the
// first call, which is current again.
TEST(CallCoordinatorTests, AWaitingCallAnsweredThroughTheParkGivesItsClaimBack)
{
    for (const bool admitted : {true, false}) {
        SCOPED_TRACE(admitted ? "admitted" : "never admitted");
        Office o;
        const auto first = o.me.coordinator->current();
        o.threeCalls();
        // Has an effect only in the run that must fail. It comes after the offer, which has to get
        // through in both runs.
        o.server.silence(QStringLiteral("u1"), !admitted);
        o.me.coordinator->acceptWaiting();
        o.server.deliver();
        // The successful run needs only the time for the phase to show; the failing one has to use
        // up the whole admission limit.
        o.clock->advance(admitted ? CallTiming::phaseMinInterval : CallCoordinator::admissionLimit);
        o.server.silence(QStringLiteral("u1"), false);
        EXPECT_FALSE(o.me.coordinator->waitingTransition());
        EXPECT_EQ(o.me.coordinator->invitation().has_value(), !admitted);
        EXPECT_EQ(first->waitingCall().has_value(), !admitted) << "nothing of the waiting call is lost";
        if (!admitted) {
            EXPECT_EQ(o.me.coordinator->current(), first);
            // The error carries the key of the waiting call, so it can be taken down together with
            // that call.
            EXPECT_EQ(o.me.coordinator->waitingErrorKey(), o.me.coordinator->invitation()->key())
                << "the error goes with the call it is about";
        }
        const QStringList& calls = o.me.voip->calls;
        // Asserted to be exactly one, so that the position compared below is that of the only
        // claim.
        ASSERT_EQ(calls.count(QStringLiteral("claim dm-3")), 1);
        EXPECT_EQ(calls.count(QStringLiteral("release dm-3")), 1) << "the claim is given back once";
        EXPECT_LT(calls.indexOf(QStringLiteral("claim dm-3")), calls.indexOf(QStringLiteral("release dm-3")));
    }
}

// The application's hold preparation gets the parked call before the other one goes on,
// for an answer and for a switch alike; the switch waits for it.
TEST(CallCoordinatorTests, TheHoldPreparationRunsWithTheParkedCallBeforeTheOtherGoesOn)
{
    Office o;
    const auto first = o.me.coordinator->current();
    // Holds the engines in the order they were handed over, so one list shows both which call was
    // parked and how often the hook ran.
    std::vector<std::shared_ptr<CallEngine>> prepared;
    std::optional<SharedTask> gate;
    // The hook runs between two steps: the engine has already stopped sending, but the coordinator
    // has not yet made the other one current. Both are checked inside the hook, since neither can
    // be seen afterwards.
    o.me.coordinator->prepareForHold = [&](std::shared_ptr<CallEngine> engine) {
        EXPECT_FALSE(engine->transmissionAllowed()) << "parked first";
        EXPECT_EQ(o.me.coordinator->current(), engine) << "still the current call";
        prepared.push_back(engine);
        // With no gate the preparation is over at once and the answer goes straight through. The
        // switch below sets a gate and has to wait for it.
        return gate ? *gate : SharedTask::finished();
    };
    o.threeCalls();
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    o.clock->advance(CallTiming::phaseMinInterval);
    ASSERT_EQ(prepared, std::vector<std::shared_ptr<CallEngine>>{first});
    const auto second = o.me.coordinator->current();
    ASSERT_NE(second, first);

    // A task that nobody has finished yet, so the next preparation stays open.
    gate = SharedTask();
    o.me.coordinator->switchHeldCall();
    o.server.deliver();
    ASSERT_EQ(prepared.size(), 2u);
    EXPECT_EQ(prepared[1], second);
    // The hook has been called with the second engine, and that engine is still current: being
    // parked does not yet mean being replaced.
    EXPECT_EQ(o.me.coordinator->current(), second) << "the switch waits for the preparation";
    gate->finish();
    o.server.deliver();
    EXPECT_EQ(o.me.coordinator->current(), first);
    EXPECT_EQ(o.me.coordinator->heldEngine(), second);
}

TEST(CallCoordinatorTests, TheWaitingInvitationExpiresOnceAndIsNotOfferedAgain)
{
    Office o;
    o.threeCalls();
    ASSERT_TRUE(o.me.coordinator->invitation());
    // The ringing time is over for the invitation, so it leaves the coordinator and the running
    // engine together, and the platform is told by room and call id.
    o.clock->advance(CallWaitingInvitation::ringSeconds);
    EXPECT_FALSE(o.me.coordinator->invitation());
    EXPECT_FALSE(o.me.current().waitingCall());
    EXPECT_TRUE(o.me.voip->calls.contains(QStringLiteral("cancelWaitingCall dm-3 c3")));
    // A late re-announcement of the same call is not offered again.
    o.server.post(QStringLiteral("u1"), QStringLiteral("call:ongoing"),
                  ongoing(QStringLiteral("dm-3"), QStringLiteral("u3"), QStringLiteral("c3")));
    o.server.deliver();
    EXPECT_FALSE(o.me.coordinator->invitation());

    // A declined one sends the decline with its call id.
    o.server.post(QStringLiteral("u1"), QStringLiteral("call:ongoing"),
                  ongoing(QStringLiteral("dm-5"), QStringLiteral("u5"), QStringLiteral("c5")));
    o.server.deliver();
    ASSERT_TRUE(o.me.coordinator->invitation());
    o.me.coordinator->declineWaiting();
    // Exactly one decline in the whole test: the call that expired earlier sent none.
    const auto declines = o.me.socket->sentNamed(QStringLiteral("call:decline"));
    ASSERT_EQ(declines.size(), 1u);
    EXPECT_EQ(declines[0].data[u"callId"], JSONValue("c5"));
    EXPECT_FALSE(o.me.coordinator->invitation());
}

TEST(CallCoordinatorTests, AHangUpDuringLeaveAllDoesNotLeaveItClosing)
{
    Office o;
    // Keeps the audio teardown open, so that leaveAll() is still under way when the hang-ups below
    // arrive.
    o.me.audio->deactivateGate = SharedTask();
    const SharedTask all = o.me.coordinator->leaveAll();
    EXPECT_TRUE(o.me.coordinator->closing());
    // The screen's hang-up while the teardown still runs.
    o.me.coordinator->leave();
    o.me.coordinator->end(QStringLiteral("dm-2"));
    // Ends the teardown that leaveAll() waits for. The closing state has to end with it, although
    // two other hang-ups came in between.
    o.me.audio->deactivateGate->finish();
    EXPECT_TRUE(all.isDone());
    EXPECT_FALSE(o.me.coordinator->closing());

    // So a waiting call that comes now is promoted to an incoming call again.
    o.server.post(QStringLiteral("u1"), QStringLiteral("call:ongoing"),
                  ongoing(QStringLiteral("dm-3"), QStringLiteral("u3"), QStringLiteral("c3")));
    o.server.deliver();
    EXPECT_TRUE(o.me.coordinator->incomingCall());
}

// The session changes while one call is current and another is held. Both have to end on this side
// alone, since any message sent now would go out under the new session.
TEST(CallCoordinatorTests, AnAccountSwitchLeavesEveryCall)
{
    Office o;
    o.threeCalls();
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    ASSERT_TRUE(o.me.coordinator->heldEngine());
    const auto current = o.me.coordinator->current();
    // The user id stays u1, so it is the revision that tells the new session from the old one.
    o.me.session->authenticationRevision = 2;
    o.me.app->user = CallIdentity{QStringLiteral("u1"), QStringLiteral("u1 name")};
    // Emptied so that the two last checks see only what is sent after the switch.
    o.me.socket->sent.clear();
    current->toggleMute(); // any change shows the engine that its session is gone
    // A single engine noticing the change is enough: the coordinator ends the held call as well.
    EXPECT_FALSE(o.me.coordinator->current()->active());
    EXPECT_FALSE(o.me.coordinator->heldEngine());
    EXPECT_FALSE(o.me.coordinator->closing());
    EXPECT_TRUE(o.me.socket->sentNamed(QStringLiteral("call:leave")).empty()) << "nothing under the new session";
    EXPECT_TRUE(o.me.socket->sentNamed(QStringLiteral("call:signal")).empty());
}

namespace {

// u1 talks to u2 with u3 waiting, on a server that speaks the merge protocol.
struct MergeOffice : Office {
    // The protocol is announced first, but nothing arrives until threeCalls() delivers, which
    // brings both events in that order.
    MergeOffice()
    {
        server.post(QStringLiteral("u1"), QStringLiteral("ready"), JSONValue::object({{"callMerge", 1}}));
        threeCalls();
    }
    // Built from the request now under way, so its keys match. It must be called while a merge
    // runs, since without one there is no request to read. The extra members are set last.
    JSONValue result(const QString& status, std::initializer_list<JSONObject::Member> extra = {}) const
    {
        JSONObject body = me.coordinator->mergeRequest()->data().object()->setting(QStringLiteral("status"), status);
        for (const JSONObject::Member& member : extra)
            body = body.setting(member.first, member.second);
        return JSONValue(std::move(body));
    }
    void answer(JSONValue data)
    {
        server.post(QStringLiteral("u1"), QStringLiteral("call:merge-result"), std::move(data));
        server.deliver();
    }
};

} // namespace

TEST(CallCoordinatorTests, AMergeIsRequestedAndEndsOnTheServersVerdict)
{
    MergeOffice o;
    const SharedTask merge = o.me.coordinator->mergeWaiting();
    ASSERT_EQ(o.me.coordinator->waitingTransition(), CallCoordinator::WaitingTransition::merging);
    const auto requests = o.me.socket->sentNamed(QStringLiteral("call:merge-request"));
    ASSERT_EQ(requests.size(), 1u);
    // A copy, because the coordinator drops its request when the merge ends.
    const CallMergeRequest request = *o.me.coordinator->mergeRequest();
    EXPECT_EQ(requests[0].data, request.data());
    EXPECT_EQ(request.sourceRoom, QStringLiteral("dm-3"));
    // The two call ids come from different places: the waiting call's from its announcement, and
    // the running call's, "dm-2-call", from the server that admitted it.
    EXPECT_EQ(request.sourceCallId, QStringLiteral("c3"));
    EXPECT_EQ(request.targetRoom, QStringLiteral("dm-2"));
    EXPECT_EQ(request.targetCallId, QStringLiteral("dm-2-call"));
    EXPECT_EQ(request.callerId, QStringLiteral("u3"));

    // Progress, and a verdict for another request, change nothing.
    o.answer(o.result(QStringLiteral("pending")));
    o.answer(o.result(QStringLiteral("offered")));
    // Says committed, but for another request id. If only the status were read, the merge would
    // end here.
    o.answer(JSONValue(o.result(QStringLiteral("committed"))
                           .object()
                           ->setting(QStringLiteral("requestId"), QStringLiteral("another"))));
    // The merge still runs after three events, two of them about progress and one about someone
    // else's request.
    EXPECT_FALSE(merge.isDone());

    o.answer(o.result(QStringLiteral("committed")));
    EXPECT_TRUE(merge.isDone());
    EXPECT_FALSE(o.me.coordinator->waitingTransition());
    EXPECT_FALSE(o.me.coordinator->waitingError());
    // A committed merge uses up the waiting call: the invitation, the strip on the engine and the
    // platform's entry all go, while the running call keeps its engine.
    EXPECT_FALSE(o.me.coordinator->invitation());
    EXPECT_FALSE(o.me.current().waitingCall());
    EXPECT_TRUE(o.me.voip->calls.contains(QStringLiteral("cancelWaitingCall dm-3 c3")));
    EXPECT_TRUE(o.me.current().active()) << "the running call goes on";
}

TEST(CallCoordinatorTests, AFailedMergeShowsWhyAndKeepsBothCalls)
{
    struct Row {
        const char* name;
        std::function<void(MergeOffice&)> fail;
        QString text;
    };
    // The text is chosen in steps: a known reason has its own text, an unknown one shows the
    // server's message, and an empty message falls back to a general text. "odd" with "Сбой"
    // therefore shows "Сбой". Without any verdict it is the text for an unconfirmed merge.
    const std::vector<Row> rows{
        {"timeout reason", [](MergeOffice& o) { o.answer(o.result(QStringLiteral("failed"), {{"reason", "timeout"}})); },
         QStringLiteral("Объединение не подтверждено вовремя. Прежний разговор продолжается.")},
        {"unlisted reason with a message",
         [](MergeOffice& o) { o.answer(o.result(QStringLiteral("failed"), {{"reason", "odd"}, {"message", "Сбой"}})); },
         QStringLiteral("Сбой")},
        {"unlisted reason, empty message",
         [](MergeOffice& o) { o.answer(o.result(QStringLiteral("failed"), {{"reason", "odd"}, {"message", ""}})); },
         QStringLiteral("Не удалось подтвердить объединение. Прежний разговор продолжается.")},
        {"no verdict in time", [](MergeOffice& o) { o.clock->advance(CallCoordinator::mergeLimit); },
         CallCoordinator::mergeUnconfirmedText},
        {"lost connection",
         [](MergeOffice& o) {
             // A lost connection ends the merge at once, without waiting for the time limit to
             // pass.
             o.server.post(QStringLiteral("u1"), SocketEvent::disconnected, JSONValue::object({}));
             o.server.deliver();
         },
         CallCoordinator::mergeUnconfirmedText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MergeOffice o;
        const SharedTask merge = o.me.coordinator->mergeWaiting();
        row.fail(o);
        EXPECT_TRUE(merge.isDone());
        EXPECT_EQ(o.me.coordinator->waitingError(), row.text);
        EXPECT_FALSE(o.me.coordinator->waitingTransition());
        // The request is cleared on failure too, so the same waiting call can be merged again
        // later.
        EXPECT_FALSE(o.me.coordinator->mergeRequest());
        EXPECT_TRUE(o.me.current().active());
        EXPECT_TRUE(o.me.coordinator->invitation()) << "the waiting call still waits";
    }
}

TEST(CallCoordinatorTests, TheWaitingCallersCancellationEndsTheMerge)
{
    MergeOffice o;
    const SharedTask merge = o.me.coordinator->mergeWaiting();
    // The cancellation names room and call id, which together identify the waiting call. The merge
    // ends with it and its task is finished, so nobody is left waiting.
    o.me.coordinator->callCancelled(QStringLiteral("dm-3"), QStringLiteral("c3"));
    EXPECT_TRUE(merge.isDone());
    EXPECT_FALSE(o.me.coordinator->invitation());
    EXPECT_FALSE(o.me.coordinator->waitingTransition());
    EXPECT_FALSE(o.me.coordinator->waitingError()) << "no error about a call that is over";
}

// No answer claim protects an invitation during a merge: its expiry ends the merge, and
// a verdict that comes after it finds no request.
TEST(CallCoordinatorTests, TheInvitationsExpiryEndsTheMerge)
{
    MergeOffice o;
    // Leaves 5 seconds of ringing. The 10 seconds below therefore cross the expiry while the merge
    // is waiting for its verdict.
    o.clock->advance(CallWaitingInvitation::ringSeconds - 5);
    const SharedTask merge = o.me.coordinator->mergeWaiting();
    // Made now, because result() reads the request, which is gone once the invitation has expired.
    const JSONValue committed = o.result(QStringLiteral("committed"));
    o.clock->advance(10);
    EXPECT_FALSE(o.me.coordinator->invitation());
    EXPECT_TRUE(merge.isDone());
    EXPECT_FALSE(o.me.coordinator->waitingTransition());
    EXPECT_FALSE(o.me.coordinator->mergeRequest());
    EXPECT_FALSE(o.me.coordinator->waitingError()) << "no error about a call that is over";
    EXPECT_TRUE(o.me.current().active()) << "the running call goes on";
    // The verdict fits the old request in every key, yet there is no request left to compare it
    // with, so it changes nothing.
    o.answer(committed);
    EXPECT_FALSE(o.me.coordinator->waitingTransition());
    EXPECT_FALSE(o.me.coordinator->waitingError());
}

TEST(CallCoordinatorTests, AMergeIsRefusedWithoutTheProtocolOrACallId)
{
    Office o;
    o.threeCalls();
    // The returned task is finished already: a refusal happens on the spot and leaves only its
    // text.
    EXPECT_TRUE(o.me.coordinator->mergeWaiting().isDone());
    EXPECT_EQ(o.me.coordinator->waitingError(),
              QStringLiteral("Сервер пока не поддерживает объединение звонков. Можно удержать и ответить."));
    o.server.post(QStringLiteral("u1"), QStringLiteral("ready"), JSONValue::object({{"callMerge", 1}}));
    o.server.deliver();
    // The protocol has been announced by now, so this second refusal comes from the connection.
    o.me.socket->connected = false;
    EXPECT_TRUE(o.me.coordinator->mergeWaiting().isDone());
    EXPECT_EQ(o.me.coordinator->waitingError(), QStringLiteral("Нет подтверждения текущего звонка. Попробуйте ещё раз."));
    EXPECT_FALSE(o.me.coordinator->waitingTransition());
    EXPECT_TRUE(o.me.socket->sentNamed(QStringLiteral("call:merge-request")).empty());
}

TEST(CallCoordinatorTests, ADismissedMergeErrorStaysHiddenAndANewAttemptShowsAgain)
{
    MergeOffice o;
    const SharedTask merge = o.me.coordinator->mergeWaiting();
    // Dismissed while the attempt is still running, before there is any error to show. The
    // dismissal has to cover the failure that comes later.
    o.me.coordinator->dismissWaitingError();
    o.answer(o.result(QStringLiteral("failed"), {{"reason", "timeout"}}));
    EXPECT_TRUE(merge.isDone());
    EXPECT_FALSE(o.me.coordinator->waitingError()) << "a late failure of the dismissed attempt";

    // The dismissal counts for one attempt only, so the same failure is shown this time.
    const SharedTask again = o.me.coordinator->mergeWaiting();
    o.answer(o.result(QStringLiteral("failed"), {{"reason", "timeout"}}));
    EXPECT_TRUE(again.isDone());
    EXPECT_EQ(o.me.coordinator->waitingError(),
              QStringLiteral("Объединение не подтверждено вовремя. Прежний разговор продолжается."));
    ASSERT_TRUE(o.me.coordinator->waitingErrorKey());
    // The key names the room of the waiting call, which is what ties the error to it.
    EXPECT_EQ(o.me.coordinator->waitingErrorKey()->room, QStringLiteral("dm-3"));

    // The error belongs to the waiting call: it goes when that call ends.
    o.me.coordinator->callCancelled(QStringLiteral("dm-3"), QStringLiteral("c3"));
    EXPECT_FALSE(o.me.coordinator->waitingError());
    EXPECT_FALSE(o.me.coordinator->waitingErrorKey());
}

namespace {

// u3 calls u1, who talks to u2; the server offers u3 a move into u1's call.
struct CallerOffice {
    // Declared first, so it is also destroyed last, after the coordinator and the engines attached
    // to it.
    FakeCallServer server;
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    CoordinatorRig caller{QStringLiteral("u3"), clock};
    EngineRig one{QStringLiteral("u1"), clock};
    EngineRig two{QStringLiteral("u2"), clock};
    // The engine of the call that u3 started. The tests compare it with the current one to see
    // whether the caller has moved or come back.
    std::shared_ptr<CallEngine> own;

    CallerOffice()
    {
        server.attach(QStringLiteral("u3"), caller);
        server.attach(QStringLiteral("u1"), one);
        server.attach(QStringLiteral("u2"), two);
        // Makes every fake peer of u1 and u2 linked from the start, so no test has to bring a link
        // up by hand.
        one.media->prepare = two.media->prepare = [](FakeCallPeer& p) { p.linked = true; };
        one.engine->join(QStringLiteral("dm-2"), false, std::nullopt, std::nullopt, std::nullopt, true, true, false,
                         QStringLiteral("u2"));
        two.engine->acceptIncoming(QStringLiteral("dm-2"), false, QStringLiteral("u1 name"));
        // u1 and u2 are in their call before u3 starts its own, so the room the offer points to
        // already has people in it.
        server.deliver();
        caller.coordinator->call(QStringLiteral("dm-3"), false, QStringLiteral("u1 name"));
        server.post(QStringLiteral("u3"), QStringLiteral("ready"), JSONValue::object({{"callMerge", 1}}));
        server.deliver();
        // Taken after the delivery, when the server has admitted the call and given it the id that
        // the offers name.
        own = caller.coordinator->current();
    }
    // The six keys that identify a merge. The ready message, the commit and the verdict all carry
    // them, and changing any one makes it a different merge.
    static JSONObject keys()
    {
        return JSONObject{{"requestId", "r-1"},      {"sourceRoom", "dm-3"}, {"sourceCallId", "dm-3-call"},
                          {"targetRoom", "dm-2"},    {"targetCallId", "dm-2-call"}, {"callerId", "u3"}};
    }
    // An offer is the keys plus what the caller needs to show the call. The extra members are set
    // last, so a test can replace a single field, such as an empty title.
    static JSONValue offer(JSONObject extra = {})
    {
        JSONObject body = keys();
        body = body.setting(QStringLiteral("title"), QStringLiteral("Семья"))
                   .setting(QStringLiteral("video"), false)
                   .setting(QStringLiteral("requesterId"), QStringLiteral("u1"));
        for (const auto& [key, value] : extra)
            body = body.setting(key, value);
        return JSONValue(std::move(body));
    }
    // Straight to the caller's socket, past the server (which may be silenced).
    void tell(const QString& name, JSONValue data) { caller.push(name, std::move(data)); }
    // The state after a failed move: the own call is current, sends again and is not on hold, no
    // merge is left, and the server no longer has u3 in the other room.
    void backHome() const
    {
        EXPECT_EQ(caller.coordinator->current(), own);
        EXPECT_FALSE(caller.coordinator->heldEngine());
        EXPECT_FALSE(caller.coordinator->waitingTransition());
        EXPECT_FALSE(caller.coordinator->callerMerge());
        EXPECT_TRUE(own->active());
        EXPECT_FALSE(own->onHold());
        EXPECT_TRUE(own->transmissionAllowed());
        EXPECT_FALSE(server.roomMembers(QStringLiteral("dm-2")).contains(QStringLiteral("u3")));
    }
};

} // namespace

TEST(CallCoordinatorTests, TheWaitingCallerMovesIntoTheRequestersCallOnCommit)
{
    CallerOffice o;
    ASSERT_TRUE(o.own->active());
    // The offers name this id. If the server gave another one, they would be ignored as belonging
    // to a different call.
    ASSERT_EQ(o.own->serverCallId(), QStringLiteral("dm-3-call"));
    o.tell(QStringLiteral("call:merge-commit"), JSONValue(CallerOffice::keys())); // no offer yet: ignored
    o.tell(QStringLiteral("call:merge-offer"), CallerOffice::offer());
    o.server.deliver();

    EXPECT_EQ(o.caller.coordinator->waitingTransition(), CallCoordinator::WaitingTransition::merging);
    // The own call is put on hold at the offer and not ended. Until the commit it is what the
    // caller falls back to.
    EXPECT_EQ(o.caller.coordinator->heldEngine(), o.own);
    EXPECT_TRUE(o.own->onHold());
    EXPECT_TRUE(o.caller.voip->calls.contains(QStringLiteral("hold 1 dm-3")));
    const auto fresh = o.caller.coordinator->current();
    ASSERT_NE(fresh, o.own);
    EXPECT_EQ(fresh->roomId(), QStringLiteral("dm-2"));
    // Sent once the other room has admitted the caller; a caller that is never admitted sends
    // none. It repeats the keys alone, without the title or the other fields of the offer.
    const auto ready = o.caller.socket->sentNamed(QStringLiteral("call:merge-ready"));
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].data, JSONValue(CallerOffice::keys()));
    EXPECT_TRUE(o.caller.coordinator->callerAwaitingCommit());

    // A commit of another request changes nothing.
    o.tell(QStringLiteral("call:merge-commit"),
           JSONValue(CallerOffice::keys().setting(QStringLiteral("requestId"), QStringLiteral("r-2"))));
    EXPECT_TRUE(o.caller.coordinator->waitingTransition());

    // Only now is the move final: the own call is left and forgotten, and the engine that joined
    // at the offer stays as the current one.
    o.tell(QStringLiteral("call:merge-commit"), JSONValue(CallerOffice::keys()));
    o.server.deliver();
    EXPECT_FALSE(o.caller.coordinator->waitingTransition());
    EXPECT_FALSE(o.caller.coordinator->callerMerge());
    EXPECT_FALSE(o.caller.coordinator->heldEngine());
    EXPECT_EQ(o.caller.coordinator->current(), fresh);
    EXPECT_TRUE(fresh->active());
    EXPECT_FALSE(o.own->active()) << "the own call is left";
    EXPECT_FALSE(o.caller.coordinator->owns(o.own));
    EXPECT_FALSE(o.caller.coordinator->waitingError());
    // The call's screen opens with the title from the offer, as the caller has no name of its own
    // for that room.
    EXPECT_TRUE(o.caller.app->opened.contains(QStringLiteral("dm-2 Семья")));
    EXPECT_TRUE(o.one.engine->peers().value(QStringLiteral("u3"))) << "the requester meets the caller in its room";
    EXPECT_TRUE(o.two.engine->peers().value(QStringLiteral("u3")));
}

TEST(CallCoordinatorTests, AFailedCallerMergeReturnsToTheOwnCall)
{
    struct Row {
        const char* name;
        bool admitted; // the requester's room admits the caller
        std::function<void(CallerOffice&)> fail;
        QString text;
    };
    const QString timeoutText = QStringLiteral("Объединение не подтверждено вовремя. Прежний разговор продолжается.");
    // The two stages fail differently. Without admission the limit is admissionLimit; after the
    // ready message it is mergeLimit. A verdict from the server shows the text for its reason,
    // while a timeout or a lost connection shows the coordinator's own.
    const std::vector<Row> rows{
        {"failed while waiting for admission", false,
         [](CallerOffice& o) {
             o.tell(QStringLiteral("call:merge-result"),
                    JSONValue(CallerOffice::keys().setting(QStringLiteral("status"), QStringLiteral("failed"))
                                  .setting(QStringLiteral("reason"), QStringLiteral("timeout"))));
         },
         timeoutText},
        {"never admitted", false, [](CallerOffice& o) { o.clock->advance(CallCoordinator::admissionLimit); },
         CallCoordinator::mergeAbandonedText},
        {"failed while waiting for the commit", true,
         [](CallerOffice& o) {
             o.tell(QStringLiteral("call:merge-result"),
                    JSONValue(CallerOffice::keys().setting(QStringLiteral("status"), QStringLiteral("failed"))
                                  .setting(QStringLiteral("reason"), QStringLiteral("timeout"))));
         },
         timeoutText},
        {"no commit in time", true, [](CallerOffice& o) { o.clock->advance(CallCoordinator::mergeLimit); },
         CallCoordinator::mergeAbandonedText},
        {"lost connection", true,
         [](CallerOffice& o) { o.tell(SocketEvent::disconnected, JSONValue::object({})); },
         CallCoordinator::mergeAbandonedText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallerOffice o;
        if (!row.admitted)
            o.server.silence(QStringLiteral("u3"), true);
        o.tell(QStringLiteral("call:merge-offer"), CallerOffice::offer());
        o.server.deliver();
        ASSERT_EQ(o.caller.coordinator->heldEngine(), o.own);
        // The number of ready messages shows which stage the row has reached before it fails.
        EXPECT_EQ(o.caller.socket->sentNamed(QStringLiteral("call:merge-ready")).size(), row.admitted ? 1u : 0u);
        if (!row.admitted) // a commit before the caller is ready is ignored
            o.tell(QStringLiteral("call:merge-commit"), JSONValue(CallerOffice::keys()));
        row.fail(o);
        o.server.silence(QStringLiteral("u3"), false);
        // Lets the server catch up before backHome() looks at its list of members.
        o.server.deliver();
        o.backHome();
        EXPECT_EQ(o.caller.coordinator->waitingError(), row.text);
        // This error belongs to no waiting call, so it has no key, unlike the one on the side of
        // the user who asked for the merge.
        EXPECT_FALSE(o.caller.coordinator->waitingErrorKey());
        EXPECT_EQ(o.caller.coordinator->platform().ports.size(), 1) << "the room's engine is forgotten";
    }
}

TEST(CallCoordinatorTests, AnOfferThatDoesNotFitTheOwnCallStartsNothing)
{
    struct Row {
        const char* name;
        JSONValue offer;
        bool incomplete;
    };
    // The first three offers are well formed but fit another call or no move at all, and are
    // ignored in silence. The last three have an unusable field and show a text. Video given as
    // the string "false" is one of those: it is not converted.
    const std::vector<Row> rows{
        {"another caller", JSONValue(CallerOffice::offer().object()->setting(QStringLiteral("callerId"),
                                                                            QStringLiteral("u9"))),
         false},
        {"another call of the room",
         JSONValue(CallerOffice::offer().object()->setting(QStringLiteral("sourceCallId"), QStringLiteral("old"))),
         false},
        {"one room for both", JSONValue(CallerOffice::offer().object()->setting(QStringLiteral("targetRoom"),
                                                                               QStringLiteral("dm-3"))),
         false},
        {"the requester is the caller", CallerOffice::offer({{"requesterId", "u3"}}), true},
        {"an empty title", CallerOffice::offer({{"title", ""}}), true},
        {"video as text", CallerOffice::offer({{"video", "false"}}), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CallerOffice o;
        o.tell(QStringLiteral("call:merge-offer"), row.offer);
        o.server.deliver();
        EXPECT_FALSE(o.caller.coordinator->waitingTransition());
        EXPECT_EQ(o.caller.coordinator->current(), o.own);
        EXPECT_FALSE(o.own->onHold());
        EXPECT_EQ(o.caller.coordinator->waitingError(),
                  row.incomplete ? std::optional(CallCoordinator::mergeIncompleteOfferText) : std::nullopt);
        // The refusal comes before any join, so the server never sees u3 in the other room.
        EXPECT_FALSE(o.server.roomMembers(QStringLiteral("dm-2")).contains(QStringLiteral("u3")));
    }

    // Without the protocol even a good offer is ignored.
    CallerOffice o;
    // The constructor had announced the protocol; a disconnect takes it away until it is announced
    // again.
    o.tell(SocketEvent::disconnected, JSONValue::object({}));
    o.tell(QStringLiteral("call:merge-offer"), CallerOffice::offer());
    EXPECT_FALSE(o.caller.coordinator->waitingTransition());
}

TEST(CallCoordinatorTests, APromotedCallIsTakenThroughTheSystemOrTheOwnWindow)
{
    struct Row {
        const char* name;
        bool presents;
        bool answers;
        bool taken;
        const char* session;
    };
    // The audio session follows who answered: an answer by the system hands over its session, and
    // the own window starts one itself. The last row has no session name, because that branch
    // never reads it.
    const std::vector<Row> rows{
        {"the system answers", true, true, true, "adoptSystemSession"},
        {"the own window, no system answer", false, false, true, "activateSession"},
        {"the system shows it and does not answer", true, false, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CoordinatorRig rig(QStringLiteral("u1"));
        rig.voip->presents = row.presents;
        rig.voip->answers = row.answers;
        // With no call running, the same announcement that would give a waiting call gives an
        // incoming one.
        rig.push(QStringLiteral("call:ongoing"), ongoing(QStringLiteral("dm-3"), QStringLiteral("u3"), QStringLiteral("c3")));
        ASSERT_TRUE(rig.coordinator->incomingCall());
        EXPECT_EQ(rig.coordinator->incomingNeedsNativeUI(), !row.presents);
        EXPECT_EQ(rig.coordinator->incomingCallExpiresAt(), rig.coordinator->invitation()->expiresAt);
        // Copied, since taking the call clears the coordinator's own record of it.
        const WaitingCall call = *rig.coordinator->incomingCall();

        rig.coordinator->acceptPromotedIncoming(call);
        EXPECT_FALSE(rig.coordinator->waitingTransition());
        const auto accepted = rig.socket->sentNamed(QStringLiteral("call:accepted"));
        if (row.taken) {
            ASSERT_EQ(accepted.size(), 1u);
            EXPECT_EQ(accepted[0].data, JSONValue::object({{"room", "dm-3"}}));
            EXPECT_EQ(rig.current().roomId(), QStringLiteral("dm-3"));
            EXPECT_TRUE(rig.current().active());
            EXPECT_TRUE(rig.audio->calls.contains(QString::fromLatin1(row.session)));
            EXPECT_FALSE(rig.coordinator->incomingCall());
            EXPECT_FALSE(rig.coordinator->invitation());
            EXPECT_FALSE(rig.coordinator->waitingError());
        } else {
            EXPECT_TRUE(accepted.empty());
            EXPECT_FALSE(rig.current().active());
            EXPECT_EQ(rig.coordinator->waitingError(), CallCoordinator::systemAnswerFailedText);
            EXPECT_TRUE(rig.coordinator->incomingCall()) << "it rings on";
            EXPECT_TRUE(rig.voip->calls.contains(QStringLiteral("release dm-3"))) << "the claim is given back";
            // The failed answer did not end the call, so its ringing time still has to pass before
            // it goes, and its error goes with it.
            rig.clock->advance(CallWaitingInvitation::ringSeconds);
            EXPECT_FALSE(rig.coordinator->invitation()) << "for the rest of its time";
            EXPECT_FALSE(rig.coordinator->waitingError()) << "its error went with it";
        }
    }
}

// The promoted call is accepted only once the ended call is through with the platform,
// its hang-up tone's time included.
TEST(CallCoordinatorTests, APromotedCallWaitsForTheEndedCallsTeardown)
{
    Office o;
    o.threeCalls();
    ASSERT_TRUE(o.me.coordinator->invitation());
    // The ended call now stays busy with the platform for one more second, which opens the gap
    // this test is about.
    o.me.current().hangupToneGrace = 1;
    o.me.coordinator->leave();
    // The waiting call is promoted at the hang-up already; only its acceptance has to wait for the
    // teardown.
    ASSERT_TRUE(o.me.coordinator->incomingCall());
    const WaitingCall call = *o.me.coordinator->incomingCall();
    // The office may have sent such messages while it was set up, so the later checks count from
    // here.
    const std::size_t before = o.me.socket->sentNamed(QStringLiteral("call:accepted")).size();
    o.me.coordinator->acceptPromotedIncoming(call);
    EXPECT_EQ(o.me.socket->sentNamed(QStringLiteral("call:accepted")).size(), before) << "not while the tone plays";
    o.clock->advance(1);
    const auto accepted = o.me.socket->sentNamed(QStringLiteral("call:accepted"));
    ASSERT_EQ(accepted.size(), before + 1);
    EXPECT_EQ(accepted.back().data, JSONValue::object({{"room", "dm-3"}}));
    EXPECT_TRUE(o.me.voip->calls.contains(QStringLiteral("finishRoom dm-2")));
}

TEST(CallCoordinatorTests, APromotedCallIsDeclinedOnlyAsItself)
{
    CoordinatorRig rig(QStringLiteral("u1"));
    rig.push(QStringLiteral("call:ongoing"), ongoing(QStringLiteral("dm-3"), QStringLiteral("u3"), QStringLiteral("c3")));
    ASSERT_TRUE(rig.coordinator->incomingCall());
    // The room and the caller fit but the call id does not. Declining by room alone would reject a
    // call the user was not asked about.
    rig.coordinator->declinePromotedIncoming(
        WaitingCall::make(QStringLiteral("dm-3"), QStringLiteral("c-other"), QStringLiteral("u3"), false));
    EXPECT_TRUE(rig.socket->sentNamed(QStringLiteral("call:decline")).empty()) << "another call of the room";
    rig.coordinator->declinePromotedIncoming(*rig.coordinator->incomingCall());
    const auto declines = rig.socket->sentNamed(QStringLiteral("call:decline"));
    ASSERT_EQ(declines.size(), 1u);
    EXPECT_EQ(declines[0].data[u"callId"], JSONValue("c3"));
    EXPECT_FALSE(rig.coordinator->incomingCall());
    EXPECT_TRUE(rig.voip->calls.contains(QStringLiteral("cancelWaitingCall dm-3 c3")));
}

TEST(CallCoordinatorTests, AWaitingCallTheSystemKeepsIsNotAnswered)
{
    Office o;
    o.threeCalls();
    const auto first = o.me.coordinator->current();
    // The system refuses to hand the call over. This is the earliest point an answer can fail,
    // before the running call has been put on hold.
    o.me.voip->claims = false;
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    EXPECT_EQ(o.me.coordinator->current(), first);
    EXPECT_FALSE(o.me.coordinator->waitingTransition());
    EXPECT_FALSE(first->onHold());
    EXPECT_TRUE(o.me.coordinator->invitation()) << "it keeps waiting";
}

// A call that has finished is never shown again: when the running call's engine hears of
// it once more, its waiting strip is taken down at once.
TEST(CallCoordinatorTests, AFinishedWaitingCallAnnouncedAgainLeavesNoStrip)
{
    Office o;
    o.threeCalls();
    ASSERT_TRUE(o.me.current().waitingCall());
    o.me.coordinator->declineWaiting();
    ASSERT_FALSE(o.me.current().waitingCall());
    // One decline so far. The check at the end expects two, so the repeated announcement must not
    // have sent another.
    ASSERT_EQ(o.me.socket->sentNamed(QStringLiteral("call:decline")).size(), 1u);

    // The server announces the declined call again (a reconnect, a late event).
    o.server.post(QStringLiteral("u1"), QStringLiteral("call:ongoing"),
                  ongoing(QStringLiteral("dm-3"), QStringLiteral("u3"), QStringLiteral("c3")));
    o.server.deliver();
    EXPECT_FALSE(o.me.coordinator->invitation());
    EXPECT_FALSE(o.me.current().waitingCall()) << "no strip for a finished call";

    // A second call still rings and is declined as usual.
    o.server.post(QStringLiteral("u1"), QStringLiteral("call:ongoing"),
                  ongoing(QStringLiteral("dm-5"), QStringLiteral("u5"), QStringLiteral("c5")));
    o.server.deliver();
    // Being finished is remembered for that one call and does not block the calls that come after
    // it.
    ASSERT_TRUE(o.me.current().waitingCall());
    o.me.coordinator->declineWaiting();
    EXPECT_FALSE(o.me.current().waitingCall());
    EXPECT_EQ(o.me.socket->sentNamed(QStringLiteral("call:decline")).size(), 2u);
}

// The platform answers the waiting call before the first call is set aside; when it does
// not, the first call comes back and nothing is sent to the server.
TEST(CallCoordinatorTests, AWaitingCallThePlatformDoesNotAnswerLeavesTheFirstCallAsItWas)
{
    Office o;
    const auto first = o.me.coordinator->current();
    o.threeCalls();
    // The claim still succeeds, so the answer gets one step further than with a refused claim: the
    // platform is asked to answer and does not.
    o.me.voip->answers = false;
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    EXPECT_EQ(o.me.coordinator->current(), first);
    // No second engine is left behind, so a later answer is not taken for a third call.
    EXPECT_FALSE(o.me.coordinator->heldEngine());
    EXPECT_FALSE(first->onHold());
    EXPECT_TRUE(first->transmissionAllowed());
    EXPECT_EQ(o.me.coordinator->waitingError(),
              QStringLiteral("Не удалось принять системный звонок. Первый разговор сохранён."));
    EXPECT_TRUE(o.me.voip->calls.contains(QStringLiteral("answer dm-3")));
    EXPECT_FALSE(o.me.voip->calls.contains(QStringLiteral("finishRoom dm-3"))) << "nothing was answered";
    EXPECT_TRUE(o.me.socket->sentNamed(QStringLiteral("call:accepted")).empty());
    EXPECT_TRUE(first->waitingCall()) << "the call still waits";
    EXPECT_FALSE(o.me.coordinator->waitingTransition());
}

// Taken through the system's own interface, the call is neither answered on the platform
// again nor accepted towards the server; an answered call opens its screen.
TEST(CallCoordinatorTests, AnAnswerTellsTheServerAndThePlatformOnlyWhatTheyDoNotKnow)
{
    for (const bool alreadyAccepted : {false, true}) {
        SCOPED_TRACE(alreadyAccepted ? "accepted in the system" : "accepted here");
        Office o;
        o.threeCalls();
        // Copied before the answer, which takes the call off the engine it is read from.
        const WaitingCall waiting = *o.me.coordinator->current()->waitingCall();
        o.me.coordinator->answer(waiting.roomId, false, QStringLiteral("Оля"), waiting, alreadyAccepted);
        o.server.deliver();
        o.clock->advance(CallTiming::phaseMinInterval);
        EXPECT_EQ(o.me.coordinator->current()->roomId(), QStringLiteral("dm-3"));
        // An answer already given in the system leaves out both the platform's answer and the
        // message to the server. Joining the room and opening the screen happen in both runs.
        EXPECT_EQ(o.me.voip->calls.contains(QStringLiteral("answer dm-3")), !alreadyAccepted);
        EXPECT_EQ(o.me.socket->sentNamed(QStringLiteral("call:accepted")).size(), alreadyAccepted ? 0u : 1u);
        EXPECT_TRUE(o.me.app->opened.contains(QStringLiteral("dm-3 Оля")));

        // The call being taken is never taken twice.
        const std::size_t sent = o.me.socket->sent.size();
        // Two calls run at this point, so an ordinary answer would be refused with a text. Here
        // the room is already the current one, so the request is dropped before that: nothing is
        // sent and no error is shown.
        o.me.coordinator->answer(QStringLiteral("dm-3"), false, QStringLiteral("Оля"), std::nullopt, false);
        EXPECT_EQ(o.me.socket->sent.size(), sent);
        EXPECT_FALSE(o.me.coordinator->waitingError());
    }
}

// A call the caller withdrew is never offered afterwards, even when its offer comes late.
TEST(CallCoordinatorTests, ACallCancelledBeforeItsOfferIsNeverOffered)
{
    Office o;
    // The cancellation comes first and names a call the coordinator has not seen yet. It has to be
    // remembered by room and call id for the offer that follows.
    o.me.coordinator->callCancelled(QStringLiteral("dm-3"), QStringLiteral("c3"));
    o.threeCalls();
    EXPECT_FALSE(o.me.coordinator->invitation());
    EXPECT_FALSE(o.me.coordinator->current()->waitingCall());
    EXPECT_TRUE(o.me.current().active()) << "the running call is not touched";
}

TEST(CallCoordinatorTests, TheHeldCallIsShownOnlyWhileItsEngineIsInARoom)
{
    Office o;
    EXPECT_FALSE(o.me.coordinator->heldCall());
    o.threeCalls();
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    o.clock->advance(CallTiming::phaseMinInterval);
    // A copy of what the screen shows: the room, title and kind of the first call, which the
    // answer has put on hold.
    const std::optional<CallCoordinator::HeldCall> held = o.me.coordinator->heldCall();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->roomId, QStringLiteral("dm-2"));
    EXPECT_EQ(held->title, QStringLiteral("u2 name"));
    EXPECT_FALSE(held->video);

    // Ended on the engine itself and not through the coordinator, so the held call must follow the
    // engine's own state.
    o.me.coordinator->heldEngine()->leave();
    EXPECT_FALSE(o.me.coordinator->heldCall()) << "an ended call is held no more";
}

// The running call ends while its merge waits for the server: the merge is over at once.
TEST(CallCoordinatorTests, AMergeEndsWhenTheCallItWouldJoinEnds)
{
    MergeOffice o;
    const SharedTask merge = o.me.coordinator->mergeWaiting();
    ASSERT_EQ(o.me.coordinator->waitingTransition(), CallCoordinator::WaitingTransition::merging);
    // The engine leaves by itself here as well. The coordinator has to notice that the call the
    // merge was aiming at is gone and end the task, without a verdict from the server.
    o.me.coordinator->current()->leave();
    EXPECT_TRUE(merge.isDone());
    EXPECT_FALSE(o.me.coordinator->waitingTransition());
}

// While the waiting call is being answered it cannot be declined: the answer owns it.
TEST(CallCoordinatorTests, AWaitingCallBeingAnsweredIsNotDeclined)
{
    Office o;
    o.threeCalls();
    // Never finished until the test says so, which keeps the answer in its first step, the
    // preparation for the hold.
    const SharedTask gate;
    o.me.coordinator->prepareForHold = [&](std::shared_ptr<CallEngine>) { return gate; };
    o.me.coordinator->acceptWaiting();
    ASSERT_EQ(o.me.coordinator->waitingTransition(), CallCoordinator::WaitingTransition::answering);
    o.me.coordinator->declineWaiting();
    // The decline is dropped and not saved for later: nothing is sent, and after the gate opens
    // the answer completes as usual.
    EXPECT_TRUE(o.me.socket->sentNamed(QStringLiteral("call:decline")).empty());
    EXPECT_TRUE(o.me.coordinator->invitation());
    gate.finish();
    o.server.deliver();
    o.clock->advance(CallTiming::phaseMinInterval);
    EXPECT_EQ(o.me.coordinator->current()->roomId(), QStringLiteral("dm-3")) << "the answer went through";
}

// A waiting call handed to the other engine at a switch belongs to that engine from then
// on: when it stops showing the call, the invitation ends.
TEST(CallCoordinatorTests, AWaitingCallFollowsTheEngineThatShowsItAfterASwitch)
{
    Office o;
    const auto first = o.me.coordinator->current();
    o.threeCalls();
    o.me.coordinator->acceptWaiting();
    o.server.deliver();
    o.clock->advance(CallTiming::phaseMinInterval);
    // Two calls run from here on. A third can still wait, although answering it would be refused.
    ASSERT_EQ(o.me.coordinator->heldEngine(), first);
    o.server.post(QStringLiteral("u1"), QStringLiteral("call:ongoing"),
                  ongoing(QStringLiteral("dm-4"), QStringLiteral("u4"), QStringLiteral("c4")));
    o.server.deliver();
    ASSERT_TRUE(o.me.coordinator->invitation());
    o.me.coordinator->switchHeldCall();
    o.server.deliver();
    ASSERT_EQ(o.me.coordinator->current(), first);
    ASSERT_TRUE(first->waitingCall()) << "the call still waiting is shown in the call taken back";
    // Taken off the engine and not declined through the coordinator. The invitation ends only if
    // the coordinator follows the engine that shows the call now, and not the one that showed it
    // first.
    first->setWaitingCall(std::nullopt);
    EXPECT_FALSE(o.me.coordinator->invitation());
}
