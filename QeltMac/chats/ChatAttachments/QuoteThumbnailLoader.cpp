/*
 * Loads small pictures through coroutines that hop between the main thread and one worker queue.
 * `address` turns an attachment into a URL, `load` takes one of the few slots and starts `fetch`,
 * and `fetch` picks the source: the outbox file, the image cache, or `download`, whose bytes are
 * stored in the cache and then decoded from memory. File reads, the staging write and decoding run
 * on `m_worker`. The loader may be destroyed while a step is suspended, so a `QPointer` to it is
 * tested after an await before members are touched again.
 */
#include "ChatAttachments/QuoteThumbnailLoader.h"

#include "Api/AppConfig.h"
#include "MediaCache/MediaFiles.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>
#include <QtGui/QImageReader>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroSignal>

namespace qelt {

namespace {

// Where a downloaded preview waits while it is handed to the image cache.
const QString stagingFolderName = QStringLiteral("mac-quotes122");

} // namespace

QuoteThumbnailLoader::QuoteThumbnailLoader(MediaFiles& files, std::function<QString()> outbox, QObject* parent)
    : QObject(parent)
    , m_files(files)
    , m_outbox(std::move(outbox))
    // Its own manager: no cookies, cache or credentials shared with the program's requests.
    , m_network(std::make_unique<QNetworkAccessManager>())
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.quote-thumbnails")))
{
}

// Defined here because the header only forward-declares the types its `unique_ptr` members own,
// and deleting them needs the full types.
QuoteThumbnailLoader::~QuoteThumbnailLoader() = default;

std::optional<QUrl> QuoteThumbnailLoader::address(const Attachment& attachment) const
{
    // An unsent image whose local path is missing yields no address at all; it does not fall
    // through to `thumbUrl`.
    if (attachment.kind == u"image" && attachment.isLocal()) {
        const std::optional<QString> path = attachment.localPath();
        return path ? std::optional(QUrl::fromLocalFile(*path)) : std::nullopt;
    }
    const std::optional<QString> text = AppConfig::mediaURL(attachment.thumbUrl);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

void QuoteThumbnailLoader::load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)
{
    // No room: nothing now, and nothing later; the quote asks again when it changes.
    if (m_active >= maxLoads) {
        // This runs before `load` returns, so the caller must be ready for `deliver` inside its
        // own call. A null image is also what a failed fetch delivers.
        deliver(QImage());
        return;
    }
    ++m_active;
    // The lambda captures nothing on purpose: its closure dies at the end of this statement, while
    // by-value parameters live in the coroutine frame until the load ends.
    [](QuoteThumbnailLoader* loader, QUrl url, QPointer<QObject> context,
       std::function<void(const QImage&)> deliver) -> QCoro::Task<void> {
        QPointer<QuoteThumbnailLoader> self(loader);
        auto fetching = loader->fetch(std::move(url), context);
        const QImage image = co_await std::move(fetching);
        if (!self)
            co_return;
        // The slot is given back even when `context` is gone; otherwise two dropped quotes would
        // use up both slots for good.
        --self->m_active;
        if (context)
            deliver(image);
    }(this, url, QPointer<QObject>(context), std::move(deliver));
}

QByteArray QuoteThumbnailLoader::readBounded(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One byte more than allowed tells a file that is too large.
    const QByteArray data = file.read(maxBytes + 1);
    // With the limit at 524288 bytes, a file of exactly that size is returned whole, while one of
    // 524289 or more fills the extra byte and gives an empty array.
    return data.size() > maxBytes ? QByteArray() : data;
}

bool QuoteThumbnailLoader::isInside(const QString& path, const QString& folder)
{
    // `canonicalFilePath` is empty for a path that does not exist, so a missing file or folder
    // counts as outside.
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps a sibling out: with root `/a/out`, `/a/out/p.jpg` matches and
    // `/a/outer/p.jpg` does not.
    return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + u'/');
}

