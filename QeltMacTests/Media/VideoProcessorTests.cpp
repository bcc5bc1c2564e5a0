#include "Media/VideoProcessor.h"

#include "Harness/TempHome.h"
#include "Harness/TestTask.h"
#include "Media/TempMedia.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPromise>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QCoro/QCoroFuture>
#include <gtest/gtest.h>

#include <map>

using namespace qelt;
using namespace qelt::test;
using namespace qelt::VideoCompressionPolicy;

namespace {

// Runs the event loop until the condition holds (the workers answer through it); bounded
// so that a condition that never comes fails instead of hanging.
bool spinUntil(const std::function<bool()>& holds)
{
    // WaitForMoreEvents sleeps until something arrives; the timer wakes it every 20 ms, so the
    // condition is looked at again even when nothing else happens. With the timer alone, 2000
    // turns are about 40 seconds; other events use up turns too.
    QTimer tick;
    tick.start(20);
    for (int turns = 0; !holds() && turns < 2000; ++turns)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Asked once more, since the last turn may have made it true.
    return holds();
}

QUrl url(const QString& name) { return QUrl::fromLocalFile("/videos/" + name); }

// Passes scripted by their quality: the output's size, a failure, a cancel.
struct Script {
    // Filled by position in the table below, so the order of the fields matters: P{90, false,
    // true} writes 90 bytes, does not throw and reports a cancel.
    struct Pass {
        std::optional<qint64> size; // none: the pass writes nothing
        bool throws = false;
        bool cancels = false;
    };
    std::map<VideoCompressionPass, Pass> passes;
    std::vector<std::pair<QUrl, VideoCompressionPass>> ran;
    // Filled by the runner as it "writes" an output and read by sizeOf(). The source is not in it:
    // its size goes to run() as an argument.
    std::map<QUrl, qint64> sizes;
    bool cancelAfterFirst = false;

