#pragma once
// A body fetched from the server's origin, as the feed's pictures and received files are:
// the bearer of mediaAuthorization goes with the first request and with the redirect hops
// SameOriginAuthRedirectDelegate lets keep it, never to another origin. Redirects are
// followed by hand because Qt's own policies carry every header, the token too, to the
// next host.

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace qelt {

struct ServerMediaFetch {
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    qint64 maxBytes = 0;
    int maxRedirects = 5;
    // Where a refused status or a network failure is logged, and with which words.
    QMessageLogger::CategoryFunction log = nullptr;
    const char* failure = "";
};

// The body of `url`, or std::nullopt when a hop, the status, the size or the network
// refused it, or when `owner` went away meanwhile. A token source that fails sends
// the request without a token.
QCoro::Task<std::optional<QByteArray>> fetchServerMedia(QNetworkAccessManager& network, QUrl url,
                                                        ServerMediaFetch::TokenSource token, QUrl server,
                                                        ServerMediaFetch limits, QPointer<QObject> owner);

} // namespace qelt
