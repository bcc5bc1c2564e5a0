/*
 * Builds a callable that makes one GET per call and reports just the HTTP status. Copies of the
 * callable share one lazily created network manager, and each run holds its own reference to it,
 * so the manager outlives the request. A run that gets no status ends in an empty result.
 */
#include "Realtime/ConnectivityHTTPProbe.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace qelt {

namespace {
QCoro::Task<ConnectivityProbeResult> probeOnce(std::shared_ptr<QNetworkAccessManager> manager, QUrl url,
                                               std::chrono::milliseconds timeout, qint64 maxBodyBytes)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // An answer from a cache would say nothing about the network.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(int(timeout.count()));
    // The coroutine may resume from inside one of the reply's own signals, so the event loop
    // deletes the reply later.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(manager->get(request), [](QNetworkReply* r) {
        r->abort();
        r->deleteLater();
    });
    auto received = std::make_shared<qint64>(0);
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, received, maxBodyBytes] {
        *received += raw->readAll().size();
        // Exactly maxBodyBytes still passes; one byte more aborts, which also ends the wait below.
        if (*received > maxBodyBytes)
            raw->abort();
    });
    co_await qCoro(raw).waitForFinished();
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() <= 0)
        co_return ConnectivityProbeResult{};
    co_return ConnectivityProbeResult{status.toInt()};
}
} // namespace

ConnectivityProbe ConnectivityHTTPProbe::make(QUrl url, std::chrono::milliseconds timeout, qint64 maxBodyBytes)
{
    // One manager for every run of this probe, made on first use on the calling thread.
    auto holder = std::make_shared<std::shared_ptr<QNetworkAccessManager>>();
    return [holder, url, timeout, maxBodyBytes] {
        if (!*holder)
            *holder = std::make_shared<QNetworkAccessManager>();
        return probeOnce(*holder, url, timeout, maxBodyBytes);
    };
}

} // namespace qelt
