/*
 * Performs one authenticated GET and settles it to either the body bytes or one exception. The
 * coroutine read() builds a manager and request, then shares a Receiver with the reply's signals,
 * the cancel callback and an overall timer. Headers are judged first, then bytes gather up to the
 * limit, then the finished reply is weighed; whichever path calls finish() first fixes the
 * outcome. The coroutine waits for the reply to finish, settles anything still open and hands out
 * the stored result or rethrows the stored error.
 */
#include "Push/ReplyTargetTransport122.h"

#include "Api/APIError.h"
#include "Api/NetworkErrorCode.h"
#include "Api/PrivateNetworkManager.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QCoro/QCoroSignal>

#include <mutex>

namespace qelt {

namespace {

using Failure = ReplyTargetTransport122::Failure;

// Outcomes are decided inside Qt callbacks, where a throw could not reach the caller, so they
// travel as exception pointers until read() rethrows them.
std::exception_ptr failure(Failure::Case value) { return std::make_exception_ptr(Failure(value)); }
std::exception_ptr cancellation() { return std::make_exception_ptr(CancellationError()); }
// Shared by the idle limit and the overall limit, so a caller sees the same error for both.
std::exception_ptr timedOut()
{
    return std::make_exception_ptr(APIError::transport(URLErrorCode::timedOut, QStringLiteral("The request timed out.")));
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Spaces and tabs, not line breaks.
bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

// The first non-empty piece before a ";", trimmed and lower-cased; parameters such
// as a character set are ignored.
QString mediaType(const QByteArray& header)
{
    // Example: " Application/JSON ; charset=utf-8" splits into two pieces, and the first becomes
    // "application/json". An empty header gives an empty string, which matches no accepted type.
    const QStringList pieces = QString::fromLatin1(header).split(u';', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    // A view into pieces, so the list must live until the toString() below.
    QStringView first = pieces.first();
    while (!first.isEmpty() && isBlank(first.front()))
        first = first.mid(1);
    while (!first.isEmpty() && isBlank(first.back()))
        first.chop(1);
    return first.toString().toLower();
}

// The per-read state. Every field is touched only under `lock`, which the cancel
// callback takes from any thread; `current` is asked while it is held.
struct Receiver {
    Receiver(QUrl url, ReplyTargetTransport122::Current current) : url(std::move(url)), current(std::move(current)) {}

    const QUrl url;
    const ReplyTargetTransport122::Current current;
    // Recursive because complete() calls receive(), which may call respond(), and each locks again
    // on the same thread; a plain mutex would deadlock there.
    std::recursive_mutex lock;
    // Set while a running reply may still need stopping; finish() clears it. Not owned, since
    // read() holds the reply.
    QNetworkReply* task = nullptr;
    bool finished = false;
    // The headers have been judged, whatever the verdict; accepted is set only when they passed
    // every check.
    bool responded = false;
    bool accepted = false;
    QByteArray data;
    std::exception_ptr error;
    QByteArray result;

    // An empty check means the answer stays wanted.
    bool wanted() const { return !current || current(); }

    // The first outcome wins; a failure also stops the transfer. Under the lock.
    void finish(std::exception_ptr failure, QByteArray bytes = {})
    {
        if (finished)
            return;
        finished = true;
        // The reply is also the context object of the queued call, so Qt drops the call if the
        // reply is destroyed first.
        if (QNetworkReply* running = task) {
            // Stopped on a later turn on the reply's thread: aborting inside the
            // reply's own signal confuses it, and the cancel may come from elsewhere.
            QMetaObject::invokeMethod(
                running,
                [running] {
                    // The reply may have ended between posting and running this call, as it has
                    // after a success.
                    if (running->isRunning())
                        running->abort();
                },
                Qt::QueuedConnection);
        }
        task = nullptr;
        data.clear();
        error = std::move(failure);
        result = std::move(bytes);
    }

    void respond(QNetworkReply* reply)
    {
        std::lock_guard guard(lock);
        if (responded || finished)
            return;
        responded = true;
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.toInt();
        // Tested before the wanted check, so a redirect is reported as an invalid response either
        // way. A 302 without a Location header passes here and ends below as status 302.
        if (statusAttribute.isValid() && isRedirect(status) && reply->hasRawHeader("Location")) {
            // Never followed.
            finish(failure(Failure::Case::invalidResponse));
            return;
        }
        if (!wanted()) {
            finish(cancellation());
            return;
        }
        // No status means no HTTP answer to judge, and a differing URL means the reply is not for
        // the address that was asked.
        if (!statusAttribute.isValid() || reply->url() != url) {
            finish(failure(Failure::Case::invalidResponse));
            return;
        }
        // Only 200 will do: a 204 or 206 also ends here, with its number kept in the failure.
        if (status != 200) {
            finish(std::make_exception_ptr(Failure::statusOf(status)));
            return;
        }
        // A Content-Range marks a partial body, which is refused even under status 200. The type
        // must match exactly, so "application/problem+json" fails.
        if (reply->hasRawHeader("Content-Range") || !reply->hasRawHeader("Content-Type")
            || mediaType(reply->rawHeader("Content-Type")) != u"application/json") {
            finish(failure(Failure::Case::invalidResponse));
            return;
        }
        // Refuses a declared excess before the body is gathered. A missing or understated length
        // passes here, and receive() counts the real bytes.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > ReplyTargetTransport122::maximumBytes) {
            finish(failure(Failure::Case::oversized));
            return;
        }
        accepted = true;
    }

    void receive(QNetworkReply* reply)
    {
        std::lock_guard guard(lock);
        if (finished || reply->bytesAvailable() <= 0)
            return;
        // Bytes before the response was seen: judge the response first.
        if (!responded)
            respond(reply);
        if (finished)
            return;
        if (!wanted()) {
            finish(cancellation());
            return;
        }
        if (!accepted) {
            finish(failure(Failure::Case::oversized));
            return;
        }
        // With 524000 bytes held, room is 288: 288 waiting bytes are taken, 289 end the read as
        // oversized. Nothing is truncated to fit.
        const qint64 room = ReplyTargetTransport122::maximumBytes - data.size();
        if (reply->bytesAvailable() > room) {
            finish(failure(Failure::Case::oversized));
            return;
        }
        data.append(reply->read(room));
    }

    void complete(QNetworkReply* reply)
    {
        std::lock_guard guard(lock);
        // Covers a reply that finished before its headers were judged. Without a status, as after
        // a failed connection, judging is skipped so that the network error below is reported.
        if (!responded && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            respond(reply);
        // Takes the last waiting bytes before the outcome is weighed; it may itself finish the
        // read.
        receive(reply);
        if (finished)
            return;
        const QNetworkReply::NetworkError code = reply->error();
        if (code == QNetworkReply::OperationCanceledError) {
            // Not stopped by us (that finishes first): the idle time-out.
            finish(timedOut());
            return;
        }
        // A connection lost halfway through an accepted body ends here, so a partial document is
        // never returned.
        if (code != QNetworkReply::NoError) {
            finish(std::make_exception_ptr(APIError::transport(urlErrorCode(code), reply->errorString())));
            return;
        }
        if (!wanted()) {
            finish(cancellation());
            return;
        }
        // An accepted answer with an empty body falls through to invalidResponse.
        if (accepted && !data.isEmpty()) {
            // Copied first because finish() clears data.
            QByteArray bytes = data;
            finish(nullptr, std::move(bytes));
            return;
        }
        finish(failure(Failure::Case::invalidResponse));
    }
};

} // namespace

// Only the status case carries a number, as in "reply target status 404"; neither the URL nor the
// bearer goes into the text.
QString ReplyTargetTransport122::Failure::description() const
{
    switch (value()) {
    case Case::status: return QStringLiteral("reply target status %1").arg(status());
    case Case::invalidResponse: return QStringLiteral("reply target invalid response");
    case Case::oversized: return QStringLiteral("reply target oversized");
    }
    return QStringLiteral("reply target failure");
}

QCoro::Task<QByteArray> ReplyTargetTransport122::read(QUrl url, QString bearer, Configuration configuration,
                                                      Current current, CancelToken cancel)
{
    auto receiver = std::make_shared<Receiver>(url, std::move(current));

    // Thrown away at the end of every path, with whatever is left in it.
    PrivateNetworkManager manager = privateNetworkManager(configuration ? configuration() : nullptr);
    manager->setTransferTimeout(int(requestTimeout.count()));

    QNetworkRequest request = privateNetworkRequest(url);
    // This limit is on silence, 10 seconds without transfer. A server sending a byte every 5
    // seconds would never trip it, which is why the 20 second timer below exists.
    request.setTransferTimeout(int(requestTimeout.count()));
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Cache-Control", "no-store");

    CancelToken::Registration registration = cancel.onCancel([receiver] {
        std::lock_guard guard(receiver->lock);
        receiver->finish(cancellation());
    });
    // A cancel that came before this point stops the read before a request is sent; later ones act
    // through the callback.
    if (cancel.isCancelled())
        throw CancellationError();

    // Our connections end with this object, before the reply goes.
    QObject context;
    std::unique_ptr<QNetworkReply, LaterDeleter> reply;
    {
        // Held from the check until the reply is stored and connected. A cancel from another
        // thread thus either is seen here or finds the task to stop.
        std::unique_lock guard(receiver->lock);
        if (receiver->finished || !receiver->wanted()) {
            receiver->finish(cancellation());
            // Unlocked first, so the registration is not reset while this thread holds the lock
            // that the cancel callback takes.
            guard.unlock();
            registration.reset();
            throw CancellationError();
        }
        reply.reset(manager->get(request));
        QNetworkReply* r = reply.get();
        receiver->task = r;
        QObject::connect(r, &QNetworkReply::metaDataChanged, &context, [receiver, r] { receiver->respond(r); });
        QObject::connect(r, &QNetworkReply::readyRead, &context, [receiver, r] { receiver->receive(r); });
        QObject::connect(r, &QNetworkReply::finished, &context, [receiver, r] { receiver->complete(r); });
    }

    QTimer whole;
    whole.setSingleShot(true);
    QObject::connect(&whole, &QTimer::timeout, &context, [receiver] {
        std::lock_guard guard(receiver->lock);
        receiver->finish(timedOut());
    });
    whole.start(int(resourceTimeout.count()));

    // Every outcome ends the reply: a failure aborts it, which finishes it too.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);

    whole.stop();
    registration.reset();
    std::exception_ptr error;
    QByteArray result;
    {
        std::lock_guard guard(receiver->lock);
        // Settles a reply that had already finished before the wait, whose signal may not have
        // been handled. If an outcome exists, this changes nothing.
        receiver->complete(reply.get());
        receiver->task = nullptr;
        error = receiver->error;
        result = std::move(receiver->result);
    }
    if (reply->isRunning())
        reply->abort();
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

} // namespace qelt
