#include "Services/MediaImageRequest.h"

#include "Api/SameOriginAuthRedirectDelegate.h"
#include "Api/SecureAddress.h"
#include "Realtime/AppConfig.h"
#include "Services/ServerMediaFetch.h"
#include "Support/SerialQueue.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

#include <climits>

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

QHash<QString, double>& localMediaRatios()
{
    static QHash<QString, double> ratios;
    return ratios;
}

MediaImageLoader::MediaImageLoader(QNetworkAccessManager& network, TokenSource token, ImageDataCached cached,
                                   std::optional<QUrl> server, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_token(std::move(token))
    , m_cached(std::move(cached))
    , m_server(server.value_or(QUrl(AppConfig::apiBaseURL())))
    , m_decoder(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.media-image-decode")))
{
    m_cache.setMaxCost(48 * 1024 * 1024);
}

MediaImageLoader::~MediaImageLoader() = default;

std::optional<QUrl> MediaImageLoader::address(const Attachment& attachment) const
{
    return mediaImageRequest(attachment, m_cached);
}

void MediaImageLoader::load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)
{
    if (const QImage* cached = m_cache.object(url)) {
        deliver(*cached);
        return;
    }
    auto& waiters = m_waiting[url];
    waiters.append({QPointer<QObject>(context), std::move(deliver)});
    if (waiters.size() > 1)
        return;
    ++m_requests;
    if (url.isLocalFile()) {
        decode(url, {}, url.toLocalFile());
        return;
    }
    if (!isServerMediaAddress(url, m_server) || !SecureAddress::allows(url)) {
        finish(url, QImage());
        return;
    }
    fetch(url);
}

QCoro::Task<void> MediaImageLoader::fetch(QUrl url)
{
    QPointer<MediaImageLoader> self(this);
    const ServerMediaFetch limits{maxBytes, maxRedirects, lcMediaImage, "picture not loaded, status"};
    auto fetching = fetchServerMedia(m_network, url, m_token, m_server, limits, QPointer<QObject>(this));
    std::optional<QByteArray> body = co_await std::move(fetching);
    if (!self)
        co_return;
    if (!body) {
        finish(url, QImage());
        co_return;
    }
    decode(url, std::move(*body), {});
}

void MediaImageLoader::decode(const QUrl& url, QByteArray body, QString path)
{
    QPointer<MediaImageLoader> self(this);
    m_decoder->submit([self, url, body = std::move(body), path = std::move(path)] {
        QByteArray data = body;
        if (!path.isEmpty()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.size() <= maxBytes)
                data = file.read(maxBytes);
        }
        const QImage image = data.isEmpty() ? QImage() : decodeBoundedImage(data, maxSide);
        QMetaObject::invokeMethod(
            qApp,
            [self, url, image] {
                if (self)
                    self->finish(url, image);
            },
            Qt::QueuedConnection);
    });
}

void MediaImageLoader::finish(const QUrl& url, const QImage& image)
{
    if (!image.isNull())
        m_cache.insert(url, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), INT_MAX)));
    const QList<Waiter> waiters = m_waiting.take(url);
    for (const Waiter& waiter : waiters)
        if (waiter.context)
            waiter.deliver(image);
}

} // namespace qelt
