/*
 * Turns one received item into a ShareJob::File whose bytes lie in the staging folder. Images and
 * plain files are handled by one blocking function on a shared worker queue; a video goes through
 * a coroutine that first asks the video processor and uses the queue just for the final move or
 * copy. The returned record holds the bare prep_ file name, so a reader has to join it with the
 * staging folder. Refusals worded for the user leave as ShareRejected, a cancelled or still
 * blocked video as CancellationError, and a failed staging copy as PrivateFileError.
 */
#include "Extension/ShareMediaPreparer.h"

#include "Media/ImageProcessor.h"
#include "Media/VideoProcessor.h"
#include "Share/ShareRules.h"
#include "Support/AwaitOnWorker.h"
#include "Support/PrivateFile.h"
#include "Support/PrivateFiles.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <cerrno>
#include <cstdio>

namespace qelt {

namespace {

SerialQueue& preparing()
{
    static SerialQueue queue(QStringLiteral("qelt.share.prepare"));
    return queue;
}

// A fresh UUID per call keeps two items with the same original name apart: "jpg" gives "prep_", 36
// upper-case characters, then ".jpg".
QString prepName(const QString& ext)
{
    return QStringLiteral("prep_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + ext;
}

QString extensionOf(const QString& path)
{
    // The suffix is what follows the last dot: "a.tar.gz" gives "gz", while "README" gives "bin",
    // so a prepared name does not end in a bare dot.
    const QString ext = QFileInfo(path).suffix();
    return ext.isEmpty() ? QStringLiteral("bin") : ext;
}

std::optional<QString> nameOf(const ShareIncoming& item)
{
    return item.originalName ? item.originalName : std::optional<QString>(QFileInfo(item.url).fileName());
}

ShareJob::File stageCopy(const ShareIncoming& item, const QString& staging, ShareKind kind,
                         const std::optional<QString>& name)
{
    const QString file = prepName(extensionOf(item.url));
    // The source stays where it is. A failed copy throws before a record exists, so a returned
    // record has a file behind it.
    if (!copyPrivateFile(item.url, staging + u'/' + file))
        throw PrivateFileError(QStringLiteral("copying a shared file"), EIO);
    ShareJob::File f;
    f.file = file;
    f.name = name;
    f.kind = kind;
    f.mime = item.mime;
    // Taken over from the item, not measured on the copy, so it may be absent.
    f.size = item.size;
    return f;
}

void moveInto(const QString& from, const QString& to)
{
    // A rename only works within one file system; whatever made it fail, the copy is tried next.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        // Another volume (the temporary media folder lives in the caches): copy, then drop.
        if (!copyPrivateFile(from, to))
            throw PrivateFileError(QStringLiteral("moving a prepared file"), errno);
        QFile::remove(from);
    }
}

ShareJob::File prepareImage(const ShareIncoming& item, const QString& staging)
{
    QFile in(item.url);
    QByteArray data;
    // A file that cannot be opened or is above 536,870,912 bytes leaves `data` empty, just as an
    // empty file does; the check below treats all three as unreadable.
    if (in.open(QIODevice::ReadOnly) && in.size() <= 512LL * 1024 * 1024)
        data = in.readAll();
    try {
        if (data.isEmpty())
            throw ImageProcessorFailure(ImageProcessorFailure::Kind::unreadable);
        const ProcessedImage processed = ImageProcessor::process(data, PhotoQuality::standard);
        const QString processedPath = processed.url.toLocalFile();
        // A GIF passes through whatever its size; one the server would refuse is refused here.
        if (processed.format == ImageFileFormat::gif && processed.sizeBytes > ShareLimits::maxFileBytes) {
            // Nothing refers to the processed file once the refusal is thrown, so it goes first.
            QFile::remove(processedPath);
            throw ShareRejected(ShareTexts::gifTooBig(item.originalName));
        }
        const QString file = prepName(fileExtension(processed.format));
        try {
            moveInto(processedPath, staging + u'/' + file);
        } catch (const PrivateFileError&) {
            // Changing the type sends a failed move to the outer catch, where the original can
            // still be sent instead.
            throw ImageProcessorFailure(ImageProcessorFailure::Kind::encodingFailed);
        }
        ShareJob::File f;
        f.file = file;
        f.name = QFileInfo(processedPath).fileName();
        f.kind = ShareKind::image;
        f.mime = mimeType(processed.format);
        f.size = processed.sizeBytes;
        return f;
    } catch (const ImageProcessorFailure&) {
        // The original goes out unprocessed only with a known size from 1 byte up to the limit; an
        // unknown size cannot be checked and counts as a failure.
        if (!item.size || *item.size < 1 || *item.size > ShareLimits::maxFileBytes)
            throw ShareRejected(ShareTexts::photoFailed(item.originalName));
        // Sent as it came.
        return stageCopy(item, staging, ShareKind::image, nameOf(item));
    }
}

ShareJob::File prepareFile(const ShareIncoming& item, const QString& staging)
{
    std::optional<qint64> size = item.size;
    // A missing file leaves the size empty, which skips the limit check and leaves the outcome to
    // the copy. A file of exactly maxFileBytes passes.
    if (!size) {
        const QFileInfo info(item.url);
        if (info.exists())
            size = info.size();
    }
    if (size && *size > ShareLimits::maxFileBytes)
        throw ShareRejected(ShareTexts::tooBig(item.originalName, *size));
    return stageCopy(item, staging, ShareKind::file, nameOf(item));
}

} // namespace

ShareMediaPreparer::ShareMediaPreparer(PrepareVideo prepareVideo) : m_prepareVideo(std::move(prepareVideo))
{
    // Calling an empty std::function throws, so the default is put in once here and prepareVideo()
    // can call it without a check.
    if (!m_prepareVideo)
        m_prepareVideo = [](QUrl url, qint64 limit, QString owner, std::function<void(VideoPreparationJob*)> onStart) {
            return VideoProcessor::shared().prepare(std::move(url), limit, std::move(owner), std::move(onStart));
        };
}

// The parameters are taken by value because the coroutine outlives the call expression. `progress`
// and `cancel` matter to videos alone; image and file work runs to its end once queued.
QCoro::Task<ShareJob::File> ShareMediaPreparer::prepare(ShareIncoming item, QString staging,
                                                        std::function<void(double)> progress,
                                                        std::shared_ptr<ShareCancellation> cancel)
{
    switch (item.kind) {
    case ShareKind::image: {
        auto work = awaitOnWorker(preparing(), [item, staging] { return prepareImage(item, staging); });
        co_return co_await std::move(work);
    }
    case ShareKind::video: {
        auto work = prepareVideo(std::move(item), std::move(staging), std::move(progress), std::move(cancel));
        co_return co_await std::move(work);
    }
    case ShareKind::file:
        break;
    }
    auto work = awaitOnWorker(preparing(), [item, staging] { return prepareFile(item, staging); });
    co_return co_await std::move(work);
}

QCoro::Task<ShareJob::File> ShareMediaPreparer::prepareVideo(ShareIncoming item, QString staging,
                                                             std::function<void(double)> progress,
                                                             std::shared_ptr<ShareCancellation> cancel)
{
    // A cancel signalled before the connection below exists would never arrive, so the flag is
    // read first.
    if (cancel && cancel->isCancelled())
        throw CancellationError();
    // The cancel handler is connected before a job exists, so both lambdas share this slot and
    // onStart fills it. The QPointer turns null when the job is destroyed, so a late cancel finds
    // nothing to call.
    auto job = std::make_shared<QPointer<VideoPreparationJob>>();
    std::shared_ptr<QMetaObject::Connection> watch = std::make_shared<QMetaObject::Connection>();
    std::shared_ptr<QMetaObject::Connection> onCancel = std::make_shared<QMetaObject::Connection>();
    if (cancel)
        *onCancel = QObject::connect(cancel.get(), &ShareCancellation::cancelled, cancel.get(), [job] {
            if (*job && !(*job)->isCancelled())
                (*job)->cancel();
        });
    auto onStart = [job, watch, progress, cancel](VideoPreparationJob* started) {
        *job = started;
        if (progress) {
            // The job counts in percent and the caller in fractions: 45 becomes 0.45. The current
            // value is reported at once, without waiting for the first change.
            progress(started->progress() / 100.0);
            *watch = QObject::connect(started, &VideoPreparationJob::progressChanged, started,
                                      [started, progress] { progress(started->progress() / 100.0); });
        }
        // Covers a cancel that came after the handler was connected but before the slot held a
        // job.
        if (cancel && cancel->isCancelled())
            started->cancel();
    };
    VideoProcessor::Outcome outcome;
    // Just a first answer of busy with the same owner leads to a second request; any other
    // outcome, or a second busy, ends the loop.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto preparing1 = m_prepareVideo(QUrl::fromLocalFile(item.url), ShareLimits::maxFileBytes, videoOwner, onStart);
        outcome = co_await std::move(preparing1);
        if (outcome.kind != VideoProcessor::Outcome::Kind::busy || outcome.busy != VideoProcessor::Busy::sameOwner
            || attempt > 0)
            break;
        // The previous share video of this process is still winding down after a
        // cancel: wait for it a little, then ask once more.
        VideoPreparationJob* running = VideoProcessor::shared().currentJob();
        if (running) {
            // The timer is the thing awaited: it fires after busyWaitMs, or on the next event loop
            // turn once the job ends or is destroyed. As the context object it also takes the
            // connections with it when it goes.
            QTimer limit;
            limit.setSingleShot(true);
            // The job's end cuts the wait short.
            QObject::connect(running, &VideoPreparationJob::ended, &limit, [&limit] { limit.start(0); });
            QObject::connect(running, &QObject::destroyed, &limit, [&limit] { limit.start(0); });
            limit.start(busyWaitMs);
            co_await limit;
        }
    }
    // From here on a cancel has no effect in this function; the move or copy below runs through.
    QObject::disconnect(*watch);
    QObject::disconnect(*onCancel);
    switch (outcome.kind) {
    case VideoProcessor::Outcome::Kind::ready:
        break;
    case VideoProcessor::Outcome::Kind::tooLarge:
        throw ShareRejected(ShareTexts::videoTooBig(outcome.bytes.value_or(0)));
    case VideoProcessor::Outcome::Kind::busy:
    case VideoProcessor::Outcome::Kind::cancelled:
        throw CancellationError();
    }
    if (outcome.compressed) {
        const QString file = prepName(QStringLiteral("mp4"));
        const QString from = outcome.url.toLocalFile();
        // The result of a compression is moved, as nobody else needs it; a video that already fits
        // is copied further down and its source stays.
        auto moving = awaitOnWorker(preparing(), [from, to = staging + u'/' + file] { moveInto(from, to); });
        co_await std::move(moving);
        ShareJob::File f;
        f.file = file;
        f.name = QStringLiteral("video.mp4");
        f.kind = ShareKind::video;
        f.mime = QStringLiteral("video/mp4");
        f.size = outcome.bytes;
        co_return f;
    }
    auto copying = awaitOnWorker(preparing(), [item, staging] { return stageCopy(item, staging, ShareKind::video, nameOf(item)); });
    co_return co_await std::move(copying);
}

} // namespace qelt
