#include "ChatAttachments/MediaImageRequest.h"

#include "Api/AppConfig.h"
#include "Api/SameOriginAuthRedirectDelegate.h"
#include "Api/SecureAddress.h"
#include "Media/VideoTranscoder.h"
#include "MediaCache/MediaFiles.h"
#include "Support/Error.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>

namespace qelt {

Q_LOGGING_CATEGORY(lcMediaImage, "ru.soluvan.qelt.media-image")

namespace {

std::optional<QUrl> addressOf(const std::optional<QString>& text)
{
    const auto media = AppConfig::mediaURL(text);
    if (!media)
        return std::nullopt;
    QUrl url(*media, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || !isServerMediaAddress(url))
        return std::nullopt;
    return url;
}

} // namespace

bool isServerMediaAddress(const QUrl& url)
{
    return isServerMediaAddress(url, QUrl(AppConfig::apiBaseURL()));
}

bool isServerMediaAddress(const QUrl& url, const QUrl& server)
{
    return isSameOrigin(server, url);
}

std::optional<QByteArray> mediaAuthorization(const QUrl& url, const std::optional<QString>& accessToken)
{
    return mediaAuthorization(url, accessToken, QUrl(AppConfig::apiBaseURL()));
}

std::optional<QByteArray> mediaAuthorization(const QUrl& url, const std::optional<QString>& accessToken,
                                             const QUrl& server)
{
    if (!accessToken || accessToken->isEmpty() || !isServerMediaAddress(url, server) || !SecureAddress::allows(url))
        return std::nullopt;
    return QByteArrayLiteral("Bearer ") + accessToken->toUtf8();
}

std::optional<QUrl> mediaImageRequest(const Attachment& attachment, const ImageDataCached& cached)
{
    if (attachment.isLocal()) {
        const auto path = attachment.localPath();
        return path && !path->isEmpty() ? std::optional<QUrl>(QUrl::fromLocalFile(*path)) : std::nullopt;
    }
    const auto full = addressOf(attachment.url.isEmpty() ? std::nullopt : std::optional<QString>(attachment.url));
    const auto preview = addressOf(attachment.thumbUrl);
    if (!preview)
        return full;
    if (!full)
        return preview;
    return cached && cached(*full) ? full : preview;
}

MediaImageLoader::MediaImageLoader(MediaFiles& files, ImageDataCached cached, QObject* parent)
    : QObject(parent)
    , m_files(files)
    , m_cached(std::move(cached))
    , m_images(48 * 1024 * 1024)
{
}

MediaImageLoader::~MediaImageLoader() = default;

std::optional<QUrl> MediaImageLoader::address(const Attachment& attachment) const
{
    return mediaImageRequest(attachment, m_cached);
}

void MediaImageLoader::load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)
{
    if (!m_images.wait(url, context, std::move(deliver)))
        return;
    ++m_requests;
    fetch(url);
}

void MediaImageLoader::showSentCopy(const QString& path, const QList<QUrl>& addresses)
{
    for (const QUrl& url : addresses) {
        if (url.isLocalFile() || path.isEmpty())
            continue;
        m_sentCopies.insert(url, new QString(path));
        if (m_images.isWaiting(url))
            serveSentCopy(url, path);
    }
}

QCoro::Task<QImage> MediaImageLoader::sentCopy(QString path)
{
    try {
        auto loading = m_files.localImage(std::move(path), maxSide);
        co_return co_await std::move(loading);
    } catch (const MediaFileError&) {
    } catch (const CancellationError&) {
    }
    co_return QImage();
}

QCoro::Task<void> MediaImageLoader::serveSentCopy(QUrl url, QString path)
{
    QPointer<MediaImageLoader> self(this);
    auto reading = sentCopy(std::move(path));
    const QImage image = co_await std::move(reading);
    // The waiting load goes on and replaces it with the server's copy when that comes.
    if (self && !image.isNull())
        m_images.finish(url, image);
}

QCoro::Task<void> MediaImageLoader::fetch(QUrl url)
{
    QPointer<MediaImageLoader> self(this);
    QImage image;
    if (const QString* sent = url.isLocalFile() ? nullptr : m_sentCopies.object(url)) {
        auto reading = sentCopy(*sent);
        image = co_await std::move(reading);
        if (!self)
            co_return;
        if (!image.isNull()) {
            m_images.finish(url, image);
            co_return;
        }
    }
    try {
        const QString local = url.isLocalFile() ? url.toLocalFile() : QString();
        // A video of the user's own, not yet sent, shows its first picture.
        if (!local.isEmpty()
            && QMimeDatabase().mimeTypeForFile(local, QMimeDatabase::MatchExtension).name().startsWith(u"video/")) {
            auto making = VideoTranscoder::videoThumbnail(local, maxSide);
            image = co_await std::move(making);
        } else {
            auto loading = url.isLocalFile() ? m_files.localImage(local, maxSide) : m_files.image(url, maxSide);
            image = co_await std::move(loading);
        }
    } catch (const MediaFileError& error) {
        qCDebug(lcMediaImage) << "picture not loaded:" << error.description();
    } catch (const CancellationError&) {
    }
    if (self)
        m_images.finish(url, image);
}

} // namespace qelt
