/*
 * Decides whether a video needs compressing and, if so, runs the passes and returns the file to
 * send or a too-large result. prepare() is the path through it: it takes the single owner slot,
 * measures and probes the file, lets VideoCompressionPolicy drive the runner, clears leftovers and
 * frees the slot. File work and transcoding go to one serial worker queue, while a
 * VideoPreparationJob carries pass, progress and cancellation between the coroutine and whoever
 * shows it.
 */
#include "Media/VideoProcessor.h"

#include "Media/MediaProbe.h"
#include "Media/TempMedia.h"
#include "Media/WorkerJob.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// T is deduced from the std::function, which a bare lambda would not allow; callers therefore name
// the function type first.
template<typename T>
QCoro::Task<T> onVideoWorker(std::function<T()> job)
{
    return awaitWorkerJob<T>([](std::function<void()> run) { VideoProcessor::worker().submit(std::move(run)); },
                             std::move(job));
}

QCoro::Task<std::optional<qint64>> sizeOnWorker(QUrl file)
{
    std::function<std::optional<qint64>()> job = [file] { return MediaProbe::fileSize(file.toLocalFile()); };
    auto measuring = onVideoWorker(std::move(job));
    co_return co_await std::move(measuring);
}

} // namespace

VideoPreparationJob::VideoPreparationJob(QString owner, QObject* parent)
    : QObject(parent)
    , m_owner(std::move(owner))
{
}

void VideoPreparationJob::setPass(int pass)
{
    if (m_pass == pass)
        return;
    m_pass = pass;
    Q_EMIT passChanged();
}

void VideoPreparationJob::setProgress(double percent)
{
    // NaN and infinity become 0 before the clamp, since NaN has no place in an ordering; 140
    // becomes 100. The equality test below then keeps an unchanged value from emitting again.
    const double clamped = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
    if (clamped == m_progress)
        return;
    m_progress = clamped;
    Q_EMIT progressChanged();
}

SerialQueue& VideoProcessor::worker()
{
    static SerialQueue queue(QStringLiteral("video-transcode"));
    return queue;
}

VideoProcessor& VideoProcessor::shared()
{
    // Never deleted, so no destructor runs at program exit.
    static VideoProcessor* processor = new VideoProcessor;
    return *processor;
}

VideoProcessor::VideoProcessor(PassRunner runner, Probe probe, QObject* parent)
    : QObject(parent)
    , m_runner(runner ? std::move(runner) : PassRunner(&VideoProcessor::transcodePass))
    , m_probe(probe ? std::move(probe) : Probe(&VideoProcessor::probeOnWorker))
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

QCoro::Task<VideoCompressionPolicy::PassResult> VideoProcessor::transcodePass(QUrl source, VideoCompressionPass pass,
                                                                              QPointer<VideoPreparationJob> job)
{
    // Shared by the job, the timer and the worker's closure, so the transcoder lives until the
    // last of them lets go, even if the job disappears during the export.
    auto transcoder = std::make_shared<VideoTranscoder>();
    if (job) {
        job->setRunning(transcoder);
        // A cancel that came before the export was installed reaches it now.
        if (job->isCancelled())
            transcoder->cancel();
    }
    if (tempMediaPath().isEmpty())
        throw std::runtime_error("no temporary media folder");
    const QUrl output = tempMediaURL(QStringLiteral("video"), QStringLiteral("mp4"));
    std::function<bool()> work = [transcoder, source, output, pass] {
        // tempMediaDirectory() makes and may purge the folder, so this disk work is left to the
        // worker; the check above only asks whether a path exists at all.
        if (tempMediaDirectory().isEmpty())
            throw std::runtime_error("no temporary media folder");
        return transcoder->run(source.toLocalFile(), output.toLocalFile(), pass);
    };
    // The job follows the export every 100 ms.
    QTimer watch;
    watch.setInterval(100);
    // The timer lives in the coroutine's frame, so its connection ends with the pass, and `job` is
    // tested at each tick because it may be gone.
    QObject::connect(&watch, &QTimer::timeout, [job, transcoder] {
        if (job)
            job->setProgress(transcoder->fraction() * 100);
    });
    watch.start();
    auto running = onVideoWorker(std::move(work));
    bool cancelled = false;
    try {
        cancelled = co_await std::move(running);
    } catch (...) {
        // Detaches the finished transcoder on the error path as well, so the job does not keep it
        // after the pass.
        if (job)
            job->setRunning(nullptr);
        throw;
    }
    watch.stop();
    if (job) {
        // The last tick may be up to 100 ms old, so a finished pass is set to the full value here;
        // a cancelled one keeps its last figure.
        if (!cancelled)
            job->setProgress(100);
        job->setRunning(nullptr);
    }
    co_return VideoCompressionPolicy::PassResult{cancelled ? std::nullopt : std::optional<QUrl>(output), cancelled};
}

