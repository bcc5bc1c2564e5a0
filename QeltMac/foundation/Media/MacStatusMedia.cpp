/*
 * Makes photos, videos and shots ready for a status inside a private "status-media" folder, and
 * removes them again. Photos are decoded within limits and rewritten as JPEG, while videos and
 * shots are copied as they are. The methods ending in Later run that blocking work on the chat
 * media worker and answer through the application's event queue, where they first check that the
 * caller still exists. A file nobody takes goes through discardLater() to
 * discardStatusMediaFile(), which deletes only directly inside the folder. Writers use folder(),
 * which makes the folder and throws; cleaners use folderPath(), which just names it.
 */
#include "Media/MacStatusMedia.h"

#include "Media/HeifPicture.h"
#include "Media/StatusMediaTexts.h"
#include "Media/TempMedia.h"
#include "Media/VideoTranscoder.h"
#include "Support/SharedTask.h"
#include "Support/AppPaths.h"
#include "Support/PrivateFiles.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <stdexcept>

namespace qelt {

namespace {

// Canvases past this many pixels are refused before anything is allocated for them.
constexpr qint64 maxCanvasPixels = 100'000'000;
// Both limits apply: 30000 by 3000 is 90,000,000 pixels and passes, while 20000 by 6000 is within
// the side limit but has 120,000,000 pixels and is refused.
constexpr int maxCanvasSide = 30000;

// The prefix is more than a label: removeCompressedVideos() finds its files by "compressed-".
QString uuidName(const QString& prefix, const QString& ext)
{
    return prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QLatin1Char('.') + ext;
}

// Takes the job by value, so the coroutine's own frame keeps it alive until it is moved to the
// worker.
QCoro::Task<std::optional<QString>> previewOf(std::function<std::optional<QString>()> job)
{
    auto running = onChatMediaWorker<std::optional<QString>>(std::move(job));
    co_return co_await std::move(running);
}

} // namespace

std::optional<StatusFileKind> statusFileKind(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext.isEmpty())
        return std::nullopt;
    // Goes by the extension alone, behind a made-up name, so the file is never opened: "clip.MOV"
    // is a video and "notes.txt" gives none. Whether the content fits shows only when it is read.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
    const QString name = type.name();
    if (name.startsWith(QLatin1String("video/")))
        return StatusFileKind::video;
    if (name.startsWith(QLatin1String("image/")))
        return StatusFileKind::photo;
    return std::nullopt;
}

QString MacStatusMedia::folderPath()
{
    const QString base = tempMediaPath();
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("status-media"));
}

QString MacStatusMedia::folder()
{
    const QString base = tempMediaDirectory();
    if (base.isEmpty())
        throw std::runtime_error("no private media folder");
    const QString path = QDir(base).filePath(QStringLiteral("status-media"));
    // Nothing is cached: the folder is made and checked again for each new file, and one that is
    // not private is refused.
    if (!AppPaths::makePrivateDirectory(path) || !isPrivateFolder(path))
        throw std::runtime_error("status media folder is not private");
    return path;
}

QImage MacStatusMedia::readPhoto(const QString& path, int side)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestPhotoBytes)
        return {};
    // Asks for one byte more than allowed, so that a file which grew after the size check is
    // noticed instead of being cut short.
    const QByteArray bytes = file.read(largestPhotoBytes + 1);
    if (bytes.size() > largestPhotoBytes)
        return {};
    if (HeifPicture::isHeif(bytes))
        return HeifPicture::decode(bytes, std::max(1, side));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > maxCanvasSide || size.height() > maxCanvasSide
        || qint64(size.width()) * size.height() > maxCanvasPixels)
        return {};
    // Counted in megabytes: 100,000,000 pixels at 4 bytes are about 381, which fits; at 8 bytes
    // they are about 763, and the read fails. The setting is static in Qt, so it holds for other
    // readers in the process as well.
    reader.setAllocationLimit(512);
    // The reader's size is before the turn; fitting the longer side is the same either way.
    if (std::max(size.width(), size.height()) > side)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // A second bound, for a picture that comes back larger than was asked for.
    if (std::max(image.width(), image.height()) > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QString MacStatusMedia::writeJPEG(const QImage& image, const QString& prefix, double quality)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    // JPEG has no alpha channel, so the picture is brought to an opaque format first.
    const QImage opaque = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
    if (image.isNull() || !writer.write(opaque) || data.isEmpty())
        throw std::runtime_error("jpeg not written");
    // The folder is touched only once the bytes are complete, so a failed encoding leaves no file.
    const QString path = QDir(folder()).filePath(uuidName(prefix, QStringLiteral("jpg")));
    if (!writePrivateFile(path, data))
        throw std::runtime_error("jpeg file not written");
    return path;
}