    PassRunner runner()
    {
        return [this](QUrl source, VideoCompressionPass pass) -> QCoro::Task<PassResult> {
            // Noted before a scripted failure throws, so a failed pass counts as run.
            ran.emplace_back(source, pass);
            // A pass the script does not mention gets a default Pass here, which writes nothing.
            const Pass p = passes[pass];
            if (p.throws)
                throw std::runtime_error("scripted");
            PassResult result;
            // Independent of the cancel flag: a cancelled pass can still name an output, which
            // then has to be among the leftovers.
            if (p.size) {
                result.output = url(pass == VideoCompressionPass::standard ? "out1.mp4" : "out2.mp4");
                sizes[*result.output] = *p.size;
            }
            result.cancelled = p.cancels;
            co_return result;
        };
    }
    SizeOf sizeOf()
    {
        return [this](QUrl file) -> QCoro::Task<std::optional<qint64>> {
            if (!sizes.count(file))
                co_return std::nullopt;
            co_return sizes[file];
        };
    }
};

TEST(VideoCompressionPolicy, WhetherAVideoNeedsWork)
{
    const qint64 limit = 1000;
    MediaRules::VideoInfo unfit{std::nullopt, 1920, 1080, 60, 1000, false, false};
    EXPECT_FALSE(shouldCompress(std::nullopt, unfit, limit)); // unreadable size: sent as it is
    // The limit itself still fits: 1000 bytes go as they are, 1001 do not.
    EXPECT_FALSE(shouldCompress(limit, std::nullopt, limit));
    EXPECT_TRUE(shouldCompress(limit + 1, std::nullopt, limit));
    // Far below the limit, yet its properties alone call for work.
    EXPECT_TRUE(shouldCompress(10, unfit, limit));
}

TEST(VideoCompressionPolicy, RunsVerdictsAndLeftovers)
{
    const qint64 limit = 100;
    const QUrl source = url("source.mov");
    const QUrl out1 = url("out1.mp4"), out2 = url("out2.mp4");
    using P = Script::Pass;
    // Traced for "the second fits": 500 is over 100, the standard pass gives 150, still over, the
    // low pass gives 90, so out2 is sent and out1 is left over. TooLarge carries the size of the
    // last output that was measured, or the source's 500 when there was none.
    const struct Case {
        const char* what;
        qint64 sourceSize;
        std::map<VideoCompressionPass, P> passes;
        bool cancelBefore;
        int passesRun;
        Decision decision;
        // In the order the passes wrote them; neither the file being sent nor the source is
        // listed.
        std::vector<QUrl> leftovers;
    } cases[] = {
        {"the first output fits", 500, {{VideoCompressionPass::standard, P{80}}}, false, 1, Send{out1, true, 80}, {}},
        {"the second fits", 500,
         {{VideoCompressionPass::standard, P{150}}, {VideoCompressionPass::low, P{90}}}, false, 2,
         Send{out2, true, 90}, {out1}},
        {"both too large", 500,
         {{VideoCompressionPass::standard, P{150}}, {VideoCompressionPass::low, P{120}}}, false, 2, TooLarge{120},
         {out1, out2}},
        {"a cancel during the second pass", 500,
         {{VideoCompressionPass::standard, P{150}}, {VideoCompressionPass::low, P{90, false, true}}}, false, 2,
         Cancelled{}, {out1, out2}},
        {"a cancel before the first", 500, {}, true, 0, Cancelled{}, {}},
        {"the first fails over the limit", 500, {{VideoCompressionPass::standard, P{std::nullopt, true}}}, false, 1,
         TooLarge{500}, {}},
        {"the first fails, the source fits", 90, {{VideoCompressionPass::standard, P{std::nullopt, true}}}, false, 1,
         Send{source, false, 90}, {}},
        {"the second fails", 500,
         {{VideoCompressionPass::standard, P{150}}, {VideoCompressionPass::low, P{std::nullopt, true}}}, false, 2,
         TooLarge{150}, {out1}},
        {"a pass writes nothing", 500, {{VideoCompressionPass::standard, P{}}}, false, 1, TooLarge{500}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        script.passes = c.passes;
        const bool cancelBefore = c.cancelBefore;
        const std::function<bool()> cancelled = [cancelBefore] { return cancelBefore; };
        const VideoCompressionPolicy::Run finished = runTask(
            VideoCompressionPolicy::run(source, c.sourceSize, limit, cancelled, script.runner(), script.sizeOf()));
        EXPECT_EQ(int(script.ran.size()), c.passesRun);
        if (script.ran.size() == 2) {
            EXPECT_EQ(script.ran[1].first, out1); // the second pass starts from the first's output
        }
        const Decision verdict = decision(finished, source, limit);
        EXPECT_EQ(verdict, c.decision);
        EXPECT_EQ(leftovers(finished, verdict), c.leftovers);
    }
}

// A pass the test lets finish: it shows its progress and waits to be released.
struct HeldPasses {
    std::vector<std::shared_ptr<QPromise<void>>> gates;
    std::vector<QPointer<VideoPreparationJob>> jobs;
    // Needs an entry for each pass that gets released, as the index is not checked.
    std::vector<qint64> sizes; // per pass, in order
    int started = 0;

    struct Export : VideoExportCancellable {
        int cancels = 0;
        void cancel() override { ++cancels; }
    };
    std::shared_ptr<Export> exporter = std::make_shared<Export>();

    VideoProcessor::PassRunner runner(const QString& folder)
    {
        // The folder is read after the wait, from the lambda's own capture, so the runner has to
        // outlive its passes.
        return [this, folder](QUrl, VideoCompressionPass, QPointer<VideoPreparationJob> job)
                   -> QCoro::Task<PassResult> {
            // From here to the co_await nothing suspends: once a test sees `started` go up, the
            // gate exists and the progress stands at 60.
            const int index = started++;
            jobs.push_back(job);
            job->setRunning(exporter);
            job->setProgress(60);
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            gates.push_back(gate);
            QFuture<void> released = gate->future();
            co_await released;
            const QString out = folder + QStringLiteral("/pass%1.mp4").arg(index + 1);
            QFile file(out);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(int(sizes[std::size_t(index)]), 'v'));
            file.close();
            job->setRunning(nullptr);
            // The cancel is read after the gate opens, so one made while the pass was held is
            // reported with its output.
            co_return PassResult{QUrl::fromLocalFile(out), job->isCancelled()};
        };
    }
};

class VideoProcessorTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        folder = tempMediaDirectory();
        source = home.path() + "/мой ролик.mov";
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        // 500 bytes: over the limit of 100 in the first two tests, exactly at the limit of 500 in
        // the last.
        file.write(QByteArray(500, 's'));
    }
    QUrl sourceURL() const { return QUrl::fromLocalFile(source); }
    // Knows nothing about the video, which leaves the decision to its size.
    static QCoro::Task<std::optional<MediaRules::VideoInfo>> noProbe(QUrl) { co_return std::nullopt; }

    QString folder;
    QString source;
};

