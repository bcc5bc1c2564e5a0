/*
 * Drives a CallAcceptFlow through accepting, joining, declining, ending and holding calls, and
 * compares what it sends and which callbacks it runs with an ordered event log. The Fixture owns
 * the flow and replaces its sender, logger and pause, so waiting costs no time and a test can
 * change the call state at a chosen pause. An accept is announced with "call:accepted", then
 * handed to a join callback, or kept until one is set; afterwards the screen may open. Order
 * matters throughout: a previous call is ended and waited for before the new one is announced, and
 * an ending that arrives meanwhile cancels the join.
 */
#include "CallSystem/CallAcceptFlow.h"

#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QStringList>

#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

namespace qelt {

using test::runTask;
using test::waitUntil;
using namespace std::chrono_literals;
using Call = CallAcceptFlow::Call;

namespace {

QString t(const char* text)
{
    return QString::fromUtf8(text);
}

// Events are compared as text, so the expected strings depend on the encoder's form: no spaces,
// and keys in alphabetical order.
QString compact(const JSONValue& value)
{
    return QString::fromUtf8(value.encoded());
}

// An answer of the owner's that the test gives by hand, while the join waits for it.
class Answer {
public:
    // Started at once, so a future taken before give() already belongs to a running promise.
    // Finishing it in give() is what lets the awaiting join go on, and it can be done once per
    // Answer.
    Answer() { m_promise->start(); }
    void give(bool ok)
    {
        m_promise->addResult(ok);
        m_promise->finish();
    }
    QFuture<bool> future() const { return m_promise->future(); }

private:
    std::shared_ptr<QPromise<bool>> m_promise = std::make_shared<QPromise<bool>>();
};

// A flow whose callbacks write one event log; its pauses take no time and run a hook,
// so that a test can end the previous call after so many of them.
struct Fixture {
    // The flow is the last data member and its callbacks capture this. The logs and flags
    // therefore exist before the flow and are destroyed after it, and a Fixture must not be copied
    // or moved once built.
    QStringList events;
    QStringList logs;
    int sleeps = 0;
    std::function<void(int)> onSleep;
    bool active = false;
    CallAcceptFlow flow{[this](const QString& name, const JSONValue& payload) {
                            events << name + u' ' + compact(payload);
                        },
                        [this](const QString& line) { logs << line; },
                        [this](std::chrono::milliseconds d) -> QCoro::Task<void> {
                            EXPECT_EQ(d, 50ms);
                            // Counted before the hook runs, so the hook sees 1 for the first
                            // pause.
                            ++sleeps;
                            if (onSleep)
                                onSleep(sleeps);
                            co_return;
                        }};

