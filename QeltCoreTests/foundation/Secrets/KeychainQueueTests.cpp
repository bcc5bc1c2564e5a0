#include "Secrets/KeychainError.h"
#include "Secrets/KeychainQueue.h"

#include "Harness/TestTask.h"
#include "SecretsTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qelt {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// A job that does not answer until the test opens the gate.
struct Gate {
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
    void wait() const { opened.wait(); }
};

// Runs the queue empty: a job queued last has run once this returns.
void drainQueue()
{
    runTask(KeychainQueue::run([] {}));
}

// Counts the main thread's timer ticks, so a test can tell whether the thread ran
// its event loop while it waited: with a blocking wait no tick could fire.
struct MainLoopTicks {
    QTimer timer;
    int ticks = 0;
    MainLoopTicks()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(1);
    }
};

TEST(KeychainQueueTests, JobsRunOnTheKeychainThreadAndResumeOnTheCaller)
{
    QThread* const main = QThread::currentThread();
    QThread* ranOn = nullptr;
    QThread* resumedOn = nullptr;
    const int answer = runTask([&]() -> QCoro::Task<int> {
        auto job = KeychainQueue::run([&] {
            ranOn = QThread::currentThread();
            return 42;
        });
        const int value = co_await std::move(job);
        resumedOn = QThread::currentThread();
        co_return value;
    }());
    EXPECT_EQ(answer, 42);
    ASSERT_NE(ranOn, nullptr);
    EXPECT_NE(ranOn, main);
    EXPECT_EQ(ranOn->objectName(), QStringLiteral("qelt.keychain"));
    EXPECT_EQ(resumedOn, main);
}

TEST(KeychainQueueTests, ErrorsOfTheJobReachTheCaller)
{
    struct Row {
        const char* what;
        std::function<void()> job;
        std::optional<KeychainError> keychainError;
    };
    const Row rows[] = {
        {"locked", [] { throw KeychainError::locked(); }, KeychainError::locked()},
        {"unexpected", [] { throw KeychainError::unexpected(-1007); }, KeychainError::unexpected(-1007)},
        {"other", [] { throw std::runtime_error("other"); }, std::nullopt},
    };
    for (const Row& row : rows) {
        try {
            runTask(KeychainQueue::run(row.job));
            ADD_FAILURE() << row.what << ": no error";
        } catch (const KeychainError& error) {
            EXPECT_EQ(std::optional<KeychainError>(error), row.keychainError) << row.what;
        } catch (const std::runtime_error&) {
            EXPECT_FALSE(row.keychainError) << row.what;
        }
        // The blocking form from a worker thread gives the same.
        std::optional<KeychainError> blocking;
        bool other = false;
        std::thread worker([&] {
            try {
                blocking = test::keychainErrorOf([&] { KeychainQueue::runBlocking(row.job); });
            } catch (const std::runtime_error&) {
                other = true;
            }
        });
        worker.join();
        EXPECT_EQ(blocking, row.keychainError) << row.what;
        EXPECT_EQ(other, !row.keychainError) << row.what;
    }
}

TEST(KeychainQueueTests, JobsRunOneAtATimeInTheOrderAsked)
{
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    const auto job = [&](int n) {
        return [&, n] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            std::this_thread::sleep_for(1ms);
            order.push_back(n);
            running.fetch_sub(1);
        };
    };
    std::vector<QCoro::Task<void>> awaited;
    std::vector<KeychainQueue::Pending<void>> started;
    for (int n = 0; n < 12; ++n) {
        if (n % 2)
            started.push_back(KeychainQueue::start(job(n)));
        else
            awaited.push_back(KeychainQueue::run(job(n)));
    }
    for (auto& task : awaited)
        runTask(std::move(task));
    for (auto& pending : started)
        pending.get();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_FALSE(overlapped.load());
}

// The GUI thread never waits for the keychain: a job that does not answer ends the
// wait with `locked` after the time-out, and the main event loop runs all the while.
TEST(KeychainQueueTests, AJobThatNeverAnswersTimesOutWhileTheMainLoopRuns)
{
    Gate gate;
    MainLoopTicks loop;
    std::optional<int> ticksWhenAnswered;
    std::optional<KeychainError> error;
    runTask([&]() -> QCoro::Task<void> {
        try {
            auto job = KeychainQueue::run([&] { gate.wait(); }, {200ms});
            co_await std::move(job);
        } catch (const KeychainError& e) {
            error = e;
        }
        ticksWhenAnswered = loop.ticks;
    }());
    EXPECT_EQ(error, KeychainError::locked());
    ASSERT_TRUE(ticksWhenAnswered);
    EXPECT_GT(*ticksWhenAnswered, 0) << "the main thread was blocked while the keychain job hung";

    // The late answer goes nowhere; the queue goes on once the job ends.
    gate.open.set_value();
    EXPECT_EQ(runTask(KeychainQueue::run([] { return 7; })), 7);
}

TEST(KeychainQueueTests, TheBlockingFormTimesOutToo)
{
    Gate gate;
    std::optional<KeychainError> error;
    std::thread worker([&] {
        error = test::keychainErrorOf([&] { KeychainQueue::runBlocking([&] { gate.wait(); }, {100ms}); });
    });
    worker.join();
    EXPECT_EQ(error, KeychainError::locked());
    gate.open.set_value();
    drainQueue();
}

