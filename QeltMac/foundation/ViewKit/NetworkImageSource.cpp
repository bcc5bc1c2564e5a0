/*
 * Loads images by URL and decodes them off the network reply. The callback is first handed to
 * m_images, whose answer decides whether a request is made; the reply's bytes then go to
 * decodeOnWorker, and the result to m_images.finish. Failures end in finish too, with a null
 * image.
 */
#include "ViewKit/NetworkImageSource.h"

#include "Support/SerialQueue.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

namespace qelt {

NetworkImageSource::NetworkImageSource(QNetworkAccessManager& network, int maxSide, Address address, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_maxSide(maxSide)
    , m_address(std::move(address))
    , m_decoder(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.image-decode")))
    , m_images(64 * 1024 * 1024)
{
}

NetworkImageSource::~NetworkImageSource() = default;

std::optional<QString> NetworkImageSource::address(const QString& text) const
{
    // With no address function the text serves as its own address.
    return m_address ? m_address(text) : std::optional<QString>(text);
}

void NetworkImageSource::load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)
{
    if (!m_images.wait(url, context, std::move(deliver)))
        return;
    ++m_requests;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    // Nothing is read before the end, so the bytes available are all those received so far. An
    // abort still leads to finished, with an error, and so to the null image below.
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        if (reply->bytesAvailable() > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        const bool ok = reply->error() == QNetworkReply::NoError;
        QByteArray body = ok ? reply->readAll() : QByteArray();
        if (!ok || body.size() > kMaxBytes) {
            m_images.finish(url, QImage());
            return;
        }
        decodeOnWorker(
            *m_decoder, m_maxSide, [body = std::move(body)] { return body; }, this,
            [this, url](const QImage& image) { m_images.finish(url, image); });
    });
}

} // namespace qelt
