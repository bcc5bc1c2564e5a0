/*
 * Fetches or probes one story's media on behalf of one sign-in. Both public calls go through
 * guarded(), which checks the path, obtains the bearer token, runs the exchange and returns its
 * bytes. The session and the admission are checked again after each wait, since either may have
 * gone while the coroutine was suspended.
 */
#include "Stories/StoryMediaTransport114.h"

#include "Api/APIClient.h"
#include "Stories/StoryEndpointURL.h"
#include "Stories/StoryJSON114.h"

namespace qelt {

// These words are the last segment of the media path, and the receiver reads "thumb" there to rule
// out video types.
QString rawValue(StoryMediaTransport114::Variant variant)
{
    return variant == StoryMediaTransport114::Variant::thumb ? QStringLiteral("thumb") : QStringLiteral("original");
}

QCoro::Task<QByteArray> StoryMediaTransport114::fetch(QString path, QString storyID, Variant variant,
                                                      APIRequestSession expectedSession, Admission admission,
                                                      TaskContext ctx) const
{
    return guarded(std::move(path), std::move(storyID), variant, std::move(expectedSession), std::move(admission),
                   std::move(ctx), false);
}

QCoro::Task<void> StoryMediaTransport114::validate(QString path, QString storyID, Variant variant,
                                                   APIRequestSession expectedSession, Admission admission,
                                                   TaskContext ctx) const
{
    const QByteArray body = co_await guarded(std::move(path), std::move(storyID), variant, std::move(expectedSession),
                                             std::move(admission), std::move(ctx), true);
    if (!body.isEmpty())
        throw Failure(Failure::Case::invalidResponse);
}

QCoro::Task<QByteArray> StoryMediaTransport114::guarded(QString path, QString storyID, Variant variant,
                                                        APIRequestSession expectedSession, Admission admission,
                                                        TaskContext ctx, bool head) const
{
    // For story S and the thumb variant only /api/statuses/stories/media/S/thumb passes. The
    // identifier is checked first because it becomes part of that path.
    if (!story114::isIdentifier(storyID)
        || path != QStringLiteral("/api/statuses/stories/media/") + storyID + u'/' + rawValue(variant))
        throw Failure(Failure::Case::invalidPath);
    const QUrl url = makeEndpointURL(api->transport().baseURL, path, {});

    APIClient* client = api;
    // Captures by reference, which suits calls from this coroutine's own body only; the exchange
    // is given a separate check that holds copies.
    const auto holds = [&] { return client->holds(expectedSession, ctx) && (!admission || admission()); };
    if (!expectedSession.scope.user || expectedSession.scope.user->isEmpty() || !holds())
        throw CancellationError();
    auto reading = client->broker().accessAsync(expectedSession.authenticationRevision);
    const QString token = co_await std::move(reading);
    // The sign-in may have changed while the token was awaited; without this check a request could
    // go out for a session that is over.
    if (!holds())
        throw CancellationError();

    Exchange exchange;
    exchange.url = url;
    exchange.bearer = token;
    // Asked from network callbacks, before the headers or body are taken in, so a session change
    // also stops a running transfer.
    exchange.admission = [client, expectedSession, admission] {
        return client->whenCurrent(expectedSession, [&] { return !admission || admission(); });
    };
    exchange.configuration = configuration;
    exchange.method = HTTPMethod::Get;
    exchange.maximumBytes = maximumBytes;
    exchange.json = false;
    exchange.head = head;
    exchange.statuses = {200};
    QByteArray bytes = co_await StoryMediaTransport114::exchange(std::move(exchange), ctx.cancel);
    // Twice, as the session is let go between: nothing of another sign-in is returned.
    if (!holds())
        throw CancellationError();
    if (!holds())
        throw CancellationError();
    co_return bytes;
}

} // namespace qelt
