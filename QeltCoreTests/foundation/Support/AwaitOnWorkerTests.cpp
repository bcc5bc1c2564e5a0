#include "Support/AwaitOnWorker.h"

#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

namespace qelt {

namespace {

struct Threads {
    QThread* ran = nullptr;
    QThread* resumed = nullptr;
};

QCoro::Task<void> awaitThreads(SerialQueue& worker, Threads& seen, bool& done)
{
    auto running = awaitOnWorker(worker, [] { return QThread::currentThread(); });
    seen.ran = co_await std::move(running);
    seen.resumed = QThread::currentThread();
    done = true;
}

} // namespace

// From the main thread and from a thread of its own with its own loop: the work runs on
// the worker, and the awaiter goes on where it awaited, from its loop, never inside the
// worker's job.
TEST(AwaitOnWorker, TheWorkRunsOnTheWorkerAndTheAwaiterGoesOnOnItsOwnThread)
{
    SerialQueue worker(QStringLiteral("qelt.test-await"));
    const QThread* workerThread = test::runTask(awaitOnWorker(worker, [] { return QThread::currentThread(); }));

    {
        SCOPED_TRACE("main thread");
        Threads seen;
        bool done = false;
        auto awaiting = awaitThreads(worker, seen, done);
        worker.drain();
        // The work is done, and the awaiter still waits for its loop.
        EXPECT_FALSE(done);
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
        EXPECT_EQ(seen.ran, workerThread);
        EXPECT_EQ(seen.resumed, QThread::currentThread());
    }
    {
        SCOPED_TRACE("a thread of its own");
        QThread other;
        other.start();
        QObject context;
        context.moveToThread(&other);
        Threads seen;
        bool done = false;
        std::promise<void> finished;
        QMetaObject::invokeMethod(&context, [&] {
            [](SerialQueue& worker, Threads& seen, bool& done, std::promise<void>& finished) -> QCoro::Task<void> {
                auto awaiting = awaitThreads(worker, seen, done);
                co_await std::move(awaiting);
                finished.set_value();
            }(worker, seen, done, finished);
        });
        const bool inTime = finished.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        other.quit();
        other.wait();
        ASSERT_TRUE(inTime);
        EXPECT_EQ(seen.ran, workerThread);
        EXPECT_EQ(seen.resumed, &other);
    }
}

TEST(AwaitOnWorker, AnExceptionOfTheWorkReachesTheAwaiter)
{
    SerialQueue worker(QStringLiteral("qelt.test-await"));
    auto failing = awaitOnWorker(worker, []() -> int { throw std::runtime_error("disk gone"); });
    try {
        test::runTask(std::move(failing));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk gone");
    }
    // The worker goes on.
    EXPECT_EQ(test::runTask(awaitOnWorker(worker, [] { return 7; })), 7);
}

// Whoever dropped the awaiting task, the work runs, and the coroutine that awaited it
// goes on to its end.
TEST(AwaitOnWorker, WorkWhoseAwaiterIsGoneStillRuns)
{
    SerialQueue worker(QStringLiteral("qelt.test-await"));
    std::atomic<bool> ran{false};
    bool wentOn = false;
    {
        auto awaiting = [](SerialQueue& worker, std::atomic<bool>& ran, bool& wentOn) -> QCoro::Task<void> {
            auto running = awaitOnWorker(worker, [&ran] { ran = true; });
            co_await std::move(running);
            wentOn = true;
        }(worker, ran, wentOn);
    }
    worker.drain();
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(test::waitUntil([&] { return wentOn; }));
}

} // namespace qelt