// Always writes a new JPEG, even for a small one, and leaves the file at `path` as it was.
QString MacStatusMedia::preparePhoto(const QString& path)
{
    const QImage image = readPhoto(path, photoSide);
    if (image.isNull())
        throw std::runtime_error("not a readable photo");
    return writeJPEG(image, QStringLiteral("photo"), 0.85);
}

// A plain copy without transcoding; compressVideo() is a separate step. A name without an
// extension becomes "mov".
QString MacStatusMedia::stageVideo(const QString& path)
{
    QString ext = QFileInfo(path).suffix();
    if (ext.isEmpty())
        ext = QStringLiteral("mov");
    const QString target = QDir(folder()).filePath(uuidName(QStringLiteral("video"), ext));
    if (!copyPrivateFile(path, target))
        throw std::runtime_error("video not staged");
    return target;
}

// Unlike preparePhoto(), neither decodes nor shrinks: the shot keeps its bytes and its extension,
// or gets "jpg" when it has none.
QString MacStatusMedia::stageShot(const QString& path)
{
    QString ext = QFileInfo(path).suffix();
    if (ext.isEmpty())
        ext = QStringLiteral("jpg");
    const QString target = QDir(folder()).filePath(uuidName(QStringLiteral("shot"), ext));
    if (!copyPrivateFile(path, target))
        throw std::runtime_error("take not staged");
    return target;
}

// Blocks while it decodes; previewLater() is the way to call it from a view.
QImage MacStatusMedia::preview(const QString& path, StatusFileKind kind)
{
    if (kind == StatusFileKind::video)
        return VideoTranscoder::posterFrame(path, sheetPreviewSide);
    return readPhoto(path, sheetPreviewSide);
}

namespace {

// A blocking step on the media worker; none when it throws.
QCoro::Task<std::optional<QString>> onWorker(std::function<QString()> step)
{
    // The inner catch turns a throw of the step into none on the worker itself; the outer one
    // covers a failure to start or await the job.
    const std::function<std::optional<QString>()> job = [step]() -> std::optional<QString> {
        try {
            return step();
        } catch (...) {
            return std::nullopt;
        }
    };
    try {
        auto running = onChatMediaWorker<std::optional<QString>>(job);
        co_return co_await std::move(running);
    } catch (...) {
        co_return std::nullopt;
    }
}

// A job done before the await resumes at once; the answer still comes in a later turn, so
// a view never hears it inside its own call. Queued on the application, not on the view,
// so that `answer` runs even when the view has gone meanwhile and can let go of a file.
void answerLater(std::function<void()> answer)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(answer), Qt::QueuedConnection);
}

} // namespace

void MacStatusMedia::previewLater(const QString& path, StatusFileKind kind, QObject* context,
                                  std::function<void(QImage)> done)
{
    QPointer<QObject> owner(context);
    startDetached([owner, path, kind, done]() -> QCoro::Task<void> {
        QImage picture;
        try {
            // The job is named, not written inside the co_await (destroyed twice there).
            const std::function<QImage()> job = [path, kind] { return preview(path, kind); };
            auto making = onChatMediaWorker<QImage>(job);
            picture = co_await std::move(making);
        } catch (...) {
        }
        // A failed preview arrives as a null image, so `done` is called either way. The owner is
        // tested here, right before use, because it may go away while the answer waits in the
        // queue.
        answerLater([owner, done, picture] {
            if (owner && done)
                done(picture);
        });
    });
}

void MacStatusMedia::prepareLater(const QString& path, StatusFileKind kind, QObject* context,
                                  std::function<void(Prepared)> done)
{
    QPointer<QObject> owner(context);
    startDetached([owner, path, kind, done]() -> QCoro::Task<void> {
        Prepared prepared;
        // The length of a video is the store's to judge when it publishes.
        auto preparing = onWorker([path, kind] { return kind == StatusFileKind::video ? stageVideo(path) : preparePhoto(path); });
        // None here means that the step threw; the reason is not carried further.
        prepared.file = co_await std::move(preparing);
        // One text for a photo and a video that could not be made ready.
        if (!prepared.file)
            prepared.failure = StatusMediaTexts::photoBroken;
        // Mutable, so that the captured result can be moved on to `done`.
        answerLater([owner, done, prepared = std::move(prepared)]() mutable {
            if (!owner) {
                // Gone meanwhile: nobody takes the file.
                discardLater(prepared.file);
                return;
            }
            if (done)
                done(std::move(prepared));
        });
    });
}

void MacStatusMedia::stageShotLater(const QString& path, QObject* context,
                                    std::function<void(std::optional<QString>)> done)
{
    QPointer<QObject> owner(context);
    startDetached([owner, path, done]() -> QCoro::Task<void> {
        auto copying = onWorker([path] { return stageShot(path); });
        const std::optional<QString> staged = co_await std::move(copying);
        answerLater([owner, done, staged] {
            // Without an owner or a callback nobody would ever delete the copy, so it is
            // discarded. If the copy failed, `staged` is none and discardLater() does nothing.
            if (!owner || !done) {
                discardLater(staged);
                return;
            }
            done(staged);
        });
    });
}

