#include "Harness/TestTask.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>
#include <utility>

namespace qelt::test {
namespace {

using std::chrono::milliseconds;

// Holds a coroutine suspended until the test opens it; opening resumes it right
// there, on the caller's stack, as a late network answer would from the event loop.
struct Gate {
    std::coroutine_handle<> waiting;
    int value = 0;
    bool fail = false;

    auto wait()
    {
        struct Awaiter {
            Gate* gate;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiting = handle; }
            int await_resume() const
            {
                if (gate->fail)
                    throw std::runtime_error("late failure");
                return gate->value;
            }
        };
        return Awaiter{this};
    }

    void open(int answer, bool failing = false)
    {
        value = answer;
        fail = failing;
        if (auto handle = std::exchange(waiting, {}))
            handle.resume();
    }
};

QCoro::Task<int> waitFor(Gate& gate, bool& finished)
{
    const int value = co_await gate.wait();
    finished = true;
    co_return value;
}

// Opens the gate while this run is waiting, then answers its own value later.
QCoro::Task<int> openThenAnswer(Gate& gate, int lateValue, bool lateFailure, int answer)
{
    gate.open(lateValue, lateFailure);
    co_await QCoro::sleepFor(milliseconds(1));
    co_return answer;
}

// Every run goes through one frame, so a later run's state sits where an earlier
// run's did: a late writer into the earlier frame would land in the later run.
[[gnu::noinline]] int run(QCoro::Task<int> task, milliseconds timeout = milliseconds(5000))
{
    return runTask(std::move(task), timeout);
}

TEST(RunTask, AnswersTheValueOrRethrowsTheError)
{
    Gate gate;
    bool finished = false;
    auto pending = waitFor(gate, finished);
    QTimer::singleShot(1, [&] { gate.open(7); });
    EXPECT_EQ(runTask(std::move(pending)), 7);
    EXPECT_TRUE(finished);

    EXPECT_EQ(runTask([]() -> QCoro::Task<int> { co_return 3; }()), 3);

    auto failing = waitFor(gate, finished);
    QTimer::singleShot(1, [&] { gate.open(0, true); });
    EXPECT_THROW(runTask(std::move(failing)), std::runtime_error);
}

TEST(RunTask, ATimeOutFailsTheTestEvenWhenTheCallerCatchesIt)
{
    Gate gate;
    bool finished = false;
    EXPECT_NONFATAL_FAILURE(
        {
            try {
                runTask(waitFor(gate, finished), milliseconds(10));
            } catch (...) {
            }
        },
        "task did not finish in 10 ms");

    Gate voidGate;
    auto never = [](Gate& g) -> QCoro::Task<void> { co_await g.wait(); };
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(runTask(never(voidGate), milliseconds(10)), TaskTimedOut),
                            "did not finish");
    gate.open(0);
    voidGate.open(0);
    EXPECT_TRUE(finished);
}

// A task that times out and finishes later, while another run waits, must leave
// that run's answer alone (and, under AddressSanitizer, touch no dead frame).
TEST(RunTask, ATaskFinishingAfterItsTimeOutLeavesLaterRunsAlone)
{
    struct Case {
        const char* name;
        bool lateFailure;
    };
    for (const Case& c : {Case{"late value", false}, Case{"late error", true}}) {
        SCOPED_TRACE(c.name);
        Gate gate;
        bool finished = false;
        EXPECT_NONFATAL_FAILURE(EXPECT_THROW(run(waitFor(gate, finished), milliseconds(10)), TaskTimedOut),
                                "did not finish");
        EXPECT_FALSE(finished);

        EXPECT_EQ(run(openThenAnswer(gate, 1, c.lateFailure, 2)), 2);
        EXPECT_EQ(finished, !c.lateFailure);
        EXPECT_EQ(run(openThenAnswer(gate, 5, false, 4)), 4); // the gate is empty now
    }
}

TEST(RunTask, ATaskFinishingAfterItsTimeOutOutsideAnyRunIsHarmless)
{
    Gate gate;
    bool finished = false;
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(run(waitFor(gate, finished), milliseconds(10)), TaskTimedOut),
                            "did not finish");
    QEventLoop loop;
    QTimer::singleShot(1, [&] { gate.open(1); });
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(finished);
    EXPECT_EQ(run(openThenAnswer(gate, 0, false, 6)), 6);
}

} // namespace
} // namespace qelt::test
