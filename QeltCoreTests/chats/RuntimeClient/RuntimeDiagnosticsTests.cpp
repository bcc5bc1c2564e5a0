// The diagnostics buffer and its flush schedule over the fake server: which samples
// are kept, batches of at most 20 a minute apart, and nothing of one sign-in sent or
// rescheduled under another. The waits between flushes are the test's to release.

#include "RuntimeClient/RuntimeFixture.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <deque>

using namespace qelt;
using namespace qelt::test;

namespace {

using Sample = RuntimeSample071;

class RuntimeDiagnostics : public RuntimeServerTest {
protected:
    struct Wait {
        double seconds;
        std::shared_ptr<QPromise<void>> done;
        std::shared_ptr<bool> resumed;
    };
    std::deque<Wait> waits;
    std::vector<double> delays;
    // Requests of the runtime under way: a released flush has settled when its wait
    // resumed and none is left.
    std::shared_ptr<int> sending = std::make_shared<int>(0);

    void SetUp() override
    {
        signIn(QStringLiteral("u1"));
        RuntimeClient071::Ports ports = RuntimeClient071::livePorts(*client);
        ports.wait = [this](double seconds) -> QCoro::Task<void> {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            auto resumed = std::make_shared<bool>(false);
            waits.push_back({seconds, promise, resumed});
            delays.push_back(seconds);
            QFuture<void> future = promise->future();
            co_await future;
            *resumed = true;
        };
        ports.optional = counted(std::move(ports.optional));
        ports.request = counted(std::move(ports.request));
        spool = folder.filePath(QStringLiteral("cache_json/mac-runtime071"));
        runtime = std::make_unique<RuntimeClient071>(std::move(ports), spool, 7, [this] { return clock; });
        runtime->setAccount(QStringLiteral("u1"));
        features(false, true);
        ASSERT_TRUE(runTask(runtime->refreshFeatures()).diagnostics);
    }
    void TearDown() override
    {
        runtime.reset();
        while (!waits.empty())
            release();
    }
    using Send = std::function<QCoro::Task<JSONValue>(APIRequest)>;
    Send counted(Send inner)
    {
        return [inner = std::move(inner), count = sending](APIRequest request) -> QCoro::Task<JSONValue> {
            ++*count;
            struct Done {
                std::shared_ptr<int> count;
                ~Done() { --*count; }
            } done{count};
            auto answer = inner(std::move(request));
            co_return co_await std::move(answer);
        };
    }
    // Ends the oldest wait and lets the flush behind it send and settle. Waits for what
    // happened rather than a fixed time: a loaded machine took over two seconds to post.
    void release()
    {
        ASSERT_FALSE(waits.empty());
        Wait w = waits.front();
        waits.pop_front();
        w.done->finish();
        QDeadlineTimer patience(std::chrono::seconds(30));
        while (runtime && !patience.hasExpired() && !(*w.resumed && *sending == 0))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
    void record(qint64 ms, std::optional<quint64> revision = std::nullopt, QString owner = QStringLiteral("u1"))
    {
        runtime->record(Sample{Sample::Kind::http, ms, Sample::Outcome::ok}, owner, revision);
    }
    QJsonArray batches() { return runtimeLog()[QStringLiteral("samples")].toArray(); }
    static std::vector<qint64> durations(const QJsonValue& batch)
    {
        std::vector<qint64> out;
        for (const QJsonValue& s : batch[QStringLiteral("samples")].toArray())
            out.push_back(s[QStringLiteral("durationMs")].toInteger());
        return out;
    }
    static std::vector<qint64> range(qint64 from, qint64 to)
    {
        std::vector<qint64> out;
        for (qint64 i = from; i < to; ++i)
            out.push_back(i);
        return out;
    }
};

TEST_F(RuntimeDiagnostics, TheFirstSampleGoesAtOnceThenBatchesOfTwentyAMinuteApart)
{
    for (qint64 i = 0; i < 45; ++i)
        record(i);
    EXPECT_EQ(runtime->bufferedSamples().size(), 45u);
    ASSERT_EQ(waits.size(), 1u) << "one flush pending, whatever arrives meanwhile";

    release();
    ASSERT_EQ(batches().size(), 1);
    const QJsonValue first = batches()[0];
    EXPECT_EQ(durations(first), range(0, 20)) << "the oldest first";
    EXPECT_EQ(first[QStringLiteral("platform")].toString(), QStringLiteral("ios"));
    EXPECT_EQ(first[QStringLiteral("build")].toInt(), 7);
    const QJsonObject sample = first[QStringLiteral("samples")].toArray()[0].toObject();
    EXPECT_EQ(sample, (QJsonObject{{"kind", "http"}, {"durationMs", 0}, {"outcome", "ok"}}));

    clock += 60;
    release();
    clock += 60;
    record(45);
    release();
    ASSERT_EQ(batches().size(), 3);
    EXPECT_EQ(durations(batches()[1]), range(20, 40));
    EXPECT_EQ(durations(batches()[2]), range(40, 46));
    EXPECT_FALSE(runtime->isFlushPending());

    // Ten seconds after the last flush started, a new sample waits the other fifty.
    clock += 10;
    record(99);
    EXPECT_EQ(delays, (std::vector<double>{0, 60, 60, 50}));
}

TEST_F(RuntimeDiagnostics, OnlySamplesOfTheBoundSignInAreKeptAndTheBufferHoldsAHundred)
{
    const quint64 revision = client->cache().scope().generation;
    record(1, revision + 1);
    record(2, std::nullopt, QStringLiteral("u2"));
    runtime->record(Sample{Sample::Kind::http, 3, Sample::Outcome::ok}, std::nullopt, std::nullopt);
    EXPECT_TRUE(runtime->bufferedSamples().empty());
    EXPECT_FALSE(runtime->isFlushPending());

    for (qint64 i = 0; i < 101; ++i)
        record(i, i % 2 ? std::optional<quint64>(revision) : std::optional<quint64>());
    ASSERT_EQ(runtime->bufferedSamples().size(), 100u);
    EXPECT_EQ(runtime->bufferedSamples().front().durationMs, 1) << "the oldest went";
    EXPECT_EQ(runtime->bufferedSamples().back().durationMs, 100);

    // Diagnostics switched off: the buffer and the pending flush go.
    features(false, false);
    runTask(runtime->refreshFeatures());
    EXPECT_TRUE(runtime->bufferedSamples().empty());
    EXPECT_FALSE(runtime->isFlushPending());
    record(5);
    EXPECT_TRUE(runtime->bufferedSamples().empty());
    release();
    EXPECT_EQ(batches().size(), 0);
}

TEST_F(RuntimeDiagnostics, AFailedRequestLosesItsBatchAndTheRestFollowsAMinuteLater)
{
    server->force(QStringLiteral("/api/runtime/diagnostics"), TestServer::Answer(500, R"({"message":"нет"})"));
    for (qint64 i = 0; i < 25; ++i)
        record(i);
    release();
    EXPECT_EQ(requestCount(QStringLiteral("/api/runtime/diagnostics")), 1);
    EXPECT_EQ(runtime->bufferedSamples().size(), 5u);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits.front().seconds, 60);
    clock += 60;
    release();
    ASSERT_EQ(batches().size(), 1);
    EXPECT_EQ(durations(batches()[0]), range(20, 25));
}

// A sign-out or another sign-in while a flush waits or its request is in flight: nothing
// of the first sign-in is sent, and its late answer leaves the new one's schedule alone.
TEST_F(RuntimeDiagnostics, AnotherSignInBetweenRequestAndAnswerKeepsItsOwnSchedule)
{
    record(1);
    runtime->setAccount(std::nullopt);
    release();
    EXPECT_EQ(requestCount(QStringLiteral("/api/runtime/diagnostics")), 0) << "cancelled while it waited";

    runtime->setAccount(QStringLiteral("u1"));
    ASSERT_TRUE(runTask(runtime->refreshFeatures()).diagnostics);
    record(2);
    server->force(QStringLiteral("/api/runtime/diagnostics"), TestServer::Answer(200, "{}", {}, 300));
    auto inFlight = runtime->flush(runtime->generation());
    // u2 signs in while u1's batch waits for its answer.
    signIn(QStringLiteral("u2"));
    runtime->setAccount(QStringLiteral("u2"));
    ASSERT_TRUE(runTask(runtime->refreshFeatures()).diagnostics);
    record(3, std::nullopt, QStringLiteral("u2"));
    ASSERT_TRUE(runtime->isFlushPending());
    runTask(std::move(inFlight));
    EXPECT_TRUE(runtime->isFlushPending()) << "u1's answer took over u2's pending flush";
    ASSERT_EQ(runtime->bufferedSamples().size(), 1u);
    EXPECT_EQ(runtime->bufferedSamples()[0].durationMs, 3);
    while (!waits.empty())
        release();
    EXPECT_EQ(requestCount(QStringLiteral("/api/runtime/diagnostics")), 2);
    ASSERT_EQ(batches().size(), 1) << "the forced answer kept u1's batch out of the log";
    EXPECT_EQ(durations(batches()[0]), std::vector<qint64>{3});
}

} // namespace
