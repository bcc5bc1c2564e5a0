/*
 * Runs an arbiter and a capture lifecycle against fake cameras and compares the order of their
 * recorded operations with the expected one. The arbiter tests hand a Holder's callbacks to
 * acquire and read a log that holders can share; the lifecycle tests have a Camera record its
 * starts and stops. Where a start has to hang, a Latch keeps it unanswered until the test opens
 * it. Requests are often created first and driven to their end later, so that a test can change a
 * condition in between. The fakes' callbacks point back at them, so each fake is declared before
 * the object that calls it and outlives it.
 */
#include "CallSystem/CallCameraCaptureArbiter.h"

#include "Harness/TestTask.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace qelt {

using test::runTask;
using test::waitUntil;
using namespace std::chrono_literals;

namespace {

// A camera operation the test ends by hand.
class Latch {
public:
    Latch() { m_promise->start(); }
    void open(bool value = true)
    {
        // A second open changes nothing: the first value stays the answer.
        if (m_promise->future().isFinished())
            return;
        // The result goes in before the finish, because finishing wakes the waiting coroutine,
        // which reads the result at once.
        m_promise->addResult(value);
        m_promise->finish();
    }
    QFuture<bool> future() const { return m_promise->future(); }

private:
    // QPromise can only be moved. Sharing it lets a Latch be copied, with every copy opening the
    // same operation.
    std::shared_ptr<QPromise<bool>> m_promise = std::make_shared<QPromise<bool>>();
};

// A fake holder: its start and stop write to one shared event log; each takes a
// short real wait so that an operation that is not awaited shows in the order.
struct Holder {
    // The log is borrowed, not owned, and must outlive the holder.
    Holder(QString n, QStringList* l) : name(std::move(n)), log(l) {}
    QString name;
    QStringList* log;
    bool startResult = true;
    // When empty, the start answers by itself with startResult. When set, the answer is the value
    // given to open, and startResult is not read.
    std::optional<Latch> startLatch;
    // Shared with the predicate from when(), so a test that flips the flag changes what the next
    // evaluation returns, even for a request already made.
    std::shared_ptr<bool> wanted = std::make_shared<bool>(true);
    QUuid id = QUuid::createUuid();

    CallCameraCaptureArbiter::When when() const
    {
        return [w = wanted] { return *w; };
    }
    CallCameraCaptureArbiter::Start start()
    {
        // The coroutine reads the holder through the captured pointer after it resumes, so neither
        // the holder nor this callable may go away while a start is pending.
        return [this]() -> QCoro::Task<bool> {
            *log << name + QStringLiteral(".start");
            if (startLatch) {
                // The named local keeps the awaited future in the coroutine frame during the
                // suspension.
                QFuture<bool> f = startLatch->future();
                const bool r = co_await f;
                *log << name + QStringLiteral(".answered");
                co_return r;
            }
            co_await QCoro::sleepFor(5ms);
            co_return startResult;
        };
    }
    CallCameraCaptureArbiter::Stop stop()
    {
        // Logs once before and once after the wait. Another holder's entry between the two would
        // show that the stop was not awaited.
        return [this]() -> QCoro::Task<void> {
            *log << name + QStringLiteral(".stop");
            co_await QCoro::sleepFor(5ms);
            *log << name + QStringLiteral(".stopped");
        };
    }
};

// A QCoro task begins when it is called, so acquire has already been entered when this returns,
// before anyone waits for the result. The holder is taken by reference and must live until the
// task ends.
QCoro::Task<bool> acquireBy(CallCameraCaptureArbiter& arbiter, Holder& h)
{
    // Awaiting here, instead of returning the inner task, keeps the three temporary callbacks
    // alive until the request is over.
    co_return co_await arbiter.acquire(h.id, h.when(), h.start(), h.stop());
}

// Sets the flag once the request is over, so a test can poll for completion without consuming the
// task.
QCoro::Task<bool> acquireNoting(CallCameraCaptureArbiter& arbiter, Holder& h, bool& done)
{
    const bool owns = co_await arbiter.acquire(h.id, h.when(), h.start(), h.stop());
    done = true;
    co_return owns;
}

} // namespace

