/*
 * Sends one in-memory media blob as a multipart POST and answers the parsed JSON reply. Both
 * public overloads forward to uploadWith, which frames the bytes with a fresh boundary, waits for
 * the session's token and hands the finished exchange to StoryExchange. The size and collision
 * checks come before the token is asked for, so unusable media costs no broker call. The boundary
 * in the body and the one in the content type must be the same bytes, which is why it is made once
 * and passed along.
 */
#include "Stories/StoryEndpoints114.h"

#include "Stories/StoryExchange.h"
#include "Stories/StoryEndpointURL.h"
#include "Support/Error.h"

#include <QtCore/QUuid>

namespace qelt {

namespace {

using Failure = StoryMediaTransport114::Failure;

// The extra 1024 bytes are room for the framing: with a 47-byte boundary, the part header, both
// delimiters and the line breaks add 215 bytes.
constexpr qint64 uploadBodyLimit = StoryContract114::maxUploadBytes + 1024;
constexpr qint64 uploadAnswerLimit = 524288;

} // namespace

QByteArray StoryEndpoints114::uploadBoundary()
{
    return "Stories114-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray StoryEndpoints114::uploadBody(const QByteArray& media, const QByteArray& boundary)
{
    // One fixed part: the file name is ours, never the caller's, so nothing can add header lines.
    static const QByteArray head = "\r\n"
                                   "Content-Disposition: form-data; name=\"file\"; filename=\"media.bin\"\r\n"
                                   "Content-Type: application/octet-stream\r\n"
                                   "\r\n";
    QByteArray body;
    // Sums to the exact final size, the 10 being the literal dashes and line breaks below (2 + 4 +
    // 4), so the media is appended without regrowing the buffer.
    body.reserve(media.size() + 2 * boundary.size() + head.size() + 10);
    body += "--";
    body += boundary;
    body += head;
    body += media;
    body += "\r\n--";
    body += boundary;
    body += "--\r\n";
    return body;
}

QCoro::Task<JSONValue> StoryEndpoints114::storiesMediaUpload114(QByteArray media, APIRequestSession expectedSession,
                                                                StoryMediaTransport114::Configuration configuration,
                                                                TaskContext ctx)
{
    return uploadWith(m_api, std::move(media), std::move(expectedSession), nullptr, std::move(configuration),
                      std::move(ctx));
}

QCoro::Task<JSONValue> StoryEndpoints114::storiesMediaUpload114(QByteArray media, APIRequestSession expectedSession,
                                                                StoryMediaTransport114::Admission admission,
                                                                StoryMediaTransport114::Configuration configuration,
                                                                TaskContext ctx)
{
    return uploadWith(m_api, std::move(media), std::move(expectedSession), std::move(admission),
                      std::move(configuration), std::move(ctx));
}

QCoro::Task<JSONValue> StoryEndpoints114::uploadWith(APIClient& api, QByteArray media,
                                                     APIRequestSession expectedSession,
                                                     StoryMediaTransport114::Admission admission,
                                                     StoryMediaTransport114::Configuration configuration,
                                                     TaskContext ctx)
{
    // Keeps references to api, expectedSession and ctx; the last two are by-value parameters of
    // this coroutine, so they stay alive across each co_await.
    const StoryExchange steps(api, expectedSession, std::move(admission), ctx);

    if (media.isEmpty() || media.size() > StoryContract114::maxUploadBytes)
        throw Failure(Failure::Case::oversized);
    if (!steps.current())
        throw CancellationError();
    const QByteArray boundary = uploadBoundary();
    // A boundary inside the media would end the part early, so such a payload is refused instead
    // of sent.
    if (media.contains(boundary))
        throw Failure(Failure::Case::invalidPayload);
    QByteArray body = uploadBody(media, boundary);
    // Drops this frame's hold on the raw bytes, which body now contains in full, before the
    // coroutine suspends.
    media.clear();
    const QUrl url = makeEndpointURL(api.transport().baseURL, QStringLiteral("/api/statuses/stories/upload"), {});

    const QString token = co_await steps.token();
    if (body.size() > uploadBodyLimit)
        throw Failure(Failure::Case::oversized);

    StoryMediaTransport114::Exchange exchange = steps.exchangeTo(url, token, std::move(configuration));
    exchange.method = HTTPMethod::Post;
    exchange.body = std::move(body);
    exchange.contentType = "multipart/form-data; boundary=" + boundary;
    exchange.maximumBytes = uploadAnswerLimit;
    exchange.statuses = {200, 201};
    exchange.requestTimeout = std::chrono::seconds(60);
    exchange.resourceTimeout = std::chrono::seconds(600);
    co_return co_await steps.exchangeJSON(std::move(exchange));
}

} // namespace qelt
