/*
 * Prepares photos and videos for sending: a photo is decoded within limits, scaled down, encoded
 * and written to the temporary media folder, while video work is handed to the video processor.
 * preparePhoto blocks and reports failure by throwing; the other methods are coroutines that the
 * caller awaits.
 */
#include "ChatMedia/ChatMediaPreparation.h"

#include "Media/MediaProbe.h"
#include "Media/HeifPicture.h"
#include "Media/PhotoStage.h"
#include "Media/TempMedia.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QImageReader>
#include <QCoro/QCoroTimer>

#include <stdexcept>

namespace qelt {

ChatMediaPreparation::~ChatMediaPreparation() = default;

ProcessedImage ChatMediaPreparation::preparePhoto(const EditorPhoto& photo, PhotoQuality quality)
{
    const int side = quality == PhotoQuality::hd ? hdSide : standardSide;
    QImageReader reader(photo.source.toLocalFile());
    reader.setAutoTransform(true);
    // Found without decoding the picture, so the limits below are tested before the pixels take
    // memory.
    const QSize size = reader.size();
    QImage image;
    // Only an unedited photo may take the HEIF way; an edited one that Qt cannot read goes to the
    // other branch and throws there.
    if ((!reader.canRead() || !size.isValid() || size.isEmpty()) && photo.edits.isEmpty()) {
        // A phone's HEIF photo, which Qt does not read, decoded by libheif (which keeps to
        // its own pixel limit).
        QFile file(photo.source.toLocalFile());
        // peek leaves the file position alone, so readAll still returns the file from its first
        // byte.
        if (file.open(QIODevice::ReadOnly) && file.size() <= 64LL * 1024 * 1024 && HeifPicture::isHeif(file.peek(16)))
            image = HeifPicture::decode(file.readAll(), side);
        if (image.isNull())
            throw std::runtime_error("photo unreadable");
    } else {
        if (!reader.canRead() || !size.isValid() || size.isEmpty())
            throw std::runtime_error("photo unreadable");
        // The product is taken in 64 bits because 50000 by 50000 would already overflow an int.
        // 20000 by 5000 is exactly the budget and passes.
        if (qint64(size.width()) * size.height() > pixelBudget)
            throw std::runtime_error("photo over the pixel budget");
        // An edited photo is drawn anew: turned, cropped, filtered, with its strokes and stickers.
        if (!photo.edits.isEmpty())
            return PhotoStage::render(photo.source.toLocalFile(), photo.edits, quality);
        // Decoded straight at the size it is sent at, when smaller.
        if (size.width() > side || size.height() > side)
            reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
        // A 4000 by 3000 photo is read at 1280 by 960 in standard quality. The bounding box is
        // square, so the limit holds whichever way the photo is then turned.
        image = reader.read();
        if (image.isNull())
            throw std::runtime_error("photo undecodable");
    }

    // JPEG has no transparency, so an image whose format has an alpha channel becomes a PNG, even
    // if no pixel uses it.
    const bool png = image.hasAlphaChannel();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, png ? "PNG" : "JPEG", png ? -1 : (quality == PhotoQuality::hd ? 92 : 85)))
        throw std::runtime_error("photo not encoded");
    if (tempMediaDirectory().isEmpty())
        throw std::runtime_error("no temporary media folder");
    const QUrl url = tempMediaURL(QStringLiteral("photo"), png ? QStringLiteral("png") : QStringLiteral("jpg"));
    if (!writePrivateFile(url.toLocalFile(), bytes))
        throw std::runtime_error("photo not written");
    return ProcessedImage{url, png ? ImageFileFormat::png : ImageFileFormat::jpeg, image.width(), image.height(),
                          bytes.size()};
}

QCoro::Task<VideoPreparation> ChatMediaPreparation::prepareVideo(QUrl url, qint64 limit, QString owner,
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
    // Width and height are given both or not at all, so a caller never gets half a size.
    if (info->width > 0 && info->height > 0) {
        out.width = info->width;
        out.height = info->height;
    }
    out.durationMs = info->durationMs;
    co_return out;
}

QCoro::Task<void> ChatMediaPreparation::pause(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    // Started before the await, as QCoro does not wait on a timer that is not running. The timer
    // lives in the coroutine's frame until it fires.
    timer.start(duration);
    co_await timer;
}

} // namespace qelt
