#include "ChannelRooms/ChannelMediaLoader.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QSet>

#include <mutex>

#include "Api/PrivateNetworkManager.h"
#include "Api/SecureAddress.h"
#include "Media/WorkerJob.h"
#include "Support/AppPaths.h"
#include "Support/PrivateFiles.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFuture>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <exception>
#include <sys/stat.h>

namespace qelt {

namespace {

using Case = ChannelMediaError::Case;

bool hasVideoSignature(const QByteArray& head)
{
    return head.size() >= 12 && head.mid(4, 4) == "ftyp";
}

QByteArray acceptOf(ChannelMediaLoader::Kind kind)
{
    return kind == ChannelMediaLoader::Kind::image ? QByteArrayLiteral("image/*") : QByteArrayLiteral("video/mp4, video/quicktime");
}

bool acceptsType(ChannelMediaLoader::Kind kind, const QString& type)
{
    if (kind == ChannelMediaLoader::Kind::image)
        return type.startsWith(QLatin1String("image/"));
    return type == QLatin1String("video/mp4") || type == QLatin1String("video/quicktime")
           || type == QLatin1String("application/octet-stream");
}

// The file work of the cache, in order on its own worker.
template<typename T>
QCoro::Task<T> onQueue(SerialQueue& queue, std::function<T()> job)
{
    return awaitWorkerJob<T>([&queue](std::function<void()> work) { queue.submit(std::move(work)); }, std::move(job));
}

QString newTemporaryPath(const QString& folder)
{
    return folder + QStringLiteral("/channel-media-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
           + QStringLiteral(".mp4");
}

// The first 12 bytes of a regular file of an acceptable size, read without following a link.
bool isUsableVideo(const QString& path)
{
    QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() < 12 || info.size() > ChannelMediaLoader::videoLimit)
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && hasVideoSignature(file.read(12));
}


} // namespace

QString ChannelMediaError::description() const
{
    static const char* names[] = {"httpStatus", "invalidURL", "invalidResponse", "unsupportedMedia", "tooLarge",
                                  "tooManyRedirects"};
    QString text = QString::fromLatin1(names[int(which)]);
    if (which == Case::httpStatus)
        text += QLatin1Char(' ') + QString::number(status);
    return text;
}

void ChannelMediaFile::removeFile()
{
    std::lock_guard lock(m_mutex);
    if (m_removed)
        return;
    m_removed = true;
    QFile::remove(m_path);
}

ChannelMediaLoader::ChannelMediaLoader(QString cacheFolder, QString temporaryFolder)
    : m_cache(cacheFolder.isEmpty() ? AppPaths::cachesDirectory() + QStringLiteral("/vamo-channel-public-v1")
                                    : cacheFolder,
              videoCacheBound)
    , m_temporaryFolder(temporaryFolder.isEmpty() ? AppPaths::cachesDirectory() + QStringLiteral("/channel-media-copies")
                                                  : std::move(temporaryFolder))
    , m_files(std::make_shared<SerialQueue>(QStringLiteral("channel-media")))
{
    // Copies older than this process were left by one that crashed or was killed: a
    // copy is deleted only when its last user lets it go.
    static const QDateTime started = QDateTime::currentDateTimeUtc();
    // The cache's folder of earlier versions holds videos nobody reads any more: once per process.
    static std::once_flag earlierFolder;
    if (cacheFolder.isEmpty())
        std::call_once(earlierFolder, [this] {
            m_files->submit([folder = AppPaths::cachesDirectory() + QStringLiteral("/channel-public-v1")] {
                QDir(folder).removeRecursively();
            });
        });
    static std::mutex swept;
    static QSet<QString> folders;
    {
        const std::lock_guard<std::mutex> lock(swept);
        if (folders.contains(m_temporaryFolder))
            return;
        folders.insert(m_temporaryFolder);
    }
    m_files->submit([folder = m_temporaryFolder] { sweepCopies(folder, started); });
}

void ChannelMediaLoader::sweepCopies(const QString& folder, const QDateTime& before)
{
    const QDir dir(folder);
    // Plain files only: a link is removed itself, never followed.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isSymLink() || entry.lastModified().toUTC() < before)
            QFile::remove(entry.filePath());
    }
}

ChannelMediaLoader::~ChannelMediaLoader() = default;