QCoro::Task<VideoPreparation> VideoProcessor::prepare(QUrl url, qint64 limit, QString owner,
                                                      std::function<void(VideoPreparationJob*)> show)
{
    // `m_owner` serves as the lock for one preparation at a time. It is tested and set with no
    // suspension in between, so a second call made while the first awaits finds it taken and
    // returns busy at once.
    if (m_owner) {
        VideoPreparation busy;
        busy.kind = *m_owner == owner ? VideoPreparation::Kind::busySameOwner : VideoPreparation::Kind::busyOtherOwner;
        co_return busy;
    }
    QPointer<VideoProcessor> self(this);
    m_owner = owner;
    auto measuring = sizeOnWorker(url);
    const std::optional<qint64> size = co_await std::move(measuring);
    auto probing = m_probe(url);
    const std::optional<MediaRules::VideoInfo> info = co_await std::move(probing);
    if (!self)
        co_return VideoPreparation{};
    if (!VideoCompressionPolicy::shouldCompress(size, info, limit)) {
        m_owner.reset();
        co_return VideoPreparation{VideoPreparation::Kind::ready, url, false, size.value_or(0)};
    }

    auto* job = new VideoPreparationJob(owner, this);
    // The job is a child of the processor and is destroyed with it; this pointer then turns null,
    // which `isCancelled` below reads as a cancel.
    QPointer<VideoPreparationJob> held(job);
    if (show)
        show(job);
    PassRunner runner = m_runner;
    int passes = 0;
    // `passes` is captured by reference, which holds because it lives in this coroutine's frame
    // and the run is awaited here. Passes count from 1, each starting again at 0 percent.
    VideoCompressionPolicy::PassRunner pass = [runner, held, &passes](QUrl source, VideoCompressionPass quality) {
        if (held) {
            held->setPass(++passes);
            held->setProgress(0);
        }
        return runner(source, quality, held);
    };
    std::function<bool()> isCancelled = [held] { return !held || held->isCancelled(); };
    VideoCompressionPolicy::SizeOf sizeOf = &sizeOnWorker;
    // Reading `*size` depends on shouldCompress() having said no when the size is unknown.
    auto running = VideoCompressionPolicy::run(url, *size, limit, isCancelled, pass, sizeOf);
    const VideoCompressionPolicy::Run run = co_await std::move(running);
    const VideoCompressionPolicy::Decision decision = VideoCompressionPolicy::decision(run, url, limit);
    const std::vector<QUrl> leftovers = VideoCompressionPolicy::leftovers(run, decision);
    if (!leftovers.empty()) {
        // The deletion is awaited before the owner slot is freed, so the next preparation does not
        // start while these files are still being removed.
        std::function<bool()> removing = [leftovers] {
            for (const QUrl& file : leftovers)
                removeTempMedia(file);
            return true;
        };
        auto cleaning = onVideoWorker(std::move(removing));
        co_await std::move(cleaning);
    }
    // The receiver is told to drop its job pointer first; deleteLater() then leaves the deletion
    // to the event loop.
    if (show)
        show(nullptr);
    if (held)
        held->deleteLater();
    if (self)
        m_owner.reset();

    VideoPreparation out;
    if (const auto* send = std::get_if<VideoCompressionPolicy::Send>(&decision))
        out = VideoPreparation{VideoPreparation::Kind::ready, send->url, send->compressed, send->sizeBytes};
    else if (const auto* big = std::get_if<VideoCompressionPolicy::TooLarge>(&decision))
        out = VideoPreparation{VideoPreparation::Kind::tooLarge, {}, false, big->bytes};
    co_return out;
}

} // namespace qelt