void MacStatusMedia::discardLater(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return;
    // The worker's job gets its own copy of the path, as the caller's may be gone when it runs.
    const QString file = *path;
    chatMediaWorker().submit([file] { discardStatusMediaFile(file); });
}

void discardStatusMediaFile(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return;
    const QString folder = QFileInfo(MacStatusMedia::folderPath()).canonicalFilePath();
    const QFileInfo file(*path);
    // Comparing resolved folders means that "status-media/../x" or a file in a subfolder is left
    // alone, and so is a symbolic link. The empty check matters: a missing folder and a missing
    // file both resolve to an empty path and would otherwise match.
    if (folder.isEmpty() || file.isSymLink() || file.canonicalPath() != folder)
        return;
    QFile::remove(file.canonicalFilePath());
}

void MacStatusMedia::empty()
{
    const QString path = folderPath();
    if (path.isEmpty() || !isPrivateFolder(path))
        return;
    QDir dir(path);
    // Hidden files are listed too, but subfolders stay. The list is complete before the first
    // removal, so deleting does not disturb the loop.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

QCoro::Task<std::optional<qint64>> MacStatusMedia::videoDurationMs(QString path)
{
    auto probing = onChatMediaWorker<std::optional<qint64>>([path]() -> std::optional<qint64> {
        const std::optional<MediaRules::VideoInfo> info = VideoTranscoder::probe(path);
        // A failed probe, an unknown length and a length of zero or less all give none, so a
        // returned value is always positive.
        if (!info || !info->durationMs || *info->durationMs <= 0)
            return std::nullopt;
        return info->durationMs;
    });
    co_return co_await std::move(probing);
}

QCoro::Task<QString> MacStatusMedia::compressVideo(QString path, StatusVideoQuality quality)
{
    // Even the name is made on the worker, because folder() goes to the disk.
    auto naming = onChatMediaWorker<QString>(
        [] { return QDir(folder()).filePath(uuidName(QStringLiteral("compressed"), QStringLiteral("mp4"))); });
    const QString output = co_await std::move(naming);
    VideoTranscoder transcoder;
    const MediaRules::VideoQuality pass
        = quality == StatusVideoQuality::low ? MediaRules::VideoQuality::low : MediaRules::VideoQuality::standard;
    auto running = transcoder.run(QUrl::fromLocalFile(path), QUrl::fromLocalFile(output), pass);
    // A true result is taken as cancellation and thrown, so callers get a path only for a run that
    // was not cancelled. The transcoder lives in the coroutine's frame, which outlasts the await.
    if (co_await std::move(running))
        throw std::runtime_error("compression cancelled");
    co_return output;
}

QCoro::Task<std::optional<QString>> MacStatusMedia::videoThumbnail(QString path)
{
    auto posting = VideoTranscoder::videoThumbnail(path, previewSide);
    const QImage frame = co_await std::move(posting);
    if (frame.isNull())
        co_return std::nullopt;
    // Encoding and writing block, so they go to the worker as a second job after the frame has
    // arrived. A throw becomes none, since a missing thumbnail is an ordinary answer here.
    std::function<std::optional<QString>()> job = [frame]() -> std::optional<QString> {
        try {
            return writeJPEG(frame, QStringLiteral("thumb"), 0.7);
        } catch (...) {
            return std::nullopt;
        }
    };
    auto writing = previewOf(std::move(job));
    co_return co_await std::move(writing);
}

QCoro::Task<std::optional<QString>> MacStatusMedia::photoThumbnail(QString path)
{
    // Reading and writing both block, so a photo needs just one job, with the same outcome for an
    // unreadable photo as for a failed write.
    std::function<std::optional<QString>()> job = [path]() -> std::optional<QString> {
        try {
            const QImage image = readPhoto(path, previewSide);
            if (image.isNull())
                return std::nullopt;
            return writeJPEG(image, QStringLiteral("thumb"), 0.7);
        } catch (...) {
            return std::nullopt;
        }
    };
    auto making = previewOf(std::move(job));
    co_return co_await std::move(making);
}

QCoro::Task<void> MacStatusMedia::removeCompressedVideos()
{
    // Awaited although the result is not used, so that the caller goes on only after the removal
    // has run. Photos, shots and staged videos have other prefixes and stay.
    auto removing = onChatMediaWorker<bool>([] {
        const QString path = folderPath();
        if (path.isEmpty() || !isPrivateFolder(path))
            return false;
        QDir dir(path);
        for (const QString& name : dir.entryList({QStringLiteral("compressed-*")}, QDir::Files))
            dir.remove(name);
        return true;
    });
    co_await std::move(removing);
}

} // namespace qelt
