/*
 * Builds a network manager and matching requests that keep no state between exchanges. The same
 * restrictions are set on the manager and on each request, so a request stays strict even when
 * sent through another manager.
 */
#include "Api/PrivateNetworkManager.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>

namespace qelt {

namespace {

// Keeps nothing and hands out nothing.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // An empty list means no Cookie header is built from this jar.
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    bool insertCookie(const QNetworkCookie&) override { return false; }
    bool updateCookie(const QNetworkCookie&) override { return false; }
};

} // namespace

PrivateNetworkManager privateNetworkManager(std::unique_ptr<QNetworkAccessManager> made)
{
    if (!made)
        made = std::make_unique<QNetworkAccessManager>();
    // From here LaterDeleter owns the manager, so it must be released through the event loop and
    // not deleted directly.
    PrivateNetworkManager manager(made.release());
    manager->setCache(nullptr);
    // The manager takes ownership of the jar, so nothing else may delete it.
    manager->setCookieJar(new NoCookies(manager.get()));
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Finished replies stay until the caller deletes them or the manager, their parent, goes.
    manager->setAutoDeleteReplies(false);
    return manager;
}

QNetworkRequest privateNetworkRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    return request;
}

} // namespace qelt