QImage QuoteThumbnailLoader::decodeThumbnail(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Must be set before `read`, so that the size test below sees the turned picture.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // A 4000 by 3000 picture becomes 112 by 84; one that already fits is not enlarged.
    if (!image.isNull() && (image.width() > maxSide || image.height() > maxSide))
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QCoro::Task<QImage> QuoteThumbnailLoader::decode(QByteArray data)
{
    if (data.isEmpty())
        co_return QImage();
    auto decoding = awaitOnWorker(*m_worker, [data = std::move(data)] { return decodeThumbnail(data); });
    co_return co_await std::move(decoding);
}

QCoro::Task<QImage> QuoteThumbnailLoader::fetch(QUrl url, QPointer<QObject> context)
{
    QPointer<QuoteThumbnailLoader> self(this);
    if (url.isLocalFile()) {
        // A photo not yet sent is read from the outbox folder only, never looked up on the server.
        const QString outbox = m_outbox ? m_outbox() : QString();
        if (outbox.isEmpty() || !context)
            co_return QImage();
        // The job captures copies of both strings, so it touches no member from the worker thread.
        auto reading = awaitOnWorker(*m_worker, [path = url.toLocalFile(), outbox] {
            return isInside(path, outbox) ? readBounded(path) : QByteArray();
        });
        QByteArray data = co_await std::move(reading);
        if (!self)
            co_return QImage();
        auto decoding = decode(std::move(data));
        co_return co_await std::move(decoding);
    }
    if (!context)
        co_return QImage();
    std::optional<QString> cached;
    // A cache lookup that throws is treated like a miss, and the preview is downloaded.
    try {
        auto looking = m_files.cachedFile(url);
        cached = co_await std::move(looking);
    } catch (...) {
    }
    if (!self)
        co_return QImage();
    if (cached && context) {
        auto reading = awaitOnWorker(*m_worker, [path = *cached] { return readBounded(path); });
        QByteArray data = co_await std::move(reading);
        if (!self)
            co_return QImage();
        // What is kept decodes or not; either way nothing is downloaded. A larger file is
        // taken as nothing kept.
        if (!data.isEmpty()) {
            auto decoding = decode(std::move(data));
            co_return co_await std::move(decoding);
        }
    }
    auto downloading = download(url);
    std::optional<QByteArray> body = co_await std::move(downloading);
    if (!self || !body || !context)
        co_return QImage();
    // Into the shared image cache, through a private file that goes at once.
    const QString staged = QDir(QDir::tempPath()).filePath(stagingFolderName + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The staged name carries a fresh UUID, so two loads running together do not write to one
    // file. The file is created readable and writable by its owner only.
    auto writing = awaitOnWorker(*m_worker, [staged, data = *body] {
        if (!QDir().mkpath(QFileInfo(staged).path()))
            return false;
        QFile file(staged);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return false;
        // A short write or a failed flush reports false, which keeps a truncated picture out of
        // the cache.
        return file.write(data) == data.size() && file.flush();
    });
    const bool written = co_await std::move(writing);
    if (!self)
        co_return QImage();
    if (written) {
        // Storing is a bonus: if it throws, the picture is still decoded from `body`. The staged
        // file is removed only after `store` has finished with it, and before the loader is
        // tested, so it goes even if the loader died meanwhile.
        try {
            auto storing = m_files.store(staged, url);
            co_await std::move(storing);
        } catch (...) {
        }
        QFile::remove(staged);
    }
    if (!self)
        co_return QImage();
    auto decoding = decode(std::move(*body));
    co_return co_await std::move(decoding);
}

QCoro::Task<std::optional<QByteArray>> QuoteThumbnailLoader::download(QUrl url)
{
    // No credentials: the preview is a public upload.
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The reply belongs to the manager, which dies with the loader, hence a `QPointer` that is
    // tested after the wait.
    QPointer<QNetworkReply> reply = m_network->get(request);
    bool tooLarge = false;
    // Nothing is read until the end, so `bytesAvailable` counts the whole body so far. `abort`
    // makes the reply finish, which wakes the wait below.
    connect(reply, &QNetworkReply::readyRead, reply, [reply, &tooLarge] {
        if (reply->bytesAvailable() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    // A reply that has already finished will not emit `finished` again, and waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(reply.data(), &QNetworkReply::finished);
    if (!reply)
        co_return std::nullopt;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP status the attribute converts to 0 and is refused here too.
    if (tooLarge || reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        co_return std::nullopt;
    QByteArray body = reply->readAll();
    if (body.isEmpty() || body.size() > maxBytes)
        co_return std::nullopt;
    co_return body;
}

} // namespace qelt
