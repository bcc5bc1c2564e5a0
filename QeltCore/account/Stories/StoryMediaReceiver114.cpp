/*
 * Turns the signals of one network reply into a single stored outcome, a body or an exception. The
 * header, data and finish handlers first ask admitted(), and refusals and successes alike end in
 * settle(), which keeps the first outcome under the lock and then queues the abort and the settled
 * signal. Headers are checked once, before a body byte is kept, whichever signal arrives first.
 * The lock covers the outcome, which another thread may set through cancelPending(); the body
 * buffer and header state are touched by the reply handlers alone.
 */
#include "Stories/StoryMediaReceiver114.h"

#include "Api/APIError.h"
#include "Api/NetworkErrorCode.h"
#include "Support/Error.h"

#include <QtCore/QMetaObject>
#include <QtNetwork/QNetworkReply>

namespace qelt {

namespace {

using Failure = StoryMediaTransport114::Failure;

std::exception_ptr failure(Failure::Case value) { return std::make_exception_ptr(Failure(value)); }

// Comma-separated directives, trimmed and lower-cased, empty ones dropped.
QList<QByteArray> directives(const QByteArray& header)
{
    // "Private, , No-Store" gives private and no-store; a header that is absent gives an empty
    // list, so the contains() checks on it fail.
    QList<QByteArray> out;
    for (const QByteArray& piece : header.split(',')) {
        QByteArray directive = piece.trimmed().toLower();
        if (!directive.isEmpty())
            out.append(std::move(directive));
    }
    return out;
}

// The media types a probe may name; a thumbnail is never a video.
bool isProbedMediaType(const QByteArray& type, bool thumb)
{
    static const QList<QByteArray> images{"image/jpeg", "image/png", "image/gif", "image/webp", "image/heif"};
    static const QList<QByteArray> videos{"video/mp4", "video/webm", "video/x-msvideo"};
    // The whole value is compared, so a type with parameters such as "image/png; q=1" does not
    // match. The caller lower-cases it first.
    return images.contains(type) || (!thumb && videos.contains(type));
}

// "0", "000", "+5" and "5 " fail, while "012" passes. The number of digits is not bounded here, so
// the caller still has to check the conversion for overflow.
bool isPositiveDecimal(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return text.count('0') != text.size(); // not zero
}

} // namespace

StoryMediaReceiver114::StoryMediaReceiver114(Options options) : m_options(std::move(options)) {}

void StoryMediaReceiver114::receive(QNetworkReply* reply)
{
    // Kept as a QPointer: the queued stops in settle() and cancelPending() see null if the caller
    // has deleted the reply by then.
    m_reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, &StoryMediaReceiver114::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &StoryMediaReceiver114::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &StoryMediaReceiver114::onFinished);
    // While a body goes out the caller may withdraw too.
    connect(reply, &QNetworkReply::uploadProgress, this, [this] { admitted(); });
}

bool StoryMediaReceiver114::isFinished() const
{
    std::lock_guard guard(m_lock);
    return m_finished;
}

QByteArray StoryMediaReceiver114::result() const
{
    std::lock_guard guard(m_lock);
    // Before an outcome exists this would return an empty array, which looks the same as an
    // accepted probe; that is why isFinished() has to hold first.
    if (m_error)
        std::rethrow_exception(m_error);
    return m_result;
}

void StoryMediaReceiver114::cancelPending()
{
    {
        std::lock_guard guard(m_lock);
        if (m_finished)
            return;
        // Recorded on the calling thread, so the receiver's next callback already finds the
        // exchange finished, even before the queued stop has run.
        m_finished = true;
        m_error = std::make_exception_ptr(CancellationError());
    }
    // The reply lives on the receiver's thread; stop it and wake the waiter there.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The reply is null when cancelling comes before receive(); settled is emitted all the
            // same.
            if (m_reply && m_reply->isRunning())
                m_reply->abort();
            Q_EMIT settled();
        },
        Qt::QueuedConnection);
}

void StoryMediaReceiver114::fail(std::exception_ptr error) { settle(std::move(error)); }