    void watchActive()
    {
        // The flag is read at the moment of asking, so a test may flip it at any time after this
        // call.
        flow.setIsCallActive([this] { return active; });
    }
    // By default the call comes up once it is joined.
    void recordAccept(bool comesUp = true)
    {
        flow.setOnAccept([this, comesUp](const QString& room, bool video, const QString& name) {
            events << t("accept ") + room + (video ? t(" video ") : t(" audio ")) + name;
            // With comesUp false the flag keeps the value the test gave it, which lets a test join
            // a call that never becomes active.
            if (comesUp)
                active = true;
        });
    }
    void recordScreen()
    {
        flow.setOpenCallScreen([this](const QString& room, bool, const QString&) { events << t("screen ") + room; });
    }
    void recordEnded()
    {
        flow.setOnEnded([this](const QString& room) { events << t("ended ") + room; });
    }
    // Every callback but the asynchronous ones recorded, and in this call, which is active.
    void inCall(const Call& call);
};

const Call callA{t("room-a"), t("Анна"), false, t("KIT-A")};
const Call callB{t("room-b"), t("Борис"), true, t("KIT-B")};

// The call is taken by value so that it lives in the coroutine's frame; the flow is a reference
// and has to outlive the task.
QCoro::Task<void> accept(CallAcceptFlow& flow, Call call)
{
    co_await flow.accepted(std::move(call));
}

void Fixture::inCall(const Call& call)
{
    watchActive();
    recordAccept();
    recordScreen();
    recordEnded();
    // The callbacks are set before the accept, otherwise it would be kept instead of joined. The
    // events are cleared afterwards, so tests see only what follows, but the logs stay.
    runTask(accept(flow, call));
    // A failed assertion here leaves this helper only; the calling test goes on.
    ASSERT_EQ(flow.acceptedRoom(), call.roomId);
    events.clear();
}

TEST(CallAcceptFlowTest, EmptyRoomSendsNothingAndKeepsNothing)
{
    Fixture f;
    f.recordAccept();
    f.recordScreen();
    runTask(accept(f.flow, Call{QString(), t("Анна"), false, t("KIT")}));
    // An empty room is refused before the announcement, so even with the callbacks set there is
    // neither a message nor a pending call.
    EXPECT_TRUE(f.events.isEmpty());
    EXPECT_FALSE(f.flow.pending());
    EXPECT_FALSE(f.flow.acceptedRoom());
}

TEST(CallAcceptFlowTest, AcceptWithoutCallbacksIsKeptAndHandedOverOnce)
{
    // Whether the screen opens after the handover depends on the active answer.
    const std::vector<std::pair<std::optional<bool>, bool>> cases = {
        {std::nullopt, true}, {true, true}, {false, false}};
    for (const auto& [active, opens] : cases) {
        SCOPED_TRACE(active ? (*active ? "active" : "inactive") : "no active callback");
        Fixture f;
        runTask(accept(f.flow, callB));
        // The announcement does not wait for a join callback: the message goes out and the room
        // counts as accepted while the join itself is still owed.
        EXPECT_EQ(f.events, QStringList{t("call:accepted {\"room\":\"room-b\"}")});
        EXPECT_EQ(f.flow.acceptedRoom(), t("room-b"));
        EXPECT_EQ(f.flow.acceptedCallKitId(), t("KIT-B"));
        EXPECT_EQ(f.flow.pendingAccept(), callB);
        EXPECT_EQ(f.flow.pending(), callB);
        EXPECT_FALSE(f.flow.canReconcile());

        f.recordScreen(); // the kept accept holds the screen back
        EXPECT_EQ(f.events.size(), 1);
        if (active) {
            // Set before the accept callback, because setting that one performs the handover at
            // once and the active answer is asked for then.
            f.active = *active;
            f.watchActive();
        }
        // The call is not brought up here; otherwise the inactive case would turn active and open
        // the screen after all.
        f.recordAccept(false);
        QStringList expected{t("call:accepted {\"room\":\"room-b\"}"), t("accept room-b video Борис")};
        if (opens)
            expected << t("screen room-b");
        EXPECT_EQ(f.events, expected);
        EXPECT_FALSE(f.flow.pendingAccept());
        EXPECT_FALSE(f.flow.pending());
        // Setting it again hands nothing over.
        f.recordAccept(false);
        EXPECT_EQ(f.events, expected);
    }
}

TEST(CallAcceptFlowTest, AcceptOfTheHeldRoomOnlyReopensTheScreen)
{
    Fixture f;
    f.inCall(callA);
    runTask(accept(f.flow, callA));
    // Neither a second "call:accepted" nor a second join appears for a room that is already held.
    EXPECT_EQ(f.events, QStringList{t("screen room-a")});
    EXPECT_EQ(f.logs.last(), t("VoIP: открываем экран принятого звонка комнаты room-a"));
}

TEST(CallAcceptFlowTest, NewRoomEndsThePreviousCallAndWaitsForIt)
{
    Fixture f;
    f.inCall(callA);
    f.onSleep = [&](int n) {
        // Pauses 1 and 2 still find the old call active; the third clears the flag, and the flow
        // stops waiting there, hence exactly three sleeps.
        if (n == 3)
            f.active = false; // the previous call has left
    };
    Fixture* fixture = &f;
    f.flow.setOnAccept([fixture](const QString& room, bool, const QString&) {
        fixture->events << t("accept ") + room;
        fixture->active = true; // the new call comes up
    });

    runTask(accept(f.flow, callB));
    EXPECT_EQ(f.sleeps, 3);
    // The old call is told to end first and the new one is announced only after the wait, so the
    // server hears nothing of room-b while room-a is still up.
    EXPECT_EQ(f.events, (QStringList{t("ended room-a"), t("call:accepted {\"room\":\"room-b\"}"), t("accept room-b"),
                                     t("screen room-b")}));
    EXPECT_TRUE(f.logs.contains(t("VoIP: прежний разговор завершён, входим в новый")));
    EXPECT_EQ(f.flow.acceptedRoom(), t("room-b"));
    EXPECT_EQ(f.flow.acceptedCallKitId(), t("KIT-B"));
    EXPECT_FALSE(f.flow.lastHold());
}

TEST(CallAcceptFlowTest, EndActiveCallIsAwaitedInsteadOfOnEnded)
{
    Fixture f;
    f.inCall(callA);
    Fixture* fixture = &f;
    f.flow.setEndActiveCall([fixture]() -> QCoro::Task<void> {
        fixture->events << t("end");
        // Cleared before the task completes, so the flow finds no active call after the await and
        // does not pause at all.
        fixture->active = false;
        co_return;
    });
    runTask(accept(f.flow, callB));
    EXPECT_EQ(f.sleeps, 0);
    // The awaited callback replaces onEnded for the previous call: although recordEnded is in
    // force, no "ended room-a" is logged.
    EXPECT_EQ(f.events, (QStringList{t("end"), t("call:accepted {\"room\":\"room-b\"}"), t("accept room-b video Борис"),
                                     t("screen room-b")}));
}

// A previous call that never ends within the wait does not keep the new one out: after
// the last pause it is joined anyway.
TEST(CallAcceptFlowTest, PreviousCallThatDoesNotEndIsJoinedOverAfterTheWait)
{
    // The recorded ending does not touch the active flag, so the old call looks alive through all
    // the pauses and the wait runs to its limit.
    Fixture f;
    f.inCall(callA);
    runTask(accept(f.flow, callB));
    EXPECT_EQ(f.sleeps, CallAcceptFlow::endPollLimit);
    EXPECT_EQ(f.events, (QStringList{t("ended room-a"), t("call:accepted {\"room\":\"room-b\"}"), t("accept room-b video Борис"),
                                     t("screen room-b")}));
    EXPECT_EQ(f.flow.acceptedRoom(), t("room-b"));
    EXPECT_TRUE(f.logs.contains(t("VoIP: прежний разговор завершён, входим в новый")));
}

TEST(CallAcceptFlowTest, AcceptWithdrawnWhileWaitingIsNotJoined)
{
    Fixture f;
    f.inCall(callA);
    f.onSleep = [&](int n) {
        if (n == 2)
            f.flow.callEnded(t("room-b")); // the caller gave up meanwhile
        // The old call still leaves later on, so a join of room-b that had merely been delayed
        // would have its chance and show up in the events.
        if (n == 5)
            f.active = false;
    };
    runTask(accept(f.flow, callB));
    EXPECT_EQ(f.events, (QStringList{t("ended room-a"), t("ended room-b")}));
    // The withdrawn call was never announced or held, so the accepted room is still the earlier
    // one.
    EXPECT_EQ(f.flow.acceptedRoom(), t("room-a"));
}

TEST(CallAcceptFlowTest, AsyncAcceptThatSucceedsHoldsTheCall)
{
    Fixture f;
    f.watchActive();
    f.recordScreen();
    auto answer = std::make_shared<Answer>();
    Fixture* fixture = &f;
    f.flow.setOnAcceptCall([fixture, answer](const Call& c) -> QCoro::Task<bool> {
        fixture->events << t("answer ") + c.roomId;
        QFuture<bool> future = answer->future();
        const bool ok = co_await future;
        // The flag is set before the answer is returned, because the flow looks at it when
        // deciding whether to open the screen. The capture is read after the await, so the
        // callback object has to live until then.
        fixture->active = ok;
        co_return ok;
    });
    // The task starts running when it is called and stops at its first real wait, so the
    // announcement and the question to the owner are already logged when control returns here.
    QCoro::Task<void> joining = f.flow.accepted(callA);
    EXPECT_EQ(f.events, (QStringList{t("call:accepted {\"room\":\"room-a\"}"), t("answer room-a")}));
    // With an asynchronous callback the room counts as accepted only after a true answer, unlike a
    // kept accept, which is held straight away.
    EXPECT_FALSE(f.flow.acceptedRoom());
    answer->give(true);
    runTask(std::move(joining));
    EXPECT_EQ(f.events.last(), t("screen room-a"));
    EXPECT_EQ(f.flow.acceptedRoom(), t("room-a"));
    EXPECT_EQ(f.flow.acceptedCallKitId(), t("KIT-A"));
}

// A join that fails only drops the pending accept: the "call:accepted" already sent is
// not taken back, and the call is not kept as accepted.
TEST(CallAcceptFlowTest, AsyncAcceptThatFailsOnlyDropsThePendingCall)
{
    Fixture f;
    f.recordScreen();
    f.flow.setOnAcceptCall([](const Call&) -> QCoro::Task<bool> { co_return false; });
    runTask(accept(f.flow, callA));
    EXPECT_EQ(f.events, QStringList{t("call:accepted {\"room\":\"room-a\"}")});
    EXPECT_FALSE(f.flow.pending());
    EXPECT_FALSE(f.flow.acceptedRoom());

    // An owner that throws is a failed join too.
    f.events.clear();
    f.flow.setOnAcceptCall([](const Call&) -> QCoro::Task<bool> {
        throw std::runtime_error("engine gone");
        // Never reached, but the co_return makes the lambda a coroutine, so the exception is
        // stored in the task and surfaces where the flow awaits it instead of at the call.
        co_return true;
    });
    runTask(accept(f.flow, callB));
    EXPECT_EQ(f.events, QStringList{t("call:accepted {\"room\":\"room-b\"}")});
    EXPECT_FALSE(f.flow.pending());
}

TEST(CallAcceptFlowTest, AsyncAnswerAfterTheCallEndedChangesNothing)
{
    Fixture f;
    f.recordScreen();
    auto answer = std::make_shared<Answer>();
    f.flow.setOnAcceptCall([answer](const Call&) -> QCoro::Task<bool> {
        QFuture<bool> future = answer->future();
        co_return co_await future;
    });
    QCoro::Task<void> joining = f.flow.accepted(callA);
    // The ending arrives while the join is suspended. It removes the pending call, so the true
    // answer given next finds nothing to complete: no screen and no accepted room.
    f.flow.callEnded(t("room-a"));
    answer->give(true);
    runTask(std::move(joining));
    EXPECT_EQ(f.events, QStringList{t("call:accepted {\"room\":\"room-a\"}")});
    EXPECT_FALSE(f.flow.acceptedRoom());
    EXPECT_FALSE(f.flow.pending());
}

TEST(CallAcceptFlowTest, KeptAcceptIsHandedToTheAsyncCallbackLater)
{
    Fixture f;
    f.recordScreen();
    runTask(accept(f.flow, callA));
    ASSERT_TRUE(f.flow.pendingAccept());
    int answered = 0;
    f.flow.setOnAcceptCall([&answered](const Call& c) -> QCoro::Task<bool> {
        EXPECT_EQ(c, callA);
        ++answered;
        co_return true;
    });
    // The plain callback is served inside its setter; the asynchronous one runs later from the
    // event loop. The kept accept is already taken out by then, so it cannot be handed over twice.
    EXPECT_EQ(answered, 0); // the setter returns first
    EXPECT_FALSE(f.flow.pendingAccept());
    ASSERT_TRUE(waitUntil([&] { return answered == 1; }));
    EXPECT_EQ(f.events.last(), t("screen room-a"));
}

TEST(CallAcceptFlowTest, FlowGoneWhileJoiningCallsNothingMore)
{
    auto f = std::make_unique<Fixture>();
    // Kept outside the Fixture, since the screen callback writes to it and it has to survive the
    // reset below.
    QStringList seen;
    f->flow.setOpenCallScreen([&seen](const QString& room, bool, const QString&) { seen << room; });
    auto answer = std::make_shared<Answer>();
    f->flow.setOnAcceptCall([answer](const Call&) -> QCoro::Task<bool> {
        // Taken into a local before the wait, so that nothing after it reads the captured answer:
        // the flow that held this callback may be gone by then.
        QFuture<bool> future = answer->future();
        co_return co_await future;
    });
    QCoro::Task<void> joining = f->flow.accepted(callA);
    // The join is suspended inside the flow at this point. When it resumes it has to notice that
    // its flow no longer exists and leave the members alone.
    f.reset();
    answer->give(false);
    runTask(std::move(joining));
    EXPECT_TRUE(seen.isEmpty());
}

TEST(CallAcceptFlowTest, DeclinesAreKeptInOrderUntilFlushed)
{
    Fixture f;
    f.flow.declined(t("room-a"), t("call-1"));
    f.flow.declined(t("room-b"), std::nullopt);
    // A repeated decline is sent and kept again, without merging duplicates. The empty room in the
    // next call yields neither a message nor an entry, and a missing call id leaves the key out.
    f.flow.declined(t("room-a"), t("call-1"));
    f.flow.declined(QString(), t("call-9"));
    EXPECT_EQ(f.events, (QStringList{t("call:decline {\"callId\":\"call-1\",\"reason\":\"declined\",\"room\":\"room-a\"}"),
                                     t("call:decline {\"reason\":\"declined\",\"room\":\"room-b\"}"),
                                     t("call:decline {\"callId\":\"call-1\",\"reason\":\"declined\",\"room\":\"room-a\"}")}));
    EXPECT_EQ(f.flow.pendingDeclines(), (QList<QString>{t("room-a"), t("room-b"), t("room-a")}));

    // Flushing without a callback must not empty the list, or the declines would be lost.
    f.flow.flushPendingDecline(); // nobody to hand them to
    EXPECT_EQ(f.flow.pendingDeclines().size(), 3);

    QStringList handed;
    f.flow.setOnDecline([&handed](const QString& room) { handed << room; });
    // This differs from the accept callbacks, whose setters pass on what was kept.
    EXPECT_TRUE(handed.isEmpty()); // setting does not flush
    f.flow.flushPendingDecline();
    EXPECT_EQ(handed, (QStringList{t("room-a"), t("room-b"), t("room-a")}));
    EXPECT_TRUE(f.flow.pendingDeclines().isEmpty());

    // The session form wins and takes the ids; a decline with a callback set is not kept.
    f.flow.setOnDecline({});
    f.flow.declined(t("room-c"), t("call-3"));
    f.flow.declined(t("room-d"), std::nullopt);
    f.flow.setOnDeclineSession([&handed](const QString& room, const std::optional<QString>& id) {
        handed << room + u'/' + id.value_or(t("-"));
    });
    f.flow.flushPendingDecline();
    f.flow.declined(t("room-e"), t("call-5"));
    // The first three entries come from the earlier flush. The last one, room-e, was handed over
    // directly, because a callback was set when it was declined.
    EXPECT_EQ(handed.mid(3), (QStringList{t("room-c/call-3"), t("room-d/-"), t("room-e/call-5")}));
    EXPECT_TRUE(f.flow.pendingDeclines().isEmpty());
}

TEST(CallAcceptFlowTest, TimedOutSendsTheUnansweredForm)
{
    Fixture f;
    f.flow.timedOut(t("room-a"), t("call-1"));
    f.flow.timedOut(t("room-b"), t(""));
    f.flow.timedOut(QString(), t("call-2"));
    // The missing "reason" tells an unanswered call from a declined one. An empty call id is left
    // out just like an absent one, the empty room sends nothing, and timeouts are not kept for a
    // flush.
    EXPECT_EQ(f.events, (QStringList{t("call:decline {\"callId\":\"call-1\",\"room\":\"room-a\"}"),
                                     t("call:decline {\"room\":\"room-b\"}")}));
    EXPECT_TRUE(f.flow.pendingDeclines().isEmpty());
}

TEST(CallAcceptFlowTest, EndingsForgetWhatTheyMatch)
{
    Fixture f;
    f.recordEnded();
    runTask(accept(f.flow, callA)); // kept: no accept callback
    f.flow.callEnded(t("room-x"));
    // The owner hears of an ending in any named room, but the state is dropped only if the room
    // matches.
    EXPECT_EQ(f.events.last(), t("ended room-x"));
    EXPECT_EQ(f.flow.acceptedRoom(), t("room-a"));
    EXPECT_TRUE(f.flow.pendingAccept());

    f.flow.callKitCallGone(t("KIT-OTHER"));
    EXPECT_EQ(f.flow.acceptedRoom(), t("room-a"));
    // A matching identifier drops the accepted room and the kept accept; the pending call survives
    // until its room is left or ended.
    f.flow.callKitCallGone(t("KIT-A"));
    EXPECT_FALSE(f.flow.acceptedRoom());
    EXPECT_FALSE(f.flow.pendingAccept());
    EXPECT_EQ(f.flow.pending(), callA); // stays

    f.flow.roomLeft(t("room-a"));
    EXPECT_FALSE(f.flow.pending());

    runTask(accept(f.flow, callB));
    const qsizetype before = f.events.size();
    // An empty room matches whatever is there: all three records are cleared, while the owner is
    // not called because there is no room to name.
    f.flow.callEnded(QString());
    EXPECT_EQ(f.events.size(), before); // no onEnded for the empty room
    EXPECT_FALSE(f.flow.pending());
    EXPECT_FALSE(f.flow.pendingAccept());
    EXPECT_FALSE(f.flow.acceptedRoom());
}

TEST(CallAcceptFlowTest, HoldIsAgreedBetweenSystemAndEngine)
{
    Fixture f;
    f.inCall(callA);
    // Nothing is on hold yet, so an engine report of "not held" is no change and there is nothing
    // to pass on.
    EXPECT_EQ(f.flow.holdFromEngine(false), std::nullopt);
    EXPECT_FALSE(f.flow.holdFromSystem(t("KIT-B"), true));
    EXPECT_TRUE(f.flow.holdFromSystem(t("KIT-A"), true));
    // The same value a second time is refused, which keeps the two sides from echoing a hold back
    // and forth.
    EXPECT_FALSE(f.flow.holdFromSystem(t("KIT-A"), true));
    // A real change from the engine returns the identifier of the call the system has to be told
    // about.
    EXPECT_EQ(f.flow.holdFromEngine(false), t("KIT-A"));
    f.active = false;
    // The engine has released the hold, so this would be a change, but it is refused because no
    // call is active.
    EXPECT_FALSE(f.flow.holdFromSystem(t("KIT-A"), true));

    // Without an accepted call any identifier passes.
    f.flow.reset();
    f.active = true;
    EXPECT_TRUE(f.flow.holdFromSystem(t("ANY"), true));
    // After the reset there is no identifier to report, yet the engine's value is still taken
    // over, as the next check shows.
    EXPECT_EQ(f.flow.holdFromEngine(false), std::nullopt);
    EXPECT_FALSE(f.flow.lastHold());
}

TEST(CallAcceptFlowTest, CanReconcileOnlyWhenNothingIsInFlight)
{
    Fixture f;
    // Without an active callback the flow counts as having no active call. Either an active call
    // or a kept accept is enough to forbid reconciling.
    EXPECT_TRUE(f.flow.canReconcile());
    f.watchActive();
    f.active = true;
    EXPECT_FALSE(f.flow.canReconcile());
    f.active = false;
    EXPECT_TRUE(f.flow.canReconcile());
    runTask(accept(f.flow, callA)); // kept
    EXPECT_FALSE(f.flow.canReconcile());
    f.flow.reset();
    EXPECT_TRUE(f.flow.canReconcile());
}

} // namespace
} // namespace qelt
