/*
 * Checks a gate that coroutines wait at until it is set active, with cancellation for each waiter.
 * waitOn starts a waiter and notes in an Outcome how it ended, while the tests open, close or
 * cancel around it and use waiterCount() to see who is still held.
 */
#include "CallCaptureReadiness070/CallCaptureReadiness070.h"

#include "Harness/TestTask.h"
#include "Support/Error.h"

#include <gtest/gtest.h>

#include <thread>

namespace qelt {

using test::runTask;
using test::waitUntil;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    bool done = false;
    bool cancelled = false;
};

// Holds the gate and `out` by reference, so both must outlive the task. `done` is set after a
// release and after a cancellation alike; `cancelled` tells them apart.
QCoro::Task<void> waitOn(CallCaptureReadiness070& gate, CancelToken token, Outcome& out)
{
    try {
        co_await gate.waitUntilActive(token);
    } catch (const CancellationError&) {
        out.cancelled = true;
    }
    out.done = true;
}

} // namespace

TEST(CallCaptureReadiness070, OpeningReleasesEveryWaiterAndClosingNone)
{
    CallCaptureReadiness070 open(true);
    runTask(open.waitUntilActive());

    CallCaptureReadiness070 gate(false);
    Outcome a, b, c;
    auto ta = waitOn(gate, CancelToken(), a);
    auto tb = waitOn(gate, CancelToken(), b);
    auto tc = waitOn(gate, CancelToken(), c);
    EXPECT_EQ(gate.waiterCount(), 3u);
    gate.setActive(false);
    // Nothing signals that a waiter stayed put, so the test allows 30 ms for a wrong release to
    // show.
    EXPECT_FALSE(waitUntil([&] { return a.done || b.done || c.done; }, 30ms));
    gate.setActive(true);
    EXPECT_EQ(gate.waiterCount(), 0u);
    runTask(std::move(ta));
    runTask(std::move(tb));
    runTask(std::move(tc));
    EXPECT_FALSE(a.cancelled || b.cancelled || c.cancelled);
}

TEST(CallCaptureReadiness070, ACallerReleasedIntoAClosedGateWaitsAgain)
{
    CallCaptureReadiness070 gate(false);
    Outcome a;
    auto task = waitOn(gate, CancelToken(), a);
    gate.setActive(true);
    gate.setActive(false); // before the released caller runs
    // Being released is not enough: the caller looks at the gate again when it runs, finds it
    // closed and is counted as a waiter once more.
    EXPECT_FALSE(waitUntil([&] { return a.done; }, 30ms));
    EXPECT_EQ(gate.waiterCount(), 1u);
    gate.setActive(true);
    runTask(std::move(task));
    EXPECT_FALSE(a.cancelled);
}

TEST(CallCaptureReadiness070, CancellingOneWaiterLeavesTheOther)
{
    CallCaptureReadiness070 gate(false);
    CancelToken cancelled;
    Outcome a, b;
    auto ta = waitOn(gate, cancelled, a);
    auto tb = waitOn(gate, CancelToken(), b);
    // The copy of the token cancels the same wait, and join() makes sure cancel() has returned
    // before the task is run to its end.
    std::thread([cancelled] { cancelled.cancel(); }).join(); // from another thread
    runTask(std::move(ta));
    EXPECT_TRUE(a.cancelled);
    EXPECT_EQ(gate.waiterCount(), 1u);
    EXPECT_FALSE(b.done);
    gate.setActive(true);
    runTask(std::move(tb));
    EXPECT_FALSE(b.cancelled);
}

TEST(CallCaptureReadiness070, AnAlreadyCancelledCallerFailsEvenWhenOpen)
{
    CallCaptureReadiness070 gate(true);
    CancelToken token;
    token.cancel();
    Outcome a;
    // Cancellation takes precedence over an open gate, so this caller must not get through.
    runTask(waitOn(gate, token, a));
    EXPECT_TRUE(a.cancelled);
}

} // namespace qelt
