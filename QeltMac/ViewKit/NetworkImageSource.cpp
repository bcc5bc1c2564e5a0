/*
 * Fetches pictures by URL and hands them to callbacks. A cached picture is delivered at once;
 * otherwise callers for the same URL queue behind one request, whose body is decoded on a serial
 * queue and brought back to the application's thread, where finish() caches it and answers the
 * waiters.
 */
#include "ViewKit/NetworkImageSource.h"

#include "Support/SerialQueue.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtCore/QCoreApplication>

#include <climits>

namespace qelt {

NetworkImageSource::NetworkImageSource(QNetworkAccessManager& network, int maxSide, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_maxSide(maxSide)
    , m_decoder(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.image-decode")))
{
    // Costs are bytes of decoded pixels.
    m_cache.setMaxCost(64 * 1024 * 1024);
}

NetworkImageSource::~NetworkImageSource() = default;

void NetworkImageSource::load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)
{
    if (const QImage* cached = m_cache.object(url)) {
        // This runs before load() returns, so callers must be ready for the callback inside their
        // own call.
        deliver(*cached);
        return;
    }
    auto& waiters = m_waiting[url];
    waiters.append({QPointer<QObject>(context), std::move(deliver)});
    if (waiters.size() > 1)
        return;
    ++m_requests;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        // Nothing is read before the end, so the available bytes are the whole body so far.
        // Aborting emits finished with an error, and the waiters get a null image.
        if (reply->bytesAvailable() > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        const bool ok = reply->error() == QNetworkReply::NoError;
        QByteArray body = ok ? reply->readAll() : QByteArray();
        if (!ok || body.size() > kMaxBytes) {
            finish(url, QImage());
            return;
        }
        QPointer<NetworkImageSource> self(this);
        const int maxSide = m_maxSide;
        // The worker uses only its own copies; `self` is looked at back on the application's
        // thread, as this object may be gone by then.
        m_decoder->submit([self, url, maxSide, body = std::move(body)] {
            const QImage image = decodeBoundedImage(body, maxSide);
            QMetaObject::invokeMethod(
                qApp, [self, url, image] {
                    if (self)
                        self->finish(url, image);
                },
                Qt::QueuedConnection);
        });
    });
}

void NetworkImageSource::finish(const QUrl& url, const QImage& image)
{
    // Failures are not cached, so a later load tries again. The cache owns its copy and may drop
    // it at once if it is too large, hence delivery uses `image`.
    if (!image.isNull())
        m_cache.insert(url, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), INT_MAX)));
    // Taken out before the callbacks run, so one that loads the same URL again starts a new list.
    const QList<Waiter> waiters = m_waiting.take(url);
    for (const Waiter& waiter : waiters) {
        if (waiter.context)
            waiter.deliver(image);
    }
}

} // namespace qelt