TEST_F(VideoProcessorTest, PassesShowTheirProgressFromZeroAndALeftoverGoes)
{
    HeldPasses held;
    held.sizes = {300, 90};
    VideoProcessor processor(held.runner(folder), &noProbe);
    std::vector<VideoPreparationJob*> shown;
    std::optional<VideoPreparation> outcome;
    // Kept in a named variable because the coroutine uses the captures through the lambda, which
    // must live until the task ends.
    auto preparing = [&]() -> QCoro::Task<void> {
        outcome = co_await processor.prepare(sourceURL(), 100, "chat-A",
                                             [&](VideoPreparationJob* j) { shown.push_back(j); });
    };
    auto task = preparing();
    ASSERT_TRUE(spinUntil([&] { return held.started == 1; }));
    ASSERT_EQ(shown.size(), 1u);
    VideoPreparationJob* job = shown[0];
    EXPECT_EQ(job->pass(), 1);
    EXPECT_EQ(job->progress(), 60);
    // Another preparation meanwhile: busy, told whose.
    EXPECT_EQ(runTask(processor.prepare(sourceURL(), 100, "chat-A", {})).kind, VideoPreparation::Kind::busySameOwner);
    EXPECT_EQ(runTask(processor.prepare(sourceURL(), 100, "channel", {})).kind,
              VideoPreparation::Kind::busyOtherOwner);

    // Attached after the first pass reached 60, so it counts only what follows: the drop to zero
    // and the second pass's 60.
    QSignalSpy progress(job, &VideoPreparationJob::progressChanged);
    held.gates[0]->finish();
    ASSERT_TRUE(spinUntil([&] { return held.started == 2; }));
    // The second pass started again from an empty bar.
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(job->pass(), 2);
    EXPECT_EQ(job->progress(), 60);
    held.gates[1]->finish();
    runTask(std::move(task));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, VideoPreparation::Kind::ready);
    EXPECT_TRUE(outcome->compressed);
    EXPECT_EQ(outcome->url.toLocalFile(), folder + "/pass2.mp4");
    EXPECT_EQ(outcome->bytes, 90);
    EXPECT_FALSE(QFileInfo::exists(folder + "/pass1.mp4"));
    EXPECT_TRUE(QFileInfo::exists(source));
    // The callback came twice: with the job, then with null once there was nothing more to show.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], nullptr);
    EXPECT_FALSE(processor.busy());
}

TEST_F(VideoProcessorTest, ACancelStopsBeforeTheNextPassAndLeavesNothing)
{
    HeldPasses held;
    // 300 is over the limit of 100, so without the cancel a second pass would follow; that
    // `started` stays at 1 shows the stop.
    held.sizes = {300, 90};
    VideoProcessor processor(held.runner(folder), &noProbe);
    VideoPreparationJob* job = nullptr;
    std::optional<VideoPreparation> outcome;
    auto preparing = [&]() -> QCoro::Task<void> {
        outcome = co_await processor.prepare(sourceURL(), 100, "chat-A", [&](VideoPreparationJob* j) {
            if (j)
                job = j;
        });
    };
    auto task = preparing();
    ASSERT_TRUE(spinUntil([&] { return held.started == 1; }));
    ASSERT_TRUE(job);
    // Before the gate opens, since the held pass looks at the flag only after its release.
    job->setCancelled();
    held.gates[0]->finish();
    runTask(std::move(task));
    EXPECT_EQ(held.started, 1);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, VideoPreparation::Kind::cancelled);
    EXPECT_FALSE(QFileInfo::exists(folder + "/pass1.mp4"));
}

TEST_F(VideoProcessorTest, AVideoThatNeedsNoWorkGoesAsItIsWithoutAJob)
{
    // No sizes are set, as no pass may start here.
    HeldPasses held;
    VideoProcessor processor(held.runner(folder), &noProbe);
    bool shown = false;
    const VideoPreparation outcome =
        runTask(processor.prepare(sourceURL(), 500, "chat-A", [&](VideoPreparationJob*) { shown = true; }));
    EXPECT_EQ(outcome.kind, VideoPreparation::Kind::ready);
    EXPECT_FALSE(outcome.compressed);
    EXPECT_EQ(outcome.url, sourceURL());
    EXPECT_EQ(outcome.bytes, 500);
    EXPECT_FALSE(shown);
    EXPECT_EQ(held.started, 0);
}

} // namespace
