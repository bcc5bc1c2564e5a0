/*
 * Uploads a story's media as a multipart POST with a single part and returns the server's answer
 * as JSON, bound to the session the caller expects. The overload without an admission forwards to
 * the one that takes it, which checks size and session, builds the body, takes the bearer token
 * and runs the exchange. Session, cancellation and admission are checked again after each step
 * that can fail or suspend, so an answer or error that arrives once the session has ended surfaces
 * as CancellationError.
 */
#include "Api/APIClient+Stories.h"

#include "Stories/StoryEndpointURL.h"
#include "Support/Error.h"

#include <QtCore/QUuid>

namespace qelt {

namespace {

using Failure = StoryMediaTransport114::Failure;

// The extra 1024 bytes leave room for the boundaries and part headers around media of the largest
// allowed size.
constexpr qint64 uploadBodyLimit = StoryContract114::maxUploadBytes + 1024;
constexpr qint64 uploadAnswerLimit = 524288;

} // namespace

QByteArray storyUploadBoundary114()
{
    return "Stories114-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray storyUploadBody114(const QByteArray& media, const QByteArray& boundary)
{
    // One fixed part: the file name is ours, never the caller's, so nothing can add header lines.
    static const QByteArray head = "\r\n"
                                   "Content-Disposition: form-data; name=\"file\"; filename=\"media.bin\"\r\n"
                                   "Content-Type: application/octet-stream\r\n"
                                   "\r\n";
    QByteArray body;
    // The 10 counts the fixed punctuation: 2 bytes for the opening dashes, 4 before the closing
    // boundary and 4 after it.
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

QCoro::Task<JSONValue> storiesMediaUpload114(APIClient& api, QByteArray media, APIRequestSession expectedSession,
                                             StoryMediaTransport114::Configuration configuration, TaskContext ctx)
{
    co_return co_await storiesMediaUpload114(api, std::move(media), std::move(expectedSession), nullptr,
                                             std::move(configuration), std::move(ctx));
}

QCoro::Task<JSONValue> storiesMediaUpload114(APIClient& api, QByteArray media, APIRequestSession expectedSession,
                                             StoryMediaTransport114::Admission admission,
                                             StoryMediaTransport114::Configuration configuration, TaskContext ctx)
{
    // Calling an empty std::function throws, so a missing admission becomes one that lets
    // everything through.
    if (!admission)
        admission = [] { return true; };
    // Also demands a user id of the story identifier form, which the first check below does not. A
    // session without one is therefore cancelled before a token is requested.
    const auto admitted = [&] {
        return !ctx.isCancelled() && api.isCurrent(expectedSession) && admission()
            && expectedSession.scope.user && wholeMatch(*expectedSession.scope.user, storyIdentifierPattern114);
    };

    if (media.isEmpty() || media.size() > StoryContract114::maxUploadBytes)
        throw Failure(Failure::Case::oversized);
    if (ctx.isCancelled() || !api.isCurrent(expectedSession) || !admission())
        throw CancellationError();
    const QByteArray boundary = storyUploadBoundary114();
    // Media that holds the boundary would end its part early, so it is refused before any body is
    // built.
    if (media.contains(boundary))
        throw Failure(Failure::Case::invalidPayload);
    QByteArray body = storyUploadBody114(media, boundary);
    // The body has its own copy by now; letting go here avoids holding the media twice during a
    // long upload.
    media.clear();
    const QUrl url = makeEndpointURL(api.transport().baseURL, QStringLiteral("/api/statuses/stories/upload"), {});

    APIClient* client = &api;
    // Captures by value because it moves into the exchange. Cancellation is not part of it and
    // travels separately as ctx.cancel.
    StoryMediaTransport114::Admission receiverAdmission = [client, expectedSession, admission] {
        return client->isCurrent(expectedSession) && admission();
    };

    if (!admitted())
        throw CancellationError();
    QString token;
    try {
        token = api.broker().access(expectedSession.authenticationRevision);
    } catch (...) {
        // The broker's error passes unchanged only while the session still holds.
        if (!admitted())
            throw CancellationError();
        throw;
    }
    if (!admitted())
        throw CancellationError();
    if (body.size() > uploadBodyLimit)
        throw Failure(Failure::Case::oversized);

    StoryMediaTransport114::Exchange exchange;
    exchange.url = url;
    exchange.bearer = token;
    exchange.admission = std::move(receiverAdmission);
    exchange.configuration = configuration ? std::move(configuration) : StoryMediaTransport114::ephemeral();
    exchange.method = HTTPMethod::Post;
    exchange.body = std::move(body);
    exchange.contentType = "multipart/form-data; boundary=" + boundary;
    exchange.maximumBytes = uploadAnswerLimit;
    exchange.statuses = {200, 201};
    exchange.requestTimeout = std::chrono::seconds(60);
    exchange.resourceTimeout = std::chrono::seconds(600);
    QByteArray answer;
    try {
        answer = co_await StoryMediaTransport114::exchange(std::move(exchange), ctx.cancel);
    } catch (...) {
        // Same rule for the transport: a failure caused or overtaken by a sign-out is a
        // cancellation, not an upload error.
        if (!admitted())
            throw CancellationError();
        throw;
    }

    if (!admitted())
        throw CancellationError();
    JSONValue value;
    try {
        value = JSONValue::fromData(answer);
    } catch (...) {
        if (!admitted())
            throw CancellationError();
        throw;
    }
    if (!admitted())
        throw CancellationError();
    co_return value;
}

} // namespace qelt
