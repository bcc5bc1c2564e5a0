/*
 * Checks a photo's size from its header, then renders it with its edits or runs its bytes through
 * the image processor, throwing on failure. Videos go to the shared video processor, their facts
 * are read on a worker, and the waits are coroutines that do not block the caller's thread.
 */
#include "ChatMedia/ChatMediaPreparation.h"

#include "Media/MediaProbe.h"
#include "Media/ImageProcessor.h"
#include "Media/PhotoStage.h"
#include "Media/TempMedia.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QImageReader>
#include <QCoro/QCoroTimer>

#include <stdexcept>

namespace qelt {

ChatMediaPreparation::~ChatMediaPreparation() = default;

ProcessedImage ChatMediaPreparation::preparePhoto(const EditorPhoto& photo, PhotoQuality quality)
{
    const QString path = photo.source.toLocalFile();
    QImageReader reader(path);
    const QSize size = reader.size();
    // The product is taken in 64 bits: 50,000 x 50,000 is 2.5 billion, more than a 32-bit int
    // holds. An unknown size passes here; the edited branch refuses it below, while an unedited
    // photo is left to the processor.
    if (size.isValid() && qint64(size.width()) * size.height() > pixelBudget)
        throw std::runtime_error("photo over the pixel budget");
    // An edited photo is drawn anew: turned, cropped, filtered, with its strokes and stickers.
    if (!photo.edits.isEmpty()) {
        if (!reader.canRead() || !size.isValid() || size.isEmpty())
            throw std::runtime_error("photo unreadable");
        return PhotoStage::render(path, photo.edits, quality);
    }
    // The same processor as the share program's: the same sizes, formats and no location.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxPhotoBytes)
        throw std::runtime_error("photo unreadable");
    const QByteArray data = file.readAll();
    try {
        return ImageProcessor::process(data, quality);
    } catch (const ImageProcessorFailure& failure) {
        // Rethrown as the type the refusals above use, with the processor's description kept as
        // the message.
        throw std::runtime_error(failure.description().toStdString());
    }
}

QCoro::Task<VideoProcessor::Outcome> ChatMediaPreparation::prepareVideo(QUrl url, qint64 limit, QString owner,
                                                                  std::function<void(VideoPreparationJob*)> show)
{
    auto preparing = VideoProcessor::shared().prepare(std::move(url), limit, std::move(owner), std::move(show));
    co_return co_await std::move(preparing);
}

QCoro::Task<std::optional<ChatVideoInfo>> ChatMediaPreparation::videoInfo(QUrl url)
{
    auto probing = VideoProcessor::probeOnWorker(std::move(url));
    const std::optional<MediaRules::VideoInfo> info = co_await std::move(probing);
    if (!info)
        co_return std::nullopt;
    ChatVideoInfo out;
    // One missing side drops both: 1920 x 0 leaves width and height at their defaults, while the
    // duration is still handed on.
    if (info->width > 0 && info->height > 0) {
        out.width = info->width;
        out.height = info->height;
    }
    out.durationMs = info->durationMs;
    co_return out;
}

QCoro::Task<void> ChatMediaPreparation::pause(std::chrono::milliseconds duration)
{
    // The timer lives in the coroutine's frame, so it outlasts the suspension; it needs a running
    // event loop on this thread.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace qelt
