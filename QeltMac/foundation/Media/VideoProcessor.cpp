/*
 * Takes a picked video through measuring, probing and, when needed, encoding, one job at a time,
 * and answers with a file to send or the reason there is none. prepare claims the turn, holds off
 * system sleep and lets VideoCompressionPolicy::run call runPass for each pass; that tries the
 * transcoder first and an export session second. The job object carries progress out and
 * cancellation in. Since the coroutines can outlive both the processor and the job, they hold them
 * through QPointer and check before use.
 */
#include "Media/VideoProcessor.h"

#include "Media/MediaProbe.h"
#include "Media/TempMedia.h"
#include "Media/WorkerJob.h"
#include "Shell/ScreenSaverInhibitor.h"
#include "Support/SerialQueue.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <exception>
#include <cmath>

namespace qelt {

namespace {

template<typename T>
QCoro::Task<T> onVideoWorker(std::function<T()> job)
{
    return awaitWorkerJob<T>([](std::function<void()> run) { VideoProcessor::worker().submit(std::move(run)); },
                             std::move(job));
}

double percentOf(double fraction)
{
    const double percent = fraction * 100;
    // NaN is caught before the clamp, whose comparisons would let it through. A share of 0.42
    // gives 42.
    return std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
}

// Samples the work's share done into the job's bar while the pass runs.
class ProgressWatch {
public:
    ProgressWatch(QPointer<VideoPreparationJob> job, std::function<double()> fraction)
    {
        m_timer.setInterval(VideoProcessor::progressIntervalMs);
        // The connection ends with the timer, and the job is checked on each tick because it may
        // be deleted while the pass runs.
        QObject::connect(&m_timer, &QTimer::timeout, [job, fraction] {
            if (job)
                job->setProgress(percentOf(fraction()));
        });
        m_timer.start();
    }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
};

// The pass's work as the job knows it: set on the way in, cleared on every way out.
void enterPass(const QPointer<VideoPreparationJob>& job, VideoCompressionPass pass,
               std::shared_ptr<VideoExportCancellable> work)
{
    if (!job)
        return;
    job->setPass(pass);
    // The bar starts again for each pass, since the one before may have left it at 100.
    job->setProgress(0);
    job->setRunning(work);
    // A cancel that came before the work was registered found nothing to stop.
    if (job->isCancelled())
        work->cancel();
}

void leavePass(const QPointer<VideoPreparationJob>& job)
{
    if (job)
        job->setRunning(nullptr);
}

} // namespace

VideoPreparationJob::VideoPreparationJob(QString owner, QObject* parent)
    : QObject(parent)
    , m_owner(std::move(owner))
{
}

void VideoPreparationJob::setPass(VideoCompressionPass pass)
{
    if (m_pass == pass)
        return;
    m_pass = pass;
    Q_EMIT passChanged();
}

void VideoPreparationJob::setProgress(double percent)
{
    // Only what is not a number counts as nothing done; an endless value is a full bar.
    const double clamped = std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0);
    // Repeated samples of the same value raise no signal.
    if (clamped == m_progress)
        return;
    m_progress = clamped;
    Q_EMIT progressChanged();
}

void VideoPreparationJob::cancel()
{
    if (m_cancelled)
        return;
    // Set before the work is told, and kept even when no work is running, so the next check
    // between passes ends the run.
    m_cancelled = true;
    if (m_running)
        m_running->cancel();
}

BackgroundTask::Begin BackgroundTask::systemSleepLock()
{
    return [](const QString& reason) -> std::function<void()> {
        // The lock has no parent; calling the returned function is what disposes of it.
        auto* lock = new ScreenSaverInhibitor(ScreenSaverInhibitor::Hold::work(reason));
        lock->setInhibited(true);
        return [lock] { lock->deleteLater(); };
    };
}

BackgroundTask::BackgroundTask(const QString& reason, const Begin& begin)
    : m_activity(begin ? begin(reason) : std::function<void()>())
{
}

BackgroundTask::~BackgroundTask() { end(); }

void BackgroundTask::end()
{
    // Emptied before the call, so end() followed by the destructor releases the hold once.
    if (auto activity = std::exchange(m_activity, {}))
        activity();
}

VideoPassEncoders VideoPassEncoders::system()
{
    VideoPassEncoders encoders;
    encoders.makeTranscoder = [] { return std::make_shared<VideoTranscoder>(); };
    // No export session of the platform's on Linux: every attempt is "unavailable".
    encoders.makeExportSession = [](QUrl, VideoCompressionPass) { return std::shared_ptr<VideoExportSession>(); };
    return encoders;
}

SerialQueue& VideoProcessor::worker()
{
    static SerialQueue queue(QStringLiteral("video-transcode"));
    return queue;
}

VideoProcessor& VideoProcessor::shared()
{
    // Not deleted, so no destructor of it runs while the program exits.
    static VideoProcessor* processor = new VideoProcessor;
    return *processor;
}