// A null error with a body is a success. Later calls return early, so callers may settle without
// asking whether somebody else did.
void StoryMediaReceiver114::settle(std::exception_ptr error, std::optional<QByteArray> body)
{
    {
        std::lock_guard guard(m_lock);
        if (m_finished)
            return;
        m_finished = true;
        m_error = error;
        if (body)
            m_result = std::move(*body);
    }
    // Stopped on a later turn: aborting inside the reply's own signal confuses it.
    QMetaObject::invokeMethod(
        this,
        [this, stop = bool(error)] {
            // After a success stop is false and the reply is left to its owner; only a failure
            // aborts it.
            if (stop && m_reply && m_reply->isRunning())
                m_reply->abort();
            Q_EMIT settled();
        },
        Qt::QueuedConnection);
}

// The admission runs while the lock is held, so it must not call back into anything here that
// takes the lock, such as isFinished().
bool StoryMediaReceiver114::admitted()
{
    bool admits;
    {
        std::lock_guard guard(m_lock);
        if (m_finished)
            return false;
        admits = admitsLocked();
    }
    // settle() takes the same non-recursive mutex, so the answer is carried out of the guarded
    // block before acting on it.
    if (!admits)
        settle(std::make_exception_ptr(CancellationError()));
    return admits;
}

void StoryMediaReceiver114::challenged()
{
    // Answered with no credentials; the challenge itself ends the exchange.
    if (admitted())
        settle(failure(Failure::Case::credentialsRefused));
}

// Returns null when the headers are acceptable. The order decides which failure is reported: a 404
// without the cache headers is still a status failure, since the status is looked at first.
std::exception_ptr StoryMediaReceiver114::checkHeaders() const
{
    QNetworkReply* reply = m_reply;
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid() || reply->url() != m_options.expectedURL)
        return failure(Failure::Case::invalidResponse);
    const int status = statusAttribute.toInt();
    // A redirect is never followed: it is refused with its own status.
    if (!m_options.statuses.contains(status))
        return std::make_exception_ptr(Failure::statusOf(status));

    const QList<QByteArray> cacheControl = directives(reply->rawHeader("Cache-Control"));
    // Both: a private answer that a cache may still store could reach another account.
    const bool isPrivate = cacheControl.contains("private") && cacheControl.contains("no-store");
    const bool shared = cacheControl.contains("public");
    // Matched by prefix, so even "private, no-store, max-age=0" is refused.
    bool ages = false;
    for (const QByteArray& directive : cacheControl)
        ages = ages || directive.startsWith("max-age") || directive.startsWith("s-maxage");
    if (!isPrivate || shared || ages)
        return failure(Failure::Case::invalidResponse);
    // "Accept, Authorization" passes; a lone "*" does not, because the name itself must be listed.
    if (!directives(reply->rawHeader("Vary")).contains("authorization"))
        return failure(Failure::Case::invalidResponse);
    if (!m_options.json && reply->rawHeader("X-Content-Type-Options").toLower() != "nosniff")
        return failure(Failure::Case::invalidResponse);
    if (reply->hasRawHeader("Age") || reply->hasRawHeader("Content-Range"))
        return failure(Failure::Case::invalidResponse);
    if (m_options.json) {
        QByteArray mediaType;
        // Parameters are cut off: "Application/JSON; charset=utf-8" is compared as
        // application/json.
        for (const QByteArray& piece : reply->rawHeader("Content-Type").split(';')) {
            if (!piece.trimmed().isEmpty()) {
                mediaType = piece.trimmed().toLower();
                break;
            }
        }
        if (!reply->hasRawHeader("Content-Type") || mediaType != "application/json")
            return failure(Failure::Case::invalidResponse);
    } else if (reply->hasRawHeader("ETag") || reply->hasRawHeader("Last-Modified")) {
        return failure(Failure::Case::invalidResponse);
    }
    const bool declaresLength = reply->hasRawHeader("Content-Length");
    if (declaresLength) {
        // Digits only: "12 " or "+12" is not a length.
        const QByteArray length = reply->rawHeader("Content-Length");
        if (!isPositiveDecimal(length))
            return failure(Failure::Case::invalidResponse);
        bool ok = false;
        // A string of twenty nines is all digits but does not fit a qint64; ok turns false and the
        // answer counts as invalid, not as oversized.
        const qint64 value = length.toLongLong(&ok);
        if (!ok)
            return failure(Failure::Case::invalidResponse);
        if (value > m_options.maximumBytes)
            return failure(Failure::Case::oversized);
    }
    if (m_options.head) {
        // The last path segment tells the variant, so an address ending in /thumb accepts image
        // types only.
        const bool thumb = m_options.expectedURL.path().section(u'/', -1) == u"thumb";
        if (!isProbedMediaType(reply->rawHeader("Content-Type").toLower(), thumb) || !declaresLength
            || reply->rawHeader("Accept-Ranges").toLower() != "bytes")
            return failure(Failure::Case::invalidResponse);
    }
    return {};
}

