#pragma once
// A network manager of one exchange's own, and requests for it: no cache, no
// cookies, no reused credentials, no redirects followed. The exchange throws the
// manager away at the end, with whatever is left in it.

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkRequest>

#include <memory>

class QNetworkAccessManager;

namespace qelt {

// Deletes on a later turn of the event loop: the object may still be inside one of its signals.
struct LaterDeleter {
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};

using PrivateNetworkManager = std::unique_ptr<QNetworkAccessManager, LaterDeleter>;

// Takes `made` (a plain new manager when empty) and strips it of its cache and
// cookie jar; it follows no redirect and leaves deleting its replies to the caller.
PrivateNetworkManager privateNetworkManager(std::unique_ptr<QNetworkAccessManager> made);

// A request that always goes to the network, saves nothing in a cache, neither
// loads nor saves cookies, reuses no credentials and follows no redirect.
QNetworkRequest privateNetworkRequest(const QUrl& url);

} // namespace qelt
