#include "Services/MediaImageRequest.h"

#include "Api/SameOriginAuthRedirectDelegate.h"
#include "Api/SecureAddress.h"
#include "Realtime/AppConfig.h"
#include "Support/SerialQueue.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroNetworkReply>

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
    std::optional<QString> token;
    if (m_token) {
        try {
            auto pending = m_token();
            token = co_await std::move(pending);
        } catch (...) {
            token.reset();
        }
        if (!self)
            co_return;
    }
    const std::optional<QByteArray> originalAuthorization = mediaAuthorization(url, token, m_server);
    std::optional<QByteArray> authorization = originalAuthorization;
    SameOriginAuthRedirectDelegate hops;
    QUrl address = url;
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(address);
        // Redirects are ours: Qt's own policies carry every header, the token too, to the next host.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (authorization)
            request.setRawHeader("Authorization", *authorization);
        QNetworkReply* raw = m_network.get(request);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });
        QByteArray body;
        bool tooLarge = false;
        const auto take = [raw, &body, &tooLarge] {
            body += raw->readAll();
            if (body.size() > maxBytes && !tooLarge) {
                tooLarge = true;
                raw->abort();
            }
        };
        QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
        if (!raw->isFinished())
            co_await qCoro(raw).waitForFinished();
        if (!self)
            co_return;
        take();
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl location = raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (status >= 300 && status < 400 && location.isValid()) {
            const QUrl next = address.resolved(location);
            if (hop >= maxRedirects || !SecureAddress::allowsRedirect(address, next)) {
                finish(url, QImage());
                co_return;
            }
            authorization = hops.authorizationForRedirect(url, originalAuthorization, address, next);
            address = next;
            continue;
        }
        if (tooLarge || raw->error() != QNetworkReply::NoError || status >= 400) {
            qCDebug(lcMediaImage) << "picture not loaded, status" << status;
            finish(url, QImage());
            co_return;
        }
        decode(url, std::move(body), {});
        co_return;
    }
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
