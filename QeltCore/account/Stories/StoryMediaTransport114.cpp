/*
 * Runs one HTTP exchange from start to end on a network manager of its own. It wires the manager's
 * challenges, the cancel token and an overall timer to one receiver, sends the request, waits
 * until the receiver has an outcome, then detaches everything and returns or throws that outcome.
 * Sending happens under the receiver's lock, so cancelling cannot slip in between the last
 * admission check and the attached reply.
 */
#include "Stories/StoryMediaTransport114.h"

#include "Api/APIError.h"
#include "Api/PrivateNetworkManager.h"
#include "Stories/StoryMediaReceiver114.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QAuthenticator>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroSignal>

#include <climits>

namespace qelt {

QString StoryMediaTransport114::Failure::description() const
{
    switch (value()) {
    case Case::status: return QStringLiteral("stories status %1").arg(status());
    case Case::invalidPath: return QStringLiteral("stories invalid path");
    case Case::invalidOrigin: return QStringLiteral("stories invalid origin");
    case Case::invalidResponse: return QStringLiteral("stories invalid response");
    case Case::oversized: return QStringLiteral("stories oversized");
    case Case::emptyBody: return QStringLiteral("stories empty body");
    case Case::credentialsRefused: return QStringLiteral("stories credentials refused");
    case Case::invalidPayload: return QStringLiteral("stories invalid payload");
    }
    return QStringLiteral("stories failure");
}

StoryMediaTransport114::Configuration StoryMediaTransport114::ephemeral()
{
    return [] { return std::make_unique<QNetworkAccessManager>(); };
}

QCoro::Task<QByteArray> StoryMediaTransport114::exchange(Exchange exchange, CancelToken cancel)
{
    if (exchange.head && (exchange.json || exchange.statuses != QList<int>{200}))
        throw Failure(Failure::Case::invalidPayload);
    if (cancel.isCancelled())
        throw CancellationError();

    // Invalidated at the end of every path: deleted later, with whatever is left in it.
    PrivateNetworkManager manager =
        privateNetworkManager(exchange.configuration ? exchange.configuration() : ephemeral()());

    auto receiver = std::make_unique<StoryMediaReceiver114>(StoryMediaReceiver114::Options{
        exchange.url, exchange.admission, exchange.maximumBytes, exchange.statuses, exchange.json, exchange.head});
    // Plain pointer for the callbacks. Locals are released in reverse order, so the reply goes
    // before the receiver and the receiver before the manager.
    StoryMediaReceiver114* r = receiver.get();
    QObject::connect(manager.get(), &QNetworkAccessManager::authenticationRequired, r,
                     [r](QNetworkReply*, QAuthenticator*) { r->challenged(); });
    QObject::connect(manager.get(), &QNetworkAccessManager::proxyAuthenticationRequired, r,
                     [r](const QNetworkProxy&, QAuthenticator*) { r->challenged(); });

    QNetworkRequest request = privateNetworkRequest(exchange.url);
    // This limit restarts as bytes move, so it measures silence, not total time. Qt takes an int,
    // hence the clamp: 20 s becomes 20000, and larger counts stop at INT_MAX.
    request.setTransferTimeout(int(std::min<qint64>(exchange.requestTimeout.count(), INT_MAX)));
    if (exchange.contentType)
        request.setRawHeader("Content-Type", *exchange.contentType);
    request.setRawHeader("Authorization", "Bearer " + exchange.bearer.toUtf8());
    request.setRawHeader("Cache-Control", "no-store");
    request.setRawHeader("Pragma", "no-cache");
    if (exchange.json)
        request.setRawHeader("Accept", "application/json");

    // A cancel that arrived after the check at the top is recorded in the receiver and found under
    // the lock below, before anything is sent.
    CancelToken::Registration registration = cancel.onCancel([r] { r->cancelPending(); });

    std::unique_ptr<QNetworkReply, LaterDeleter> reply;
    {
        std::unique_lock guard(r->lock());
        if (r->isFinishedLocked() || !r->admitsLocked()) {
            // cancelPending() needs this lock, so it is let go before the registration is dropped.
            guard.unlock();
            registration.reset();
            throw CancellationError();
        }
        const QByteArray verb = rawValue(exchange.method).toLatin1();
        if (exchange.head)
            reply.reset(manager->head(request));
        else
            reply.reset(exchange.body ? manager->sendCustomRequest(request, verb, *exchange.body)
                                      : manager->sendCustomRequest(request, verb));
        r->receive(reply.get());
        // Asked again because the admission may have been withdrawn while the request was being
        // sent. The lock must be released first, as cancelPending() takes it itself.
        if (!r->admitsLocked()) {
            guard.unlock();
            r->cancelPending();
        }
    }

    // Bounds the whole exchange: an answer that trickles in steadily would never reach the silence
    // limit, but by default ends here after 60 s.
    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, r, [r] {
        r->fail(std::make_exception_ptr(APIError::transport(URLErrorCode::timedOut, QStringLiteral("timed out"))));
    });
    whole.start(int(std::min<qint64>(exchange.resourceTimeout.count(), INT_MAX)));

    // An outcome recorded just before this needs no wait. Otherwise settled comes from a queued
    // call, so it cannot fire between this check and the await.
    if (!r->isFinished())
        co_await qCoro(r, &StoryMediaReceiver114::settled);

    whole.stop();
    registration.reset();
    // Aborting makes the reply emit finished; the receiver is disconnected first so that its
    // handlers do not run again.
    QObject::disconnect(reply.get(), nullptr, r, nullptr);
    if (reply->isRunning())
        reply->abort();
    co_return r->result();
}

} // namespace qelt
