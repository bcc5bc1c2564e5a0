/*
 * Fetches a body over the network with a size limit, following redirects itself so that the
 * authorization is decided anew for each hop. The token is awaited first, then each pass of the
 * loop sends one request and ends in a redirect, a refusal or the body. The owner is checked after
 * each wait, before more work is done.
 */
#include "Services/ServerMediaFetch.h"

#include "Api/SameOriginAuthRedirectDelegate.h"
#include "Api/SecureAddress.h"
#include "Services/MediaImageRequest.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace qelt {

QCoro::Task<std::optional<QByteArray>> fetchServerMedia(QNetworkAccessManager& network, QUrl url,
                                                        ServerMediaFetch::TokenSource token, QUrl server,
                                                        ServerMediaFetch limits, QPointer<QObject> owner)
{
    std::optional<QString> accessToken;
    if (token) {
        try {
            auto pending = token();
            accessToken = co_await std::move(pending);
        } catch (...) {
            // A failed token source leaves no token, and the request still goes out without
            // authorization.
            accessToken.reset();
        }
        if (!owner)
            co_return std::nullopt;
    }
    const std::optional<QByteArray> originalAuthorization = mediaAuthorization(url, accessToken, server);
    std::optional<QByteArray> authorization = originalAuthorization;
    SameOriginAuthRedirectDelegate hops;
    QUrl address = url;
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(address);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (authorization)
            request.setRawHeader("Authorization", *authorization);
        QNetworkReply* raw = network.get(request);
        // The coroutine may resume from within the reply's own signal, so the reply is released
        // with deleteLater and not deleted directly.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });
        QByteArray body;
        bool tooLarge = false;
        const qint64 maxBytes = limits.maxBytes;
        const auto take = [raw, maxBytes, &body, &tooLarge] {
            body += raw->readAll();
            if (body.size() > maxBytes && !tooLarge) {
                // Set before the abort, so that if take runs again it does not abort twice.
                tooLarge = true;
                raw->abort();
            }
        };
        QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
        if (!raw->isFinished())
            co_await qCoro(raw).waitForFinished();
        if (!owner)
            co_return std::nullopt;
        // Collects what arrived after the last readyRead, and applies the size limit to it too.
        take();
        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl location = raw->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (status >= 300 && status < 400 && location.isValid()) {
            const QUrl next = address.resolved(location);
            // With maxRedirects 5, hops 0 to 4 may each redirect and a redirect at hop 5 is
            // refused, so at most six requests are sent.
            if (hop >= limits.maxRedirects || !SecureAddress::allowsRedirect(address, next))
                co_return std::nullopt;
            // Worked out from the first address and its original authorization, not from the value
            // the previous hop carried.
            authorization = hops.authorizationForRedirect(url, originalAuthorization, address, next);
            address = next;
            continue;
        }
        if (tooLarge || raw->error() != QNetworkReply::NoError || status >= 400) {
            if (limits.log)
                qCDebug(limits.log) << limits.failure << status;
            co_return std::nullopt;
        }
        co_return body;
    }
}

} // namespace qelt
