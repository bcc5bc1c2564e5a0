/*
 * Drives video preparation on three levels, with scripted fakes in place of the encoders. The
 * policy tests run the sequence of passes on invented sizes and compare the verdict and the files
 * left to delete. The processor tests hold each pass at a promise, so that a test can look at the
 * job, the sleep hold and a second caller while work is under way. The pass tests run a single
 * pass on real files, with a fake transcoder and a fake export session as its fallback. A test
 * that waits spins the event loop, then releases the gate and collects the task's result.
 */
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

#include <limits>
#include <map>

using namespace qelt;
using namespace qelt::test;
using namespace qelt::VideoCompressionPolicy;

namespace {

// Runs the event loop until the condition holds (the workers answer through it); bounded
// so that a condition that never comes fails instead of hanging.
bool spinUntil(const std::function<bool()>& holds)
{
    // WaitForMoreEvents blocks until something arrives, so the timer wakes the loop every 20 ms to
    // test the condition again. With no other events, 2000 turns last about 40 seconds; other
    // events use the turns up sooner.
    QTimer tick;
    tick.start(20);
    for (int turns = 0; !holds() && turns < 2000; ++turns)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return holds();
}

// No file has to exist under these paths: the policy tests get their sizes from the script.
QUrl url(const QString& name) { return QUrl::fromLocalFile("/videos/" + name); }

// Passes scripted by their quality: the output's size, a failure, a cancel.
struct Script {
    // The test tables fill this by position, so the order of the fields matters: P{90, false,
    // true} is an output of 90 bytes from a cancelled pass.
    struct Pass {
        std::optional<qint64> size; // none: the pass writes nothing
        bool throws = false;
        bool cancels = false;
        bool unreadable = false; // the output's size cannot be read
    };
    std::map<VideoCompressionPass, Pass> passes;
    std::vector<std::pair<QUrl, VideoCompressionPass>> ran;
    // Written by the passes and read by sizeOf(). A file without an entry has no readable size,
    // which is how an unreadable output is played.
    std::map<QUrl, qint64> sizes;
    bool cancelAfterFirst = false;