// An empty function argument is replaced by the real encoder, probe, size reader or sleep hold.
VideoProcessor::VideoProcessor(Exporter exporter, Probe probe, SizeOf sizeOf, BackgroundTask::Begin activity,
                               QObject* parent)
    : QObject(parent)
    , m_exporter(exporter ? std::move(exporter)
                          : Exporter([](QUrl source, VideoCompressionPass pass, QPointer<VideoPreparationJob> job) {
                                return runPass(std::move(source), pass, std::move(job), VideoPassEncoders::system());
                            }))
    , m_probe(probe ? std::move(probe) : Probe(&VideoProcessor::probeOnWorker))
    , m_sizeOf(sizeOf ? std::move(sizeOf) : SizeOf(&VideoProcessor::sizeOnWorker))
    , m_activity(activity ? std::move(activity) : BackgroundTask::systemSleepLock())
{
}

QCoro::Task<std::optional<MediaRules::VideoInfo>> VideoProcessor::probeOnWorker(QUrl file)
{
    std::function<std::optional<MediaRules::VideoInfo>()> job = [file] {
        return VideoTranscoder::probe(file.toLocalFile());
    };
    auto probing = onVideoWorker(std::move(job));
    co_return co_await std::move(probing);
}

QCoro::Task<std::optional<qint64>> VideoProcessor::sizeOnWorker(QUrl file)
{
    std::function<std::optional<qint64>()> job = [file] { return MediaProbe::fileSize(file.toLocalFile()); };
    auto measuring = onVideoWorker(std::move(job));
    co_return co_await std::move(measuring);
}

QCoro::Task<VideoCompressionPolicy::PassResult> VideoProcessor::runPass(QUrl source, VideoCompressionPass pass,
                                                                        QPointer<VideoPreparationJob> job,
                                                                        VideoPassEncoders encoders)
{
    // A handler may not contain co_await, so it just notes the failure and the second attempt
    // follows outside it.
    bool failed = false;
    try {
        auto transcoding = transcodePass(source, pass, job, encoders.makeTranscoder());
        co_return co_await std::move(transcoding);
    } catch (const std::exception&) {
        failed = true;
    }
    // A failure after a cancel, or with the job gone, counts as a cancel and does not start a
    // second encoder.
    if (failed && (!job || job->isCancelled()))
        co_return VideoCompressionPolicy::PassResult{std::nullopt, true};
    // The transcoder's error gives way to the export session's.
    std::shared_ptr<VideoExportSession> session =
        encoders.makeExportSession ? encoders.makeExportSession(source, pass) : nullptr;
    // Without a session this throws exportUnavailable, and VideoCompressionPolicy::run ends with
    // the state before the pass.
    auto exporting = exportPass(source, pass, job, std::move(session));
    co_return co_await std::move(exporting);
}