// Besides the signal, the data and finish handlers call this directly; the flag makes repeated
// calls harmless.
void StoryMediaReceiver114::onMetaData()
{
    if (m_headersChecked || !admitted())
        return;
    m_headersChecked = true;
    if (std::exception_ptr refused = checkHeaders()) {
        settle(refused);
        return;
    }
    if (m_reply->hasRawHeader("Content-Length")) {
        // Cannot fail here: checkHeaders() has shown that the value is positive, fits and is at
        // most maximumBytes, which also bounds the reservation below.
        m_contentLength = m_reply->rawHeader("Content-Length").toLongLong();
        // One buffer for the whole body: a 30 MiB video is never copied while it grows.
        if (!m_options.head)
            m_body.reserve(*m_contentLength);
    }
}

void StoryMediaReceiver114::onReadyRead()
{
    if (!admitted())
        return;
    // Makes sure no byte is read before the headers are accepted; a refusal there has settled the
    // outcome, hence the isFinished() check that follows.
    if (!m_headersChecked)
        onMetaData();
    if (isFinished())
        return;
    const QByteArray piece = m_reply->readAll();
    if (m_options.head && !piece.isEmpty()) {
        settle(failure(Failure::Case::invalidResponse));
        return;
    }
    // Checked before appending, and the only size limit when no length was declared. With a limit
    // of 524288, 524000 bytes held and 300 more arriving make 524300, which is refused.
    if (m_body.size() + piece.size() > m_options.maximumBytes) {
        settle(failure(Failure::Case::oversized));
        return;
    }
    m_body.append(piece);
}

void StoryMediaReceiver114::onFinished()
{
    if (!admitted())
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    if (!m_headersChecked && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        onMetaData();
        if (isFinished())
            return;
    }
    // Reached when no status could be read or when the accepted statuses include it; otherwise the
    // header check above has already settled it as a status failure.
    if (error == QNetworkReply::AuthenticationRequiredError || error == QNetworkReply::ProxyAuthenticationRequiredError) {
        settle(failure(Failure::Case::credentialsRefused));
        return;
    }
    if (!m_headersChecked) {
        // No HTTP answer at all.
        if (error == QNetworkReply::OperationCanceledError)
            settle(std::make_exception_ptr(APIError::transport(URLErrorCode::timedOut, QStringLiteral("timed out"))));
        else if (error != QNetworkReply::NoError)
            settle(std::make_exception_ptr(APIError::transport(urlErrorCode(error), m_reply->errorString())));
        else
            settle(failure(Failure::Case::invalidResponse));
        return;
    }
    // Bytes may still wait unread in the reply; they go through the same limit before the lengths
    // are compared.
    onReadyRead();
    if (isFinished())
        return;
    if (error == QNetworkReply::OperationCanceledError) {
        // Not stopped by us: the idle time-out of the request.
        settle(std::make_exception_ptr(APIError::transport(URLErrorCode::timedOut, QStringLiteral("timed out"))));
        return;
    }
    // A peer that closes before the length it declared has sent a short body, not lost the line.
    if (error == QNetworkReply::RemoteHostClosedError && m_contentLength && m_body.size() < *m_contentLength) {
        settle(failure(Failure::Case::invalidResponse));
        return;
    }
    if (error != QNetworkReply::NoError) {
        settle(std::make_exception_ptr(APIError::transport(urlErrorCode(error), m_reply->errorString())));
        return;
    }
    if (m_options.head) {
        if (m_body.isEmpty())
            settle(nullptr, QByteArray());
        else
            settle(failure(Failure::Case::invalidResponse));
        return;
    }
    if (m_body.isEmpty()) {
        settle(failure(Failure::Case::emptyBody));
        return;
    }
    // Catches a mismatch even when the reply ended without an error, for example 90 bytes held
    // where 100 were declared.
    if (m_contentLength && *m_contentLength != m_body.size()) {
        settle(failure(Failure::Case::invalidResponse));
        return;
    }
    settle(nullptr, m_body);
}

} // namespace qelt
