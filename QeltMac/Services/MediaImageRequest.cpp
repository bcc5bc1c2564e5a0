/*
 * Chooses which address shows an image attachment, decides whether the bearer goes with it, and
 * loads and decodes the picture. mediaImageRequest picks a local file, the full picture or the
 * preview. MediaImageLoader::load then registers the waiting caller in m_images and sends local
 * files straight to decode, and server addresses through fetch first. All the outcomes meet in
 * m_images.finish, where a null image stands for a picture that was refused or not fetched.
 */
#include "Services/MediaImageRequest.h"

#include "Api/AppConfig.h"
#include "Api/SameOriginAuthRedirectDelegate.h"
#include "Api/SecureAddress.h"
#include "Services/ServerMediaFetch.h"
#include "Support/SerialQueue.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

namespace qelt {

Q_LOGGING_CATEGORY(lcMediaImage, "ru.soluvan.qelt.media-image")

namespace {

// Gives an address only when the text resolves to a strictly valid URL with a scheme on the API's
// own origin. Anything else counts as no picture, so mediaImageRequest can fall back to the other
// address.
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
    // The token is attached only when it is non-empty, the address shares the server's origin and
    // SecureAddress allows it. Token "abc" gives "Bearer abc"; if one condition fails, no header
    // value is made.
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
    // An empty url is passed on as absent, so that it is not resolved as an address.
    const auto full = addressOf(attachment.url.isEmpty() ? std::nullopt : std::optional<QString>(attachment.url));
    const auto preview = addressOf(attachment.thumbUrl);
    if (!preview)
        return full;
    if (!full)
        return preview;
    // With both addresses usable and the full picture not cached, the preview is chosen. Without a
    // look-up function the answer is also the preview.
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
    // A false result ends the call here, so only a true one starts a load and counts as a request.
    if (!m_images.wait(url, context, std::move(deliver)))
        return;
    ++m_requests;
    if (url.isLocalFile()) {
        decode(url, {}, url.toLocalFile());
        return;
    }
    if (!isServerMediaAddress(url, m_server) || !SecureAddress::allows(url)) {
        m_images.finish(url, QImage());
        return;
    }
    fetch(url);
}

QCoro::Task<void> MediaImageLoader::fetch(QUrl url)
{
    // The loader may be destroyed while the fetch is suspended, so self is checked before a member
    // is touched again. The url parameter is a copy because the coroutine can outlive the caller's
    // reference.
    QPointer<MediaImageLoader> self(this);
    const ServerMediaFetch limits{maxBytes, maxRedirects, lcMediaImage, "picture not loaded, status"};
    auto fetching = fetchServerMedia(m_network, url, m_token, m_server, limits, QPointer<QObject>(this));
    std::optional<QByteArray> body = co_await std::move(fetching);
    if (!self)
        co_return;
    if (!body) {
        m_images.finish(url, QImage());
        co_return;
    }
    decode(url, std::move(*body), {});
}

void MediaImageLoader::decode(const QUrl& url, QByteArray body, QString path)
{
    const auto read = [body = std::move(body), path = std::move(path)] {
        if (path.isEmpty())
            return body;
        QFile file(path);
        // A local file that cannot be opened or is larger than maxBytes yields body, which load
        // leaves empty for local files.
        return file.open(QIODevice::ReadOnly) && file.size() <= maxBytes ? file.read(maxBytes) : body;
    };
    decodeOnWorker(*m_decoder, maxSide, read, this, [this, url](const QImage& image) { m_images.finish(url, image); });
}

} // namespace qelt