    PassRunner runner()
    {
        return [this](QUrl source, VideoCompressionPass pass) -> QCoro::Task<PassResult> {
            // Noted before the script can throw, so that a failed pass counts as run too.
            ran.emplace_back(source, pass);
            // A pass without an entry gets the default one, which succeeds but writes nothing.
            const Pass p = passes[pass];
            if (p.throws)
                throw std::runtime_error("scripted");
            PassResult result;
            if (p.size) {
                result.output = url(pass == VideoCompressionPass::standard ? "out1.mp4" : "out2.mp4");
                if (!p.unreadable)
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
    // Without details of the video the size alone decides, and the limit itself still fits: 1000
    // stays as it is and 1001 is compressed. With details that make the video unfit, even 10 bytes
    // under the same limit need work.
    EXPECT_FALSE(shouldCompress(limit, std::nullopt, limit));
    EXPECT_TRUE(shouldCompress(limit + 1, std::nullopt, limit));
    EXPECT_TRUE(shouldCompress(10, unfit, limit));
}

TEST(VideoCompressionPolicy, RunsVerdictsAndLeftovers)
{
    const qint64 limit = 100;
    const QUrl source = url("source.mov");
    const QUrl out1 = url("out1.mp4"), out2 = url("out2.mp4");
    using P = Script::Pass;
    // One scripted run with its expected end. TooLarge carries the last size that could be
    // measured: 120 after two readable outputs, 150 when the second pass gives no size, and 500,
    // the source's own, when the first gives none.
    const struct Case {
        const char* what;
        qint64 sourceSize;
        std::map<VideoCompressionPass, P> passes;
        bool cancelBefore;
        int passesRun;
        Decision decision;
        // The outputs that are not sent, in the order they were made. The source is not listed in
        // any case, even when it isn't the file to send.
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
        // An output of unknown size is never sent under the size measured before it.
        {"an unreadable output, the source fits", 90, {{VideoCompressionPass::standard, P{50, false, false, true}}},
         false, 1, Send{source, false, 90}, {out1}},
        {"an unreadable output over the limit", 500, {{VideoCompressionPass::standard, P{50, false, false, true}}},
         false, 1, TooLarge{500}, {out1}},
        {"an unreadable second output", 500,
         {{VideoCompressionPass::standard, P{150}}, {VideoCompressionPass::low, P{50, false, false, true}}}, false, 2,
         TooLarge{150}, {out1, out2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script script;
        script.passes = c.passes;
        const bool cancelBefore = c.cancelBefore;
        // Gives the same answer on every call, so a cancel in the middle of a run has to come from
        // the result of a pass.
        const std::function<bool()> cancelled = [cancelBefore] { return cancelBefore; };
        const VideoCompressionPolicy::Run finished = runTask(
            VideoCompressionPolicy::run(source, c.sourceSize, limit, cancelled, script.runner(), script.sizeOf()));
        EXPECT_EQ(int(script.ran.size()), c.passesRun);
        if (script.ran.size() == 2) {
            EXPECT_EQ(script.ran[1].first, out1); // the second pass starts from the first's output
        }
        const Decision verdict = decision(finished, source, limit);
        EXPECT_EQ(verdict, c.decision);
        // Depends on the verdict as well as the run: out1 is kept when it is the file to send, and
        // is a leftover once out2 is sent instead.
        EXPECT_EQ(leftovers(finished, verdict), c.leftovers);
    }
}

// A pass the test lets finish: it registers its work, shows progress and waits to be released.
struct HeldPasses {
    // One promise for each started pass; finishing gates[n] releases pass n. The count in started
    // rises first, but the pass doesn't suspend before its gate is stored, so a test that saw the
    // count can use the gate.
    std::vector<std::shared_ptr<QPromise<void>>> gates;
    std::vector<QPointer<VideoPreparationJob>> jobs;
    // Needs an entry for every pass that is released, as the index isn't checked.
    std::vector<qint64> sizes; // per pass, in order
    int started = 0;
    // True for a pass that began while exactly one sleep hold was open; without activeHolds it is
    // false.
    std::vector<bool> heldWhileRunning;
    const int* activeHolds = nullptr;

    struct Export : VideoExportCancellable {
        int cancels = 0;
        void cancel() override { ++cancels; }
    };
    // Shared by all passes, so its count covers the cancels of the whole job.
    std::shared_ptr<Export> exporter = std::make_shared<Export>();

    VideoProcessor::Exporter runner(const QString& folder)
    {
        return [this, folder](QUrl, VideoCompressionPass pass, QPointer<VideoPreparationJob> job)
                   -> QCoro::Task<PassResult> {
            // Taken before the wait, so the file's name and size belong to this pass even if
            // another has started since.
            const int index = started++;
            jobs.push_back(job);
            heldWhileRunning.push_back(activeHolds && *activeHolds == 1);
            job->setPass(pass);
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
            // The cancel is read after the gate, so one that came during the wait is reported. The
            // file is handed over even then, which gives the processor something to delete.
            co_return PassResult{QUrl::fromLocalFile(out), job->isCancelled()};
        };
    }
};

// The sleep lock as the processor holds it: how many holds are open, how many were begun.
struct Holds {
    int active = 0;
    int begun = 0;
    QStringList reasons;
    BackgroundTask::Begin begin()
    {
        // The returned function ends the hold. The begun count doesn't fall, so begun 1 with
        // active 0 shows one hold that was taken and given back.
        return [this](const QString& reason) -> std::function<void()> {
            ++active;
            ++begun;
            reasons << reason;
            return [this] { --active; };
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
        // 500 bytes: too large under the limit of 100 used below, and just fitting under the limit
        // of 500.
        file.write(QByteArray(500, 's'));
        held.activeHolds = &holds.active;
    }
    QUrl sourceURL() const { return QUrl::fromLocalFile(source); }
    // Gives no details of the video, so that the size alone decides whether there is work.
    static QCoro::Task<std::optional<MediaRules::VideoInfo>> noProbe(QUrl) { co_return std::nullopt; }
    // The empty third argument leaves the measuring of files to the processor, which then works
    // with the real sizes on disk.
    VideoProcessor makeProcessor() { return VideoProcessor(held.runner(folder), &noProbe, {}, holds.begin()); }

    QString folder;
    QString source;
    HeldPasses held;
    Holds holds;
};

TEST_F(VideoProcessorTest, AJobRunsItsPassesHoldingSleepOffAndLeavesOnlyTheFileToSend)
{
    // 300 is still over the limit of 100 and forces the second pass; 90 fits and ends the job.
    held.sizes = {300, 90};
    VideoProcessor processor(held.runner(folder), &noProbe, {}, holds.begin());
    std::vector<VideoPreparationJob*> started;
    int ended = 0;
    std::optional<VideoProcessor::Outcome> outcome;
    // Kept in a variable on purpose: the suspended coroutine reaches its captures through this
    // closure, so the closure has to live until the task is done.
    auto preparing = [&]() -> QCoro::Task<void> {
        outcome = co_await processor.prepare(sourceURL(), 100, "chat-A", [&](VideoPreparationJob* j) {
            started.push_back(j);
            // The job is already the processor's current one when the callback hears of it.
            EXPECT_EQ(processor.currentJob(), j);
            QObject::connect(j, &VideoPreparationJob::ended, [&] { ++ended; });
        });
    };
    auto task = preparing();
    ASSERT_TRUE(spinUntil([&] { return held.started == 1; }));
    ASSERT_EQ(started.size(), 1u);
    VideoPreparationJob* job = started[0];
    EXPECT_EQ(job->pass(), VideoCompressionPass::standard);
    EXPECT_EQ(holds.active, 1);
    EXPECT_EQ(holds.reasons, QStringList{VideoProcessor::activityReason});
    // Another preparation meanwhile: busy, told whose, and the job goes on.
    const VideoProcessor::Outcome same = runTask(processor.prepare(sourceURL(), 100, "chat-A", {}));
    EXPECT_EQ(same.kind, VideoProcessor::Outcome::Kind::busy);
    EXPECT_EQ(same.busy, VideoProcessor::Busy::sameOwner);
    const VideoProcessor::Outcome other = runTask(processor.prepare(sourceURL(), 100, "channel-media", {}));
    EXPECT_EQ(other.kind, VideoProcessor::Outcome::Kind::busy);
    EXPECT_EQ(other.busy, VideoProcessor::Busy::otherOwner);
    // A video that needs no work needs no turn.
    QFile small(home.path() + "/короткий.mp4");
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write(QByteArray(50, 's'));
    small.close();
    // 50 bytes fit under 100, so this caller gets its file back at once, although the other job
    // still holds the turn.
    const VideoProcessor::Outcome direct =
        runTask(processor.prepare(QUrl::fromLocalFile(small.fileName()), 100, "channel-media", {}));
    EXPECT_EQ(direct, (VideoProcessor::Outcome{VideoProcessor::Outcome::Kind::ready, QUrl::fromLocalFile(small.fileName()), false, 50}));
    EXPECT_EQ(processor.currentJob(), job);

    held.gates[0]->finish();
    ASSERT_TRUE(spinUntil([&] { return held.started == 2; }));
    EXPECT_EQ(job->pass(), VideoCompressionPass::low);
    held.gates[1]->finish();
    runTask(std::move(task));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, (VideoProcessor::Outcome{VideoProcessor::Outcome::Kind::ready,
                                          QUrl::fromLocalFile(folder + "/pass2.mp4"), true, 90}));
    EXPECT_TRUE(QFileInfo::exists(folder + "/pass2.mp4"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/pass1.mp4"));
    EXPECT_TRUE(QFileInfo::exists(source));
    // Both passes belong to one job: it is announced once, ends once and takes a single sleep hold
    // for its whole length.
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(processor.currentJob(), nullptr);
    EXPECT_EQ(holds.active, 0);
    EXPECT_EQ(holds.begun, 1);
    EXPECT_EQ(held.heldWhileRunning, (std::vector<bool>{true, true}));
}

TEST_F(VideoProcessorTest, ACancelStopsTheRunningWorkOnceAndLeavesNothing)
{
    held.sizes = {300, 90};
    VideoProcessor processor = makeProcessor();
    VideoPreparationJob* job = nullptr;
    std::optional<VideoProcessor::Outcome> outcome;
    auto preparing = [&]() -> QCoro::Task<void> {
        outcome = co_await processor.prepare(sourceURL(), 100, "chat-A", [&](VideoPreparationJob* j) { job = j; });
    };
    auto task = preparing();
    ASSERT_TRUE(spinUntil([&] { return held.started == 1; }));
    ASSERT_TRUE(job);
    job->cancel();
    job->cancel();
    // The second cancel doesn't reach the running work again.
    EXPECT_EQ(held.exporter->cancels, 1);
    // The fake export only counts cancels, so the pass still needs its release. It then writes
    // pass1.mp4, and the processor has to delete it. Its 300 bytes would call for a second pass,
    // but the cancel prevents that.
    held.gates[0]->finish();
    runTask(std::move(task));
    EXPECT_EQ(held.started, 1);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, VideoProcessor::Outcome::Kind::cancelled);
    EXPECT_FALSE(QFileInfo::exists(folder + "/pass1.mp4"));
    EXPECT_EQ(processor.currentJob(), nullptr);
    EXPECT_EQ(holds.active, 0);
}

TEST_F(VideoProcessorTest, AJobCancelledAsItStartsRunsNoPass)
{
    VideoProcessor processor = makeProcessor();
    // The callback runs before the first pass, so a cancel from inside it leaves nothing to
    // encode. The sleep hold has been taken by then and must still be given back.
    const VideoProcessor::Outcome outcome =
        runTask(processor.prepare(sourceURL(), 100, "chat-A", [](VideoPreparationJob* j) { j->cancel(); }));
    EXPECT_EQ(outcome.kind, VideoProcessor::Outcome::Kind::cancelled);
    EXPECT_EQ(held.started, 0);
    EXPECT_EQ(holds.begun, 1);
    EXPECT_EQ(holds.active, 0);
    EXPECT_FALSE(processor.busy());
}

TEST_F(VideoProcessorTest, AVideoThatNeedsNoWorkGoesAsItIsWithoutAJob)
{
    bool shown = false;
    VideoProcessor processor = makeProcessor();
    // The file's 500 bytes equal the limit, which counts as fitting, so neither a job nor a sleep
    // hold is needed.
    const VideoProcessor::Outcome outcome =
        runTask(processor.prepare(sourceURL(), 500, "chat-A", [&](VideoPreparationJob*) { shown = true; }));
    EXPECT_EQ(outcome, (VideoProcessor::Outcome{VideoProcessor::Outcome::Kind::ready, sourceURL(), false, 500}));
    EXPECT_FALSE(shown);
    EXPECT_EQ(held.started, 0);
    EXPECT_EQ(holds.begun, 0);

    // A size that cannot be read: sent as it is, with no size.
    VideoProcessor unreadable(held.runner(folder), &noProbe,
                              [](QUrl) -> QCoro::Task<std::optional<qint64>> { co_return std::nullopt; },
                              holds.begin());
    const VideoProcessor::Outcome unknown = runTask(unreadable.prepare(sourceURL(), 100, "chat-A", {}));
    EXPECT_EQ(unknown, (VideoProcessor::Outcome{VideoProcessor::Outcome::Kind::ready, sourceURL(), false, std::nullopt}));
    EXPECT_EQ(held.started, 0);
}

TEST(VideoPreparationJob, ProgressIsHeldWithinTheBarAndPublishedOnlyWhenItChanges)
{
    VideoPreparationJob job("chat-A");
    QSignalSpy changes(&job, &VideoPreparationJob::progressChanged);
    const double infinity = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {{150, 100},      {-3, 0},       {42.5, 42.5}, {std::nan(""), 0},
                                               {infinity, 100}, {-infinity, 0}};
    // Each expected value differs from the one before it, so the six cases give six signals. Not a
    // number becomes 0, while the infinities go to the nearer end of the bar.
    for (const auto& [given, shown] : cases) {
        job.setProgress(given);
        EXPECT_EQ(job.progress(), shown) << given;
    }
    EXPECT_EQ(changes.size(), 6);
    // The bar already stands at 0, so no seventh signal may follow.
    job.setProgress(0);
    EXPECT_EQ(changes.size(), 6);
}

// The encoders of one pass, scripted.
struct FakeTranscoder : VideoPassEncoder {
    bool throws = false;
    // Leaves a started file behind, even before a failure, so that a test can see whether the pass
    // cleans it up.
    bool writesPartial = true;
    // A share of one and not a percentage, passed on unclamped. It is atomic, so it can be changed
    // while the pass reads it.
    std::atomic<double> shown = 0;
    int cancels = 0;
    bool cancelled = false;
    // When empty, run() goes through without waiting.
    std::shared_ptr<QPromise<void>> gate;
    QUrl wrote;

    QCoro::Task<bool> run(QUrl, QUrl output, MediaRules::VideoQuality) override
    {
        // Kept because a failed pass returns no output, and the test still has to know which file
        // should be gone.
        wrote = output;
        if (writesPartial) {
            QFile file(output.toLocalFile());
            file.open(QIODevice::WriteOnly);
            file.write("partial");
        }
        if (gate) {
            QFuture<void> released = gate->future();
            co_await released;
        }
        // Comes after the file is written and the gate released, and takes precedence over a
        // cancel.
        if (throws)
            throw VideoTranscoder::Error(VideoTranscoder::Failure::cannotWrite, "scripted");
        co_return cancelled;
    }
    double fraction() const override { return shown; }
    void cancel() override
    {
        ++cancels;
        cancelled = true;
    }
};

struct FakeSession : VideoExportSession {
    Status status = Status::completed;
    QString message;
    double progressShown = 0;
    int cancels = 0;
    // The job's progress as each run begins, noted only when a test has set the job.
    std::vector<double> progressAtStart;
    QPointer<VideoPreparationJob> job;

    double progress() const override { return progressShown; }
    QCoro::Task<Status> run(QUrl output) override
    {
        if (job)
            progressAtStart.push_back(job->progress());
        QFile file(output.toLocalFile());
        file.open(QIODevice::WriteOnly);
        file.write("exported");
        file.close();
        // A cancel that came before the run counts too. The file has been written by then, as a
        // real partial export might be.
        co_return cancels > 0 ? Status::cancelled : status;
    }
    QString error() const override { return message; }
    void cancel() override { ++cancels; }
};

class VideoPassTest : public TempHomeTest {
protected:
    void SetUp() override { folder = tempMediaDirectory(); }
    VideoPassEncoders encoders()
    {
        VideoPassEncoders made;
        // Both makers read the fixture's members when they are called, so a test can replace the
        // transcoder or the session and the next pass uses the new one.
        made.makeTranscoder = [this] { return transcoder; };
        made.makeExportSession = [this](QUrl, VideoCompressionPass) -> std::shared_ptr<VideoExportSession> {
            // Counted even when the session is null, so 0 proves that the fallback wasn't tried.
            ++sessionsMade;
            return session;
        };
        return made;
    }
    QStringList filesLeft() const { return QDir(folder).entryList(QDir::Files); }

    QString folder;
    VideoPreparationJob job{QStringLiteral("chat-A")};
    std::shared_ptr<FakeTranscoder> transcoder = std::make_shared<FakeTranscoder>();
    std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>();
    int sessionsMade = 0;
};

TEST_F(VideoPassTest, TheTranscodersPassEndsFullWithItsFileAndNothingRunning)
{
    const QUrl source = QUrl::fromLocalFile("/videos/clip.mov");
    const PassResult result =
        runTask(VideoProcessor::runPass(source, VideoCompressionPass::low, &job, encoders()));
    ASSERT_TRUE(result.output);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(*result.output, transcoder->wrote);
    EXPECT_TRUE(result.output->toLocalFile().startsWith(folder + "/video_"));
    EXPECT_TRUE(result.output->toLocalFile().endsWith(".mp4"));
    EXPECT_EQ(job.pass(), VideoCompressionPass::low);
    // The fake's share stays at 0, so the full bar comes from the end of the pass and not from the
    // encoder.
    EXPECT_EQ(job.progress(), 100);
    EXPECT_EQ(job.running(), nullptr);
    EXPECT_EQ(sessionsMade, 0);
}

TEST_F(VideoPassTest, AFailingTranscoderLeavesNoFileAndTheExportSessionRunsTheSamePassFromZero)
{
    transcoder->throws = true;
    transcoder->shown = 0.5;
    session->job = &job;
    // Leaves the bar at 70 from earlier work. The session must still see 0 when it starts, so
    // nothing of the failed attempt is carried over.
    job.setProgress(70);
    const PassResult result = runTask(
        VideoProcessor::runPass(QUrl::fromLocalFile("/videos/clip.mov"), VideoCompressionPass::standard, &job, encoders()));
    EXPECT_EQ(sessionsMade, 1);
    EXPECT_EQ(session->progressAtStart, std::vector<double>{0});
    ASSERT_TRUE(result.output);
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(QFileInfo::exists(transcoder->wrote.toLocalFile()));
    // The one remaining file is the export's; the transcoder's partial file has been deleted.
    EXPECT_EQ(filesLeft(), QStringList{QFileInfo(result.output->toLocalFile()).fileName()});
    EXPECT_EQ(job.progress(), 100);
    EXPECT_EQ(job.running(), nullptr);
}

TEST_F(VideoPassTest, WhenBothWaysFailNoFileOfThePassRemainsAndTheExportsErrorLeaves)
{
    transcoder->throws = true;
    const struct {
        const char* what;
        bool session;
        VideoExportSession::Status status;
        QString message;
        VideoProcessor::Failure::Kind kind;
    } cases[] = {
        {"no session on this system", false, {}, {}, VideoProcessor::Failure::Kind::exportUnavailable},
        {"a failed export without its own error", true, VideoExportSession::Status::failed, {},
         VideoProcessor::Failure::Kind::exportFailed},
        {"a failed export with its error", true, VideoExportSession::Status::failed, "диск полон",
         VideoProcessor::Failure::Kind::exportError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session->status = c.status;
        session->message = c.message;
        VideoPassEncoders made = encoders();
        // Takes the system's own maker, for which the pass is expected to report that no export is
        // available.
        if (!c.session)
            made.makeExportSession = VideoPassEncoders::system().makeExportSession;
        // Stays empty if nothing is thrown, so a pass that wrongly succeeds fails the comparison
        // below.
        std::optional<VideoProcessor::Failure::Kind> failed;
        try {
            runTask(VideoProcessor::runPass(QUrl::fromLocalFile("/videos/clip.mov"), VideoCompressionPass::standard,
                                            &job, made));
        } catch (const VideoProcessor::Failure& failure) {
            failed = failure.kind;
            if (!c.message.isEmpty()) {
                // The session's own message has to arrive unchanged, non-Latin letters included.
                EXPECT_EQ(QString::fromStdString(failure.what()), c.message);
            }
        }
        EXPECT_EQ(failed, c.kind);
        // The transcoder's partial file and the failed session's file must both be gone, since no
        // result is left to name them.
        EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(", ").toStdString();
        EXPECT_EQ(job.running(), nullptr);
    }
}

TEST_F(VideoPassTest, AJobCancelledBeforeThePassStopsItsWorkAtOnceAndTriesNoExport)
{
    // The cancel comes before any work is registered, so it has to reach the transcoder at the
    // moment the pass registers it.
    job.cancel();
    PassResult result = runTask(
        VideoProcessor::runPass(QUrl::fromLocalFile("/videos/clip.mov"), VideoCompressionPass::standard, &job, encoders()));
    EXPECT_EQ(transcoder->cancels, 1);
    EXPECT_TRUE(result.cancelled);
    // A cancelled pass doesn't fill the bar, which would look like success.
    EXPECT_NE(job.progress(), 100);

    // A transcoder that fails instead: a cancelled pass with no output, and no export.
    transcoder = std::make_shared<FakeTranscoder>();
    transcoder->throws = true;
    result = runTask(
        VideoProcessor::runPass(QUrl::fromLocalFile("/videos/clip.mov"), VideoCompressionPass::standard, &job, encoders()));
    EXPECT_EQ(result, (PassResult{std::nullopt, true}));
    EXPECT_EQ(sessionsMade, 0);
    EXPECT_EQ(job.running(), nullptr);

    // The export session is cancelled at once too, and hands its file back for deletion.
    const PassResult exported = runTask(VideoProcessor::exportPass(
        QUrl::fromLocalFile("/videos/clip.mov"), VideoCompressionPass::low, &job, session));
    EXPECT_EQ(session->cancels, 1);
    EXPECT_TRUE(exported.cancelled);
    // The fake writes its file despite the cancel, and the result has to name it so that the
    // caller can delete it.
    ASSERT_TRUE(exported.output);
    EXPECT_EQ(job.running(), nullptr);
}

TEST_F(VideoPassTest, TheBarFollowsTheEncoderHeldWithinZeroToAHundred)
{
    // Keeps the transcoder waiting, so that the bar can only move by following its share.
    transcoder->gate = std::make_shared<QPromise<void>>();
    transcoder->gate->start();
    // 1.5 would be 150 percent and is held at 100; below, -1 is held at 0 and 0.25 shows as 25.
    transcoder->shown = 1.5;
    auto task = VideoProcessor::runPass(QUrl::fromLocalFile("/videos/clip.mov"), VideoCompressionPass::standard, &job,
                                        encoders());
    ASSERT_TRUE(spinUntil([&] { return job.progress() == 100; }));
    EXPECT_EQ(job.running(), transcoder);
    transcoder->shown = -1;
    ASSERT_TRUE(spinUntil([&] { return job.progress() == 0; }));
    transcoder->shown = 0.25;
    ASSERT_TRUE(spinUntil([&] { return job.progress() == 25; }));
    // An endless share is above a hundred; only what is not a number counts as nothing.
    transcoder->shown = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(spinUntil([&] { return job.progress() == 100; }));
    transcoder->shown = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(spinUntil([&] { return job.progress() == 0; }));
    transcoder->gate->finish();
    runTask(std::move(task));
    // The last share was not a number and put the bar at 0, so this 100 is set by the end of the
    // pass.
    EXPECT_EQ(job.progress(), 100);
    EXPECT_EQ(job.running(), nullptr);
}

} // namespace
