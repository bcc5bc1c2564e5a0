/*
 * Draws the stickers and writes them as PNG files, and checks and copies GIFs for sending. A
 * written sticker's path goes into a set shared by the whole process, and the sticker test later
 * looks there, so a name alone proves nothing. A GIF is read once, decoded as a check and written
 * out from the same bytes; the coroutine runs that blocking work on the media worker.
 */
#include "ChatMedia/ChatSticker116.h"

#include "Media/ChatGIFDecoder116.h"
#include "Media/ImageProcessor.h"
#include "Media/TempMedia.h"

#include <QtCore/QSet>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <system_error>

namespace qelt {

namespace {

// Guards the set below. The function hands out a bare reference, so a caller must hold this lock
// for as long as it uses the set.
std::mutex ownMutex;
// Created on first use and kept until the process ends. Nothing here takes a path out again, so a
// sticker stays known after its file is gone.
QSet<QString>& ownFiles()
{
    static QSet<QString> files;
    return files;
}

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

void drawShape(QPainter& painter, ChatSticker116 sticker)
{
    const QPointF centre(128, 128);
    switch (sticker) {
    case ChatSticker116::sun: {
        QPainterPath rays;
        for (int k = 0; k < 12; ++k) {
            // Twelve rays, 30 degrees apart. For k = 3 the direction is (0, 1), which points down
            // as y grows downwards: the ray runs from (128, 210) to (128, 233). The round cap of
            // the 13-wide pen adds 6.5, to 239.5, still inside the 256-pixel side.
            const double angle = k * 30.0 * M_PI / 180.0;
            const QPointF direction(std::cos(angle), std::sin(angle));
            rays.moveTo(centre + direction * 82);
            rays.lineTo(centre + direction * 105);
        }
        painter.strokePath(rays, QPen(rgb(1, 0.63, 0.12), 13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setPen(Qt::NoPen);
        painter.setBrush(rgb(1.0, 0.80, 0.0)); // a saturated system-like yellow
        painter.drawEllipse(QRectF(64, 64, 128, 128));
        break;
    }
    case ChatSticker116::heart: {
        QPainterPath heart;
        heart.setFillRule(Qt::WindingFill);
        heart.moveTo(128, 220);
        heart.cubicTo(-60, 75, 65, -10, 128, 65);
        heart.cubicTo(195, -10, 316, 75, 128, 220);
        painter.fillPath(heart, rgb(0.94, 0.25, 0.35));
        break;
    }
    case ChatSticker116::star: {
        QPainterPath star;
        star.setFillRule(Qt::WindingFill);
        for (int i = 0; i < 10; ++i) {
            // Even corners are the tips and odd ones the notches. Corner 0 at -90 degrees is the
            // top tip, (128, 18); corner 5 at 90 degrees is the bottom notch, (128, 182).
            const double radius = i % 2 == 0 ? 110 : 54;
            const double angle = (-90.0 + 36.0 * i) * M_PI / 180.0;
            const QPointF point = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
            if (i == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        painter.fillPath(star, rgb(0.38, 0.57, 0.96));
        break;
    }
    }
}

// One face fits all the shapes, as they share the centre x = 128: the eyes are centred on 108 and
// 148, and the smile runs between the same two values. The curve passes halfway to its control
// point, so its lowest point is y = 153.5, not 164.
void drawFace(QPainter& painter)
{
    const QColor face = rgb(0.15, 0.17, 0.22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawEllipse(QRectF(103, 107, 10, 14));
    painter.drawEllipse(QRectF(143, 107, 10, 14));
    QPainterPath smile;
    smile.moveTo(108, 143);
    smile.quadTo(128, 164, 148, 143);
    painter.strokePath(smile, QPen(face, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

[[noreturn]] void failSystem(const char* what)
{
    // A zero errno would make an error that reads as success, so EIO stands in for it. The value
    // is taken from errno at the time of the call, so the code before it must keep errno intact.
    throw std::system_error(errno ? errno : EIO, std::generic_category(), what);
}

} // namespace

QString rawValue(ChatSticker116 sticker)
{
    switch (sticker) {
    case ChatSticker116::sun: return QStringLiteral("sun");
    case ChatSticker116::heart: return QStringLiteral("heart");
    case ChatSticker116::star: return QStringLiteral("star");
    }
    return {};
}

template <>
std::optional<ChatSticker116> fromRawValue<ChatSticker116>(QStringView raw)
{
    return caseWithRawValue<ChatSticker116>(raw);
}

QImage ChatStickers116::render(ChatSticker116 sticker)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A null image means the pixels could not be allocated; pngFile tests for it before encoding.
    if (image.isNull())
        return image;
    // A new QImage holds uninitialised pixels, so the transparent ground has to be written before
    // painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape goes first, since the face is painted over it.
    drawShape(painter, sticker);
    drawFace(painter);
    return image;
}

ProcessedImage ChatStickers116::pngFile(ChatSticker116 sticker)
{
    const QImage image = render(sticker);
    if (image.isNull())
        throw ChatGIFDecoder116::Error(ChatGIFDecoder116::Failure::invalid);
    // The encoder's own failure goes on to the caller.
    const QByteArray png = ImageProcessor::encode(image, ImageFileFormat::png, 1);
    const QUrl url = stagingURL(filePrefix + rawValue(sticker) + QStringLiteral(".png"));
    // Cleared so that an older failure's number is not reported for this write.
    errno = 0;
    if (!writePrivateFile(url.toLocalFile(), png)) {
        // Removing the partial file can change errno, so the write's own error is saved before it
        // and put back for failSystem.
        const int error = errno;
        removeTempMedia(url);
        errno = error;
        failSystem("write sticker");
    }
    {
        // Recorded only after the write has succeeded, so a failed file never counts as a sticker.
        std::lock_guard lock(ownMutex);
        ownFiles().insert(url.toLocalFile());
    }
    return ProcessedImage{url, ImageFileFormat::png, side, side, png.size()};
}

bool ChatStickers116::isOwnFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    std::lock_guard lock(ownMutex);
    // Paths are compared as text: the same file reached through a symbolic link is not recognised.
    return ownFiles().contains(url.toLocalFile());
}

bool ChatStickers116::isSticker(const QString& name, const QUrl& url)
{
    return name.startsWith(filePrefix) && isOwnFile(url);
}

ProcessedImage ChatStickers116::stageGIF(const QUrl& url, const std::function<bool()>& cancelled)
{
    // The bytes that are checked are the bytes written below, so a source file that changes
    // meanwhile cannot put unchecked data into the copy.
    const QByteArray bytes = ChatGIFDecoder116::readFile(url);
    // Sizes and the frame count are checked before any frame is decoded, and the
    // decoded frames are held to a small budget.
    const ChatGIFDecoded116 decoded = ChatGIFDecoder116::decode(bytes, false, cancelled);
    // An empty function means no cancelling; calling it would throw, hence the test before the
    // call. This is the last look at it: once the copy is being written, cancelling has no effect.
    if (cancelled && cancelled())
        throw CancellationError();
    const QString folder = tempMediaDirectory();
    if (folder.isEmpty())
        failSystem("temporary media folder");
    const QUrl target = tempMediaURL(QStringLiteral("gif"), QStringLiteral("gif"));
    errno = 0;
    if (!writePrivateFile(target.toLocalFile(), bytes)) {
        const int error = errno;
        removeTempMedia(target);
        errno = error;
        failSystem("write gif");
    }
    return ProcessedImage{target, ImageFileFormat::gif, decoded.width, decoded.height, bytes.size()};
}

QCoro::Task<ProcessedImage> ChatStickers116::prepareGIFForSending(QUrl url, std::function<bool()> cancelled)
{
    // The job keeps its own copies of the URL and the callback, so it does not depend on this
    // coroutine's parameters while it runs on the worker.
    std::function<ProcessedImage()> job = [url, cancelled] { return stageGIF(url, cancelled); };
    auto staging = onChatMediaWorker(std::move(job));
    co_return co_await std::move(staging);
}

} // namespace qelt