// Three requests leave one log entry: the second is granted without another start, and the third
// is refused because A no longer wants the camera, yet A is not stopped.
TEST(CallCameraCaptureArbiter, TheOwnerIsNotStartedAgain)
{
    QStringList log;
    Holder a{QStringLiteral("A"), &log};
    CallCameraCaptureArbiter arbiter;
    EXPECT_TRUE(runTask(acquireBy(arbiter, a)));
    EXPECT_TRUE(runTask(acquireBy(arbiter, a)));
    *a.wanted = false;
    EXPECT_FALSE(runTask(acquireBy(arbiter, a)));
    EXPECT_EQ(arbiter.ownerId(), a.id); // a refused request leaves the owner alone
    EXPECT_EQ(log, QStringList{QStringLiteral("A.start")});
}

TEST(CallCameraCaptureArbiter, HandsOverByStoppingThePreviousOwnerFirst)
{
    QStringList log;
    Holder a{QStringLiteral("A"), &log};
    Holder b{QStringLiteral("B"), &log};
    CallCameraCaptureArbiter arbiter;
    ASSERT_TRUE(runTask(acquireBy(arbiter, a)));
    // A is stopped before B is tried, and B's start then answers false. B is still stopped after
    // that failure and A is not started again, so the camera ends without an owner.
    b.startResult = false;
    EXPECT_FALSE(runTask(acquireBy(arbiter, b)));
    EXPECT_EQ(arbiter.ownerId(), std::nullopt);
    EXPECT_EQ(log, (QStringList{QStringLiteral("A.start"), QStringLiteral("A.stop"), QStringLiteral("A.stopped"),
                                QStringLiteral("B.start"), QStringLiteral("B.stop"), QStringLiteral("B.stopped")}));
}

TEST(CallCameraCaptureArbiter, AHolderThatStopsWantingDuringItsStartIsStopped)
{
    QStringList log;
    Holder b{QStringLiteral("B"), &log};
    b.startLatch.emplace();
    CallCameraCaptureArbiter arbiter;
    auto request = acquireBy(arbiter, b);
    // Waits until the start is really under way. Clearing the flag earlier would test a holder
    // that is never started.
    ASSERT_TRUE(waitUntil([&] { return log.size() == 1; }));
    *b.wanted = false;
    // The start itself succeeds; the refusal comes from the flag being looked at again after the
    // answer.
    b.startLatch->open(true);
    EXPECT_FALSE(runTask(std::move(request)));
    EXPECT_EQ(log, (QStringList{QStringLiteral("B.start"), QStringLiteral("B.answered"), QStringLiteral("B.stop"),
                                QStringLiteral("B.stopped")}));
    EXPECT_EQ(arbiter.ownerId(), std::nullopt);
}

// The request runs after the caller's turn: what the holder changes meanwhile counts.
TEST(CallCameraCaptureArbiter, AHolderThatStopsWantingInTheSameTurnIsNeverStarted)
{
    QStringList log;
    Holder a{QStringLiteral("A"), &log};
    CallCameraCaptureArbiter arbiter;
    auto request = acquireBy(arbiter, a);
    *a.wanted = false;
    EXPECT_FALSE(runTask(std::move(request)));
    // There is no stop either, since nothing had been started.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(arbiter.ownerId(), std::nullopt);
}

TEST(CallCameraCaptureArbiter, RequestsRunOneAfterAnother)
{
    QStringList log;
    Holder a{QStringLiteral("A"), &log};
    Holder other{QStringLiteral("X"), &log};
    a.startLatch.emplace();
    CallCameraCaptureArbiter arbiter;
    auto acquiring = acquireBy(arbiter, a);
    bool released = false;
    // The lambda object dies at the end of this statement while its coroutine is still suspended.
    // Everything it needs is therefore passed as parameters, which live in the frame; captures
    // would dangle.
    auto releasing = [](CallCameraCaptureArbiter& arb, QUuid id, bool& done) -> QCoro::Task<void> {
        co_await arb.release(id);
        done = true;
    }(arbiter, a.id, released);
    auto strangerRelease = arbiter.release(other.id); // not the owner: no stop
    EXPECT_FALSE(waitUntil([&] { return released; }, 50ms)); // waits for the acquire
    a.startLatch->open(true);
    // The acquire is granted although a release is already waiting behind it; the release takes
    // effect only afterwards.
    EXPECT_TRUE(runTask(std::move(acquiring)));
    runTask(std::move(releasing));
    // Run to its end before the log is compared, so that a stop of X would show there.
    runTask(std::move(strangerRelease));
    EXPECT_EQ(log, (QStringList{QStringLiteral("A.start"), QStringLiteral("A.answered"), QStringLiteral("A.stop"),
                                QStringLiteral("A.stopped")}));
}

