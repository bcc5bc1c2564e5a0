// A module the program loads once: whoever asks from the main thread while it loads, by a
// callback or awaited, is answered there after the one load on the module's worker (never a
// context gone meanwhile), a failed load's reason reaches each, and once loaded every answer
// comes at once.

#include "Shell/ProgramModule.h"

#include "Support/SharedTask.h"

#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>

using namespace qelt;

namespace {

struct Answer {
    const void* entry = nullptr;
    QString error;
};

const QString missingReason =
    QStringLiteral("не найден модуль мультимедиа libqelt-multimedia-missing.so, переустановите приложение");

} // namespace

TEST(SharedModule, EveryoneAskingDuringTheLoadHearsTheOneFailedLoadsReasonOnTheMainThread)
{
    QThread* const main = QThread::currentThread();
    QSemaphore go;
    std::atomic<int> loads{0};
    std::atomic<bool> onMain{false};
    SharedModule<Answer> module(QStringLiteral("test module"), [&] {
        ++loads;
        onMain = QThread::currentThread() == main;
        go.acquire();
        return Answer{nullptr, missingReason};
    });

    std::vector<QString> heard;
    QObject context;
    module.whenLoaded(&context, [&](const Answer& answer) {
        EXPECT_EQ(QThread::currentThread(), main);
        heard.push_back(QStringLiteral("first ") + answer.error);
    });
    bool goneHeard = false;
    {
        QObject gone;
        module.whenLoaded(&gone, [&](const Answer&) { goneHeard = true; });
    }
    const Answer* awaited = nullptr;
    QThread* resumedOn = nullptr;
    startDetached([&]() -> QCoro::Task<void> {
        awaited = co_await module.loaded();
        resumedOn = QThread::currentThread();
    });
    module.whenLoaded(&context, [&](const Answer& answer) { heard.push_back(QStringLiteral("last ") + answer.error); });
    EXPECT_FALSE(module.done());
    EXPECT_TRUE(heard.empty()) << "nobody waits on the main thread";
    EXPECT_EQ(awaited, nullptr);

    go.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heard.size() == 2 && awaited; }, 10'000));
    EXPECT_EQ(heard, (std::vector<QString>{QStringLiteral("first ") + missingReason,
                                           QStringLiteral("last ") + missingReason}))
        << "in the order asked";
    EXPECT_EQ(resumedOn, main);
    EXPECT_EQ(awaited, &module.shared());
    EXPECT_EQ(awaited->entry, nullptr);
    EXPECT_EQ(awaited->error, missingReason);
    // Its answer was due before the last one's.
    EXPECT_FALSE(goneHeard) << "a context gone before the load ended hears nothing";
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(onMain);

    // Loaded: the answers come at once, with no second load.
    ASSERT_TRUE(module.done());
    bool atOnce = false;
    module.whenLoaded(&context, [&](const Answer& answer) { atOnce = answer.error == missingReason; });
    EXPECT_TRUE(atOnce);
    const Answer* again = nullptr;
    startDetached([&]() -> QCoro::Task<void> { again = co_await module.loaded(); });
    EXPECT_EQ(again, awaited);
    EXPECT_EQ(loads, 1);
}

// A test's load stands in for the module's: asked at once on the asking thread, or on the
// module's worker when onWorker() made it.
TEST(SharedModule, AGivenLoadIsAskedAtOnceUnlessItIsMadeToRunOnTheWorker)
{
    QThread* const main = QThread::currentThread();
    std::atomic<int> moduleLoads{0};
    SharedModule<Answer> module(QStringLiteral("test module"), [&] {
        ++moduleLoads;
        return Answer{};
    });
    const Answer given{&moduleLoads, {}};
    for (const bool worker : {false, true}) {
        SCOPED_TRACE(worker ? "on the worker" : "at once");
        std::atomic<QThread*> ranOn{nullptr};
        SharedModule<Answer>::Loader load = [&]() -> const Answer& {
            ranOn = QThread::currentThread();
            return given;
        };
        if (worker)
            load = SharedModule<Answer>::onWorker(load);

        const Answer* called = nullptr;
        QObject context;
        module.whenLoaded(&context, [&](const Answer& answer) { called = &answer; }, load);
        EXPECT_EQ(called != nullptr, !worker);
        const Answer* awaited = nullptr;
        startDetached([&]() -> QCoro::Task<void> { awaited = co_await module.loaded(load); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return called && awaited; }, 10'000));
        EXPECT_EQ(called, &given);
        EXPECT_EQ(awaited, &given);
        EXPECT_EQ(ranOn.load() == main, !worker);
        EXPECT_EQ(&module.get(load), &given);
    }
    EXPECT_EQ(moduleLoads, 0) << "the module's own load is never asked for a given one";
    EXPECT_FALSE(module.done());
}