QCoro::Task<QByteArray> ChannelMediaLoader::fetch(QUrl url, Kind kind, qint64 limitBytes, CancelToken cancel)
{
    if (!SecureAddress::isMediaAddress(url))
        throw ChannelMediaError(Case::invalidURL);
    if (cancel.isCancelled())
        throw CancellationError();
    PrivateNetworkManager manager = privateNetworkManager({});
    QUrl address = url;
    int redirects = 0;
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(resourceTimeoutMs);

    for (;;) {
        QNetworkRequest request = privateNetworkRequest(address);
        request.setRawHeader("Accept", acceptOf(kind));
        request.setTransferTimeout(requestTimeoutMs);
        std::unique_ptr<QNetworkReply, LaterDeleter> reply(manager->get(request));
        QNetworkReply* raw = reply.get();
        std::optional<ChannelMediaError> refusal;
        std::optional<QUrl> redirect;
        bool accepted = false;
        QByteArray data;

        const auto refuse = [&](ChannelMediaError error) {
            if (!refusal)
                refusal = error;
            raw->abort();
        };
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&] {
            if (refusal || accepted || redirect)
                return;
            const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray location = raw->rawHeader("Location");
            if (status >= 300 && status < 400 && !location.isEmpty()) {
                redirect = raw->url().resolved(QUrl::fromEncoded(location));
                raw->abort();
                return;
            }
            if (!SecureAddress::isMediaAddress(raw->url()) || status == 0)
                return refuse(ChannelMediaError(Case::invalidResponse));
            if (status < 200 || status > 299)
                return refuse(ChannelMediaError(Case::httpStatus, status));
            const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limitBytes)
                return refuse(ChannelMediaError(Case::tooLarge));
            const QString type = QString::fromLatin1(raw->rawHeader("Content-Type")).section(QLatin1Char(';'), 0, 0)
                                     .trimmed()
                                     .toLower();
            if (!acceptsType(kind, type))
                return refuse(ChannelMediaError(Case::unsupportedMedia));
            accepted = true;
        });
        const auto take = [&] {
            if (refusal || redirect) {
                raw->readAll();
                return;
            }
            const QByteArray chunk = raw->readAll();
            if (chunk.isEmpty())
                return;
            if (!accepted || limitBytes - data.size() < chunk.size())
                return refuse(ChannelMediaError(Case::tooLarge));
            data += chunk;
        };
        QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
        QObject::connect(&deadline, &QTimer::timeout, raw, [&] {
            timedOut = true;
            raw->abort();
        });
        QPointer<QNetworkReply> guarded(raw);
        CancelToken::Registration onCancel = cancel.onCancel([guarded] {
            QMetaObject::invokeMethod(
                guarded.data(), [guarded] { if (guarded) guarded->abort(); }, Qt::QueuedConnection);
        });

        if (!raw->isFinished())
            co_await qCoro(raw).waitForFinished();
        take();
        onCancel.reset();
        if (cancel.isCancelled())
            throw CancellationError();
        if (refusal)
            throw *refusal;
        if (redirect) {
            if (!SecureAddress::isMediaAddress(*redirect))
                throw ChannelMediaError(Case::invalidURL);
            if (++redirects > maxRedirects)
                throw ChannelMediaError(Case::tooManyRedirects);
            address = *redirect;
            continue;
        }
        if (timedOut)
            throw ChannelMediaTransportError(QStringLiteral("timed out"));
        if (raw->error() != QNetworkReply::NoError)
            throw ChannelMediaTransportError(raw->errorString());
        if (!accepted || data.isEmpty())
            throw ChannelMediaError(Case::invalidResponse);
        co_return data;
    }
}

QCoro::Task<QByteArray> ChannelMediaLoader::loadChannelImageData(QUrl url, CancelToken cancel)
{
    auto transfer = fetch(std::move(url), Kind::image, imageLimit, cancel);
    co_return co_await std::move(transfer);
}

QCoro::Task<std::shared_ptr<ChannelMediaFile>> ChannelMediaFile::load(QUrl url, ChannelMediaLoader& media,
                                                                     CancelToken cancel)
{
    using Kind = ChannelMediaLoader::Kind;
    if (!SecureAddress::isMediaAddress(url))
        throw ChannelMediaError(Case::invalidURL);
    // Copies only, taken before the first await: a load may outlive its loader, and keeps
    // the worker it queues on. A folder and a bound are all the cache is.
    MediaFileCache cache = media.m_cache;
    const QString folder = media.m_temporaryFolder;
    const std::shared_ptr<SerialQueue> files = media.m_files;

    std::function<std::optional<QString>()> lookUp = [cache, folder, url]() -> std::optional<QString> {
        const auto cached = cache.cachedFile(url);
        if (!cached || !isUsableVideo(*cached) || !AppPaths::makePrivateDirectory(folder))
            return std::nullopt;
        const QString copy = newTemporaryPath(folder);
        if (!copyPrivateFile(*cached, copy)) {
            QFile::remove(copy);
            return std::nullopt;
        }
        return copy;
    };
    auto lookUpJob = onQueue(*files, std::move(lookUp));
    if (const std::optional<QString> hit = co_await std::move(lookUpJob))
        co_return std::make_shared<ChannelMediaFile>(*hit);

    auto transfer = ChannelMediaLoader::fetch(url, Kind::video, ChannelMediaLoader::videoLimit, cancel);
    const QByteArray body = co_await std::move(transfer);
    if (cancel.isCancelled())
        throw CancellationError();
    if (!hasVideoSignature(body))
        throw ChannelMediaError(Case::unsupportedMedia);

    std::function<QString()> write = [folder, body] {
        if (!AppPaths::makePrivateDirectory(folder))
            throw ChannelMediaTransportError(QStringLiteral("no private folder for the copy"));
        const QString path = newTemporaryPath(folder);
        if (!writePrivateFile(path, body))
            throw ChannelMediaTransportError(QStringLiteral("copy not written"));
        return path;
    };
    auto writeJob = onQueue(*files, std::move(write));
    auto file = std::make_shared<ChannelMediaFile>(co_await std::move(writeJob));
    if (cancel.isCancelled())
        throw CancellationError(); // the handle deletes the copy
    std::function<bool()> keep = [cache, path = file->path(), url]() mutable { return cache.store(path, url); };
    auto keepJob = onQueue(*files, std::move(keep));
    co_await std::move(keepJob);
    co_return file;
}

} // namespace qelt