QCoro::Task<VideoCompressionPolicy::PassResult> VideoProcessor::transcodePass(
    QUrl source, VideoCompressionPass pass, QPointer<VideoPreparationJob> job,
    std::shared_ptr<VideoPassEncoder> transcoder)
{
    // tempMediaURL just makes up a name, so the folder has to exist before the encoder writes.
    if (tempMediaDirectory().isEmpty())
        throw VideoProcessor::Failure(VideoProcessor::Failure::Kind::transcoder, "no temporary media folder");
    const QUrl output = tempMediaURL(QStringLiteral("video"), QStringLiteral("mp4"));
    enterPass(job, pass, transcoder);
    ProgressWatch watch(job, [transcoder] { return transcoder->fraction(); });
    bool cancelled = false;
    // Kept here because the clean-up below is awaited, which a handler does not allow.
    std::exception_ptr failure;
    try {
        auto running = transcoder->run(source, output, videoQuality(pass));
        cancelled = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // No later sample may overwrite the final 100.
    watch.stop();
    if (failure) {
        leavePass(job);
        // A pass that throws returns no output for the run to list, so the partial file is deleted
        // here.
        std::function<bool()> removing = [output] {
            removeTempMedia(output);
            return true;
        };
        auto cleaning = onVideoWorker(std::move(removing));
        co_await std::move(cleaning);
        std::rethrow_exception(failure);
    }
    // The last sample may have been taken short of the end.
    if (job && !cancelled)
        job->setProgress(100);
    leavePass(job);
    // The output goes back even when cancelled; the run lists it and prepare deletes it.
    co_return VideoCompressionPolicy::PassResult{output, cancelled};
}

QCoro::Task<VideoCompressionPolicy::PassResult> VideoProcessor::exportPass(QUrl source, VideoCompressionPass pass,
                                                                           QPointer<VideoPreparationJob> job,
                                                                           std::shared_ptr<VideoExportSession> session)
{
    Q_UNUSED(source);
    if (!session)
        throw VideoProcessor::Failure(VideoProcessor::Failure::Kind::exportUnavailable, "no export session for this video");
    const QUrl output = tempMediaURL(QStringLiteral("video"), QStringLiteral("mp4"));
    enterPass(job, pass, session);
    ProgressWatch watch(job, [session] { return session->progress(); });
    auto running = session->run(output);
    const VideoExportSession::Status status = co_await std::move(running);
    watch.stop();
    leavePass(job);
    switch (status) {
    case VideoExportSession::Status::completed:
        if (job)
            job->setProgress(100);
        co_return VideoCompressionPolicy::PassResult{output, false};
    case VideoExportSession::Status::cancelled:
        // Complete or not, the run deletes it.
        co_return VideoCompressionPolicy::PassResult{output, true};
    case VideoExportSession::Status::failed:
        break;
    }
    std::function<bool()> removing = [output] {
        removeTempMedia(output);
        return true;
    };
    auto cleaning = onVideoWorker(std::move(removing));
    co_await std::move(cleaning);
    const QString error = session->error();
    if (error.isEmpty())
        throw VideoProcessor::Failure(VideoProcessor::Failure::Kind::exportFailed, "the export failed");
    throw VideoProcessor::Failure(VideoProcessor::Failure::Kind::exportError, error.toStdString());
}

QCoro::Task<VideoProcessor::Outcome> VideoProcessor::prepare(QUrl url, qint64 limit, QString owner,
                                                      std::function<void(VideoPreparationJob*)> onStart)
{
    // Deleting the processor does not end this coroutine, so self is checked after an await before
    // a member is used, and functions needed later are copied.
    QPointer<VideoProcessor> self(this);
    SizeOf sizeOf = m_sizeOf;
    auto measuring = sizeOf(url);
    const std::optional<qint64> size = co_await std::move(measuring);
    if (!self)
        co_return Outcome{};
    auto probing = m_probe(url);
    const std::optional<MediaRules::VideoInfo> info = co_await std::move(probing);
    if (!self)
        co_return Outcome{};
    // Needing no work needs no turn: no job, no file, no hold on sleep.
    if (!VideoCompressionPolicy::shouldCompress(size, info, limit))
        co_return Outcome{Outcome::Kind::ready, url, false, size};
    if (m_currentJob) {
        Outcome busy;
        busy.kind = Outcome::Kind::busy;
        busy.busy = m_currentJob->owner() == owner ? Busy::sameOwner : Busy::otherOwner;
        co_return busy;
    }
    // Claimed in the same step as the check: of two requests only one gets the turn.
    auto* job = new VideoPreparationJob(owner, this);
    // The job is a child of the processor and goes with it; held then turns null.
    QPointer<VideoPreparationJob> held(job);
    m_currentJob = job;
    Q_EMIT currentJobChanged();
    // Lives in the coroutine's frame, so the hold on sleep ends on an exception too.
    BackgroundTask activity(activityReason, m_activity);
    if (onStart)
        onStart(job);

    // Copied so that the passes reach neither this nor its members.
    Exporter exporter = m_exporter;
    VideoCompressionPolicy::PassRunner pass = [exporter, held](QUrl source, VideoCompressionPass which) {
        return exporter(std::move(source), which, held);
    };
    // A job that is gone counts as cancelled, which stops the run after its current pass.
    std::function<bool()> isCancelled = [held] { return !held || held->isCancelled(); };
    // size has a value here, as shouldCompress answers false for an unknown one.
    auto running = VideoCompressionPolicy::run(url, *size, limit, isCancelled, pass, sizeOf);
    const VideoCompressionPolicy::Run run = co_await std::move(running);
    const VideoCompressionPolicy::Decision decision = VideoCompressionPolicy::decision(run, url, limit);
    const std::vector<QUrl> leftovers = VideoCompressionPolicy::leftovers(run, decision);
    // Awaited before the turn is given back, so the deletions are over when the next job may
    // start.
    if (!leftovers.empty()) {
        std::function<bool()> removing = [leftovers] {
            for (const QUrl& file : leftovers)
                removeTempMedia(file);
            return true;
        };
        auto cleaning = onVideoWorker(std::move(removing));
        co_await std::move(cleaning);
    }

    // A cancelled run keeps this default Outcome, the same one given above when the processor is
    // gone.
    Outcome out;
    if (const auto* send = std::get_if<VideoCompressionPolicy::Send>(&decision))
        out = Outcome{Outcome::Kind::ready, send->url, send->compressed, send->sizeBytes};
    else if (const auto* big = std::get_if<VideoCompressionPolicy::TooLarge>(&decision))
        out = Outcome{Outcome::Kind::tooLarge, {}, false, big->bytes};
    // finish touches members; without the processor just the hold on sleep is left to end.
    if (self)
        finish(activity);
    else
        activity.end();
    // Sent once the turn is free, so a listener may ask for the next video; deleteLater keeps the
    // job alive while its slots still run.
    if (held) {
        Q_EMIT held->ended();
        held->deleteLater();
    }
    co_return out;
}

void VideoProcessor::finish(BackgroundTask& activity)
{
    activity.end();
    // Cleared before the signal, so a listener that reads the current job finds none.
    m_currentJob = nullptr;
    Q_EMIT currentJobChanged();
}

} // namespace qelt