// A camera whose start is slow holds the requests behind it: nothing gives up on it, and
// the next holder gets the camera only once that start has answered.
TEST(CallCameraCaptureArbiter, ASlowStartHoldsLaterRequestsUntilItAnswers)
{
    QStringList log;
    Holder slow{QStringLiteral("S"), &log};
    slow.startLatch.emplace();
    Holder next{QStringLiteral("N"), &log};
    CallCameraCaptureArbiter arbiter;
    auto first = acquireBy(arbiter, slow);
    bool nextDone = false;
    auto second = acquireNoting(arbiter, next, nextDone);
    // The whole 300 ms must pass without an answer for the second request.
    EXPECT_FALSE(waitUntil([&] { return nextDone; }, 300ms));
    EXPECT_EQ(log, QStringList{QStringLiteral("S.start")});
    slow.startLatch->open(true);
    EXPECT_TRUE(runTask(std::move(first), 5s));
    // S owned the camera for a moment, so the handover has to stop it before N starts. The log
    // shows S.stop and S.stopped ahead of N.start.
    EXPECT_TRUE(runTask(std::move(second), 5s));
    EXPECT_EQ(arbiter.ownerId(), next.id);
    EXPECT_EQ(log, (QStringList{QStringLiteral("S.start"), QStringLiteral("S.answered"), QStringLiteral("S.stop"),
                                QStringLiteral("S.stopped"), QStringLiteral("N.start")}));
}

namespace {

// Lists operations as they begin, not as they end. The callbacks hold its address, so it must stay
// in place as long as the lifecycle made from it.
struct Camera {
    QStringList ops;
    bool startResult = true;
    std::optional<Latch> startLatch;

    // The flag sets the state the lifecycle begins with. Passing true records no start, so the
    // first expected operation is then a stop.
    CallCameraCaptureLifecycle make(bool running)
    {
        return CallCameraCaptureLifecycle(
            running,
            [this]() -> QCoro::Task<bool> {
                ops << QStringLiteral("start");
                if (startLatch) {
                    QFuture<bool> f = startLatch->future();
                    const bool r = co_await f;
                    co_return r;
                }
                co_await QCoro::sleepFor(2ms);
                co_return startResult;
            },
            [this]() -> QCoro::Task<void> {
                ops << QStringLiteral("stop");
                co_await QCoro::sleepFor(2ms);
            });
    }
};

} // namespace

// Four conditions go off and on in turn, each giving one stop and one start, eight operations in
// all.
TEST(CallCameraCaptureLifecycle, EachConditionStopsAndRestartsCapture)
{
    Camera camera;
    CallCameraCaptureLifecycle life = camera.make(true);
    runTask(life.setSharing(true));
    runTask(life.setSharing(false));
    runTask(life.setSuspended(true));
    runTask(life.setSuspended(false));
    life.setAppActive(false);
    // Without this wait, both changes would fall into one turn and cancel out. In spite of its
    // name, waitForStop also covers starts: isRunning is true after the last one.
    runTask(life.waitForStop());
    life.setAppActive(true);
    runTask(life.waitForStop());
    life.setEnabled(false);
    runTask(life.waitForStop());
    EXPECT_FALSE(life.isRunning());
    life.setEnabled(true);
    runTask(life.waitForStop());
    EXPECT_TRUE(life.isRunning());
    EXPECT_EQ(camera.ops, (QStringList{QStringLiteral("stop"), QStringLiteral("start"), QStringLiteral("stop"),
                                       QStringLiteral("start"), QStringLiteral("stop"), QStringLiteral("start"),
                                       QStringLiteral("stop"), QStringLiteral("start")}));
}

