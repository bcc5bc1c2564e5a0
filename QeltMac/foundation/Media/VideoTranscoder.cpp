#include "Media/VideoTranscoder.h"

#include "Media/WorkerJob.h"
#include "Support/SerialQueue.h"

#include <QtCore/QLoggingCategory>

namespace qelt {

namespace {

Q_LOGGING_CATEGORY(lcTranscoder, "ru.soluvan.qelt.video")

// A probe or a poster without the codec module: no picture, as for a file that has none.
const CodecModule* codecsOrNone()
{
    try {
        return &CodecModule::get();
    } catch (const std::exception& e) {
        qCWarning(lcTranscoder) << e.what();
        return nullptr;
    }
}

} // namespace

QCoro::Task<bool> VideoTranscoder::run(QUrl input, QUrl output, MediaRules::VideoQuality quality)
{
    // A thread for this transcoding alone; it is idle again by the time the answer comes.
    // Nicer than the GUI thread, and so are the encoder's threads it starts: the window stays
    // smooth while every core encodes.
    auto queue = std::make_shared<SerialQueue>(QStringLiteral("qelt.video.transcode"), SerialQueue::Priority::utility);
    auto hand = [queue](std::function<void()> run) { queue->submit(std::move(run)); };
    std::function<bool()> job = [this, input, output, quality] {
        return transcode(input.toLocalFile(), output.toLocalFile(), quality);
    };
    auto running = awaitWorkerJob<bool>(hand, std::move(job));
    co_return co_await std::move(running);
}

bool VideoTranscoder::transcode(const QString& input, const QString& output, MediaRules::VideoQuality quality)
{
    return CodecModule::get().transcodeVideo(input, output, quality, m_cancelled, m_fraction);
}

std::optional<MediaRules::VideoInfo> VideoTranscoder::probe(const QString& path)
{
    const CodecModule* codecs = codecsOrNone();
    return codecs ? codecs->probeVideo(path) : std::nullopt;
}

bool VideoTranscoder::isPlayable(const QString& path)
{
    const CodecModule* codecs = codecsOrNone();
    return codecs && codecs->isPlayableVideo(path);
}

QImage VideoTranscoder::posterFrame(const QString& path, int side)
{
    const CodecModule* codecs = codecsOrNone();
    return codecs ? codecs->posterFrame(path, side) : QImage();
}

QCoro::Task<QImage> VideoTranscoder::videoThumbnail(QString path, int side)
{
    static SerialQueue worker(QStringLiteral("video-poster"));
    auto hand = [](std::function<void()> run) { worker.submit(std::move(run)); };
    std::function<QImage()> job = [path, side] { return posterFrame(path, side); };
    auto making = awaitWorkerJob<QImage>(hand, std::move(job));
    co_return co_await std::move(making);
}

} // namespace qelt
