/*
 * Turns each story request into a path and query and sends it through one guarded read. The public
 * methods are plain functions that hand back the task of that read, so its session check covers
 * all of them and its exceptions surface where the caller awaits the task.
 */
#include "Stories/StoriesAPI114.h"

#include "Stories/StoryEndpointURL.h"
#include "Stories/StoryEndpoints114.h"
#include "Support/Error.h"

namespace qelt {

QCoro::Task<JSONValue> StoriesAPI114::read(QString path, QMap<QString, QString> query,
                                           APIRequestSession expectedSession, TaskContext ctx)
{
    // The user is tested for presence before it is dereferenced, so the order of these conditions
    // matters. A refusal ends here, before an endpoint object exists or a request is made.
    if (!api->holds(expectedSession, ctx) || !expectedSession.scope.user
        || !wholeMatch(*expectedSession.scope.user, storyIdentifierPattern114))
        throw CancellationError();
    // The temporary endpoint object lives in the coroutine frame until the awaited read has ended.
    co_return co_await StoryEndpoints114(*api).read(std::move(path), std::move(query), std::move(expectedSession),
                                                    configuration, std::move(ctx));
}

QCoro::Task<JSONValue> StoriesAPI114::capabilities(APIRequestSession expectedSession, TaskContext ctx)
{
    return read(QStringLiteral("/statuses/stories/capabilities"), {}, std::move(expectedSession), std::move(ctx));
}

QCoro::Task<JSONValue> StoriesAPI114::contactSource(APIRequestSession expectedSession, TaskContext ctx)
{
    return read(QStringLiteral("/statuses/stories/contacts/source"), {}, std::move(expectedSession), std::move(ctx));
}

QCoro::Task<JSONValue> StoriesAPI114::stories(QString authorID, APIRequestSession expectedSession, TaskContext ctx)
{
    // An author outside the identifier rule is refused by the read as invalidPath.
    return read(QStringLiteral("/statuses/stories/by/") + authorID, {}, std::move(expectedSession), std::move(ctx));
}

QCoro::Task<JSONValue> StoriesAPI114::feed(std::optional<QString> scope, std::optional<QString> cursor,
                                           std::optional<int> limit, APIRequestSession expectedSession,
                                           TaskContext ctx)
{
    // A filter that is absent adds no key, while one given as an empty string is still sent. With
    // a limit of 20 and nothing else the query holds just limit=20; the limit's range is not
    // checked here.
    QMap<QString, QString> query;
    if (scope)
        query.insert(QStringLiteral("scope"), *scope);
    if (cursor)
        query.insert(QStringLiteral("cursor"), *cursor);
    if (limit)
        query.insert(QStringLiteral("limit"), QString::number(*limit));
    return read(QStringLiteral("/statuses/stories"), std::move(query), std::move(expectedSession), std::move(ctx));
}

} // namespace qelt