// Changes made in one turn of the event loop are seen by one pass after it: a condition
// that goes and comes back in that turn touches the camera not at all.
TEST(CallCameraCaptureLifecycle, ChangesOfOneTurnAreDecidedTogether)
{
    struct Case {
        bool running;
        std::function<void(CallCameraCaptureLifecycle&)> change;
        QStringList ops;
    };
    // What counts is the state at the end of the turn against the initial one. Running and wanted
    // again gives nothing, not running but wanted gives one start, and a dispose in the same turn
    // outweighs the enabling before it.
    const std::vector<Case> cases{
        {true, [](auto& l) { l.setAppActive(false); l.setAppActive(true); }, {}},
        {true, [](auto& l) { l.setEnabled(false); l.setEnabled(true); }, {}},
        {false, [](auto& l) { l.setEnabled(false); l.setEnabled(true); }, {QStringLiteral("start")}},
        {false, [](auto& l) { l.setEnabled(true); l.dispose(); }, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Camera camera;
        CallCameraCaptureLifecycle life = camera.make(cases[i].running);
        cases[i].change(life);
        EXPECT_TRUE(camera.ops.isEmpty()) << i; // nothing before the caller's turn ends
        runTask(life.waitForStop());
        EXPECT_EQ(camera.ops, cases[i].ops) << i;
    }
}

TEST(CallCameraCaptureLifecycle, RequestsDuringAStartFoldIntoOneMoreOperation)
{
    for (const int toggles : {10, 11}) {
        Camera camera;
        camera.startLatch.emplace();
        CallCameraCaptureLifecycle life = camera.make(false);
        auto activating = life.activate();
        // The toggles must arrive while the start is pending, so the test first waits for it to be
        // recorded.
        ASSERT_TRUE(waitUntil([&] { return camera.ops.size() == 1; }));
        bool enabled = true;
        for (int i = 0; i < toggles; ++i)
            life.setEnabled(enabled = !enabled);
        camera.startLatch->open(true);
        runTask(std::move(activating));
        // The activation covers the start; this wait lets a stop that became due in the meantime
        // run before the list is compared.
        runTask(life.waitForStop());
        // 10 toggles end enabled: nothing more; 11 end disabled: one stop.
        EXPECT_EQ(camera.ops, enabled ? QStringList{QStringLiteral("start")}
                                      : (QStringList{QStringLiteral("start"), QStringLiteral("stop")}))
            << toggles;
        EXPECT_EQ(life.isRunning(), enabled);
    }
}

// Each block has its own camera and lifecycle, so no state passes from one to the next.
TEST(CallCameraCaptureLifecycle, RestartDisposeAndFailedStarts)
{
    {
        Camera camera;
        CallCameraCaptureLifecycle life = camera.make(true);
        runTask(life.restart());
        EXPECT_EQ(camera.ops, (QStringList{QStringLiteral("stop"), QStringLiteral("start")}));
    }
    {
        Camera camera;
        CallCameraCaptureLifecycle life = camera.make(false);
        // With nothing running there is nothing to stop, so a restart is only a start.
        runTask(life.restart());
        EXPECT_EQ(camera.ops, QStringList{QStringLiteral("start")});
    }
    {
        Camera camera;
        CallCameraCaptureLifecycle life = camera.make(false);
        // A restart does not override a condition that is off: no operation is made.
        life.setEnabled(false);
        runTask(life.restart());
        EXPECT_TRUE(camera.ops.isEmpty());
    }
    {
        Camera camera;
        CallCameraCaptureLifecycle life = camera.make(true);
        // Disposing stops a running capture and is final: neither enabling, nor an active app, nor
        // a restart brings it back.
        life.dispose();
        runTask(life.waitForStop());
        life.setEnabled(true);
        life.setAppActive(true);
        runTask(life.restart());
        EXPECT_EQ(camera.ops, QStringList{QStringLiteral("stop")});
        EXPECT_FALSE(life.wantsCapture());
    }
    {
        Camera camera;
        camera.startResult = false;
        CallCameraCaptureLifecycle life = camera.make(false);
        // A failed start is not remembered, so the next activate tries again. Unlike the arbiter,
        // the lifecycle makes no stop after the failure.
        EXPECT_FALSE(runTask(life.activate()));
        EXPECT_FALSE(runTask(life.activate()));
        EXPECT_EQ(camera.ops, (QStringList{QStringLiteral("start"), QStringLiteral("start")}));
    }
    {
        // This start returns nothing that could report a failure, so having been called counts as
        // success.
        int plain = 0;
        CallCameraCaptureLifecycle life = CallCameraCaptureLifecycle::withPlainStart(
            false, [&] { ++plain; }, []() -> QCoro::Task<void> { co_return; });
        EXPECT_TRUE(runTask(life.activate()));
        EXPECT_EQ(plain, 1);
    }
}

} // namespace qelt