// Behind a job that hangs, a job whose caller gave up is skipped, unless it must run.
TEST(KeychainQueueTests, AJobGivenUpBeforeItStartsRunsOnlyWhenItMust)
{
    struct Row {
        const char* what;
        KeychainQueue::WhenAbandoned whenAbandoned;
        bool runs;
    };
    const Row rows[] = {
        {"skip", KeychainQueue::WhenAbandoned::skip, false},
        {"run anyway", KeychainQueue::WhenAbandoned::runAnyway, true},
    };
    for (const Row& row : rows) {
        Gate gate;
        std::atomic<bool> ran{false};
        auto hanging = KeychainQueue::start([&] { gate.wait(); });
        std::optional<KeychainError> error;
        try {
            runTask(KeychainQueue::run([&] { ran = true; }, {50ms, row.whenAbandoned}));
        } catch (const KeychainError& e) {
            error = e;
        }
        EXPECT_EQ(error, KeychainError::locked()) << row.what;
        gate.open.set_value();
        hanging.get();
        drainQueue();
        EXPECT_EQ(ran.load(), row.runs) << row.what;
    }
}

// A job its caller holds back (until a lease ends, say) neither runs nor times out
// until it is queued, from whichever thread; from then on it answers or times out as
// any other.
TEST(KeychainQueueTests, AJobHeldBackByItsCallerCountsItsTimeOutFromItsQueueing)
{
    struct Row {
        const char* what;
        bool fromAnotherThread;
        bool hangs;
    };
    const Row rows[] = {
        {"queued here", false, false},
        {"queued by another thread", true, false},
        {"queued by another thread, then hanging", true, true},
    };
    for (const Row& row : rows) {
        Gate gate;
        MainLoopTicks loop;
        std::atomic<bool> ran{false};
        KeychainQueue::Enqueue held;
        std::optional<int> answer;
        std::optional<KeychainError> error;
        bool done = false;
        // Named: the coroutine lives on after this statement and uses its captures.
        const auto body = [&]() -> QCoro::Task<void> {
            try {
                auto job = KeychainQueue::runScheduled(
                    [&] {
                        ran = true;
                        if (row.hangs)
                            gate.wait();
                        return 5;
                    },
                    [&](KeychainQueue::Enqueue enqueue) { held = std::move(enqueue); }, {50ms});
                answer = co_await std::move(job);
            } catch (const KeychainError& e) {
                error = e;
            }
            done = true;
        };
        QCoro::Task<void> task = body();
        // Held back for 200 ticks of 1 ms, four times its time-out.
        ASSERT_TRUE(test::waitUntil([&] { return loop.ticks >= 200; })) << row.what;
        EXPECT_FALSE(ran.load()) << row.what;
        EXPECT_FALSE(done) << row.what;
        ASSERT_TRUE(held) << row.what;
        if (row.fromAnotherThread)
            std::thread([&] { held(); }).join();
        else
            held();
        runTask(std::move(task));
        EXPECT_EQ(answer, row.hangs ? std::nullopt : std::optional<int>(5)) << row.what;
        EXPECT_EQ(error, row.hangs ? std::optional<KeychainError>(KeychainError::locked()) : std::nullopt)
            << row.what;
        gate.open.set_value();
        drainQueue();
    }
}

TEST(KeychainQueueTests, AJobOnTheKeychainThreadRunsAtOnce)
{
    // A job that waits for another would wait for itself; it runs in place instead.
    const int answer = runTask(KeychainQueue::run([] {
        return KeychainQueue::runBlocking([] { return KeychainQueue::isCurrentThread() ? 1 : 0; }, {50ms});
    }));
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(KeychainQueue::isCurrentThread());
}

// While the job waits for the user at a prompt, several time-outs pass and the caller
// still waits; after the prompt the time-out counts again.
TEST(KeychainQueueTests, APromptShownHoldsTheTimeOutUntilItIsGone)
{
    struct Row {
        const char* what;
        bool blocking;
        bool hangsAfterThePrompt;
    };
    const Row rows[] = {
        {"awaited, answered late", false, false},
        {"awaited, hangs after the prompt", false, true},
        {"blocking, answered late", true, false},
        {"blocking, hangs after the prompt", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Gate answered;
        Gate afterPrompt;
        if (!row.hangsAfterThePrompt)
            afterPrompt.open.set_value();
        auto job = [&] {
            {
                KeychainQueue::PromptShown prompt;
                answered.wait();
            }
            afterPrompt.wait();
            return 5;
        };
        std::atomic<bool> done{false};
        std::optional<int> value;
        std::optional<KeychainError> error;
        std::thread worker;
        std::optional<QCoro::Task<void>> waiting;
        // Named: the coroutine reads its captures after the statement that started it.
        auto await = [&]() -> QCoro::Task<void> {
            try {
                auto running = KeychainQueue::run(job, {100ms});
                value = co_await std::move(running);
            } catch (const KeychainError& e) {
                error = e;
            }
            done = true;
        };
        if (row.blocking) {
            worker = std::thread([&] {
                error = test::keychainErrorOf([&] { value = KeychainQueue::runBlocking(job, {100ms}); });
                done = true;
            });
        } else {
            waiting.emplace(await());
        }
        QTest::qWait(500); // five time-outs while the user looks at the prompt
        EXPECT_FALSE(done.load()) << "the wait ended while the prompt was shown";
        answered.open.set_value();
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
        if (worker.joinable())
            worker.join();
        if (row.hangsAfterThePrompt) {
            EXPECT_EQ(error, KeychainError::locked());
            afterPrompt.open.set_value();
        } else {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(value, 5);
        }
        drainQueue();
    }
}

} // namespace
} // namespace qelt
