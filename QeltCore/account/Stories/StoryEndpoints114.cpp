/*
 * Carries out the JSON reads and writes of the stories contract. A read is checked against a fixed
 * list of paths and query items, then runs its own token and exchange steps with a session check
 * after each wait. A write takes its method, path and body from the operation, derives its answer
 * limits from the operation's kind and method, and leaves the token, exchange and parsing to
 * StoryExchange, which also honours the caller's admission. In both, the address is built before
 * the token is requested, so a refused address fails without touching the broker.
 */
#include "Stories/StoryEndpoints114.h"

#include "Stories/StoryExchange.h"
#include "Stories/StoryEndpointURL.h"
#include "Support/Error.h"

#include <QtCore/QRegularExpression>

namespace qelt {

namespace {

using Failure = StoryMediaTransport114::Failure;
using Case = StoryWriteOperation114::Case;

constexpr qint64 readAnswerLimit = 524288;
constexpr qint64 writeBodyLimit = 102400;
constexpr qint64 matchBodyLimit = 409600;

// Returns whether the path is known at all; allowed is written only when the result is true, so
// callers must test the result first.
bool readPathAllowsQuery(const QString& path, bool& allowed)
{
    // The pattern ends in \z because $ would also match before a final line break and let an id
    // with a trailing newline through.
    if (path == u"/statuses/stories"
        || QRegularExpression(QStringLiteral("^/statuses/stories/by/[A-Za-z0-9_-]{1,191}\\z")).match(path).hasMatch()) {
        allowed = true;
        return true;
    }
    if (path == u"/statuses/stories/capabilities" || path == u"/statuses/stories/contacts/source") {
        allowed = false;
        return true;
    }
    return false;
}

bool matches(const QString& text, const char* pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

// Throws invalidPath on the first broken rule. Absent items pass, but an item that is present must
// have a valid value, so an empty scope, limit or cursor is refused.
void checkReadRule(const QString& path, const QMap<QString, QString>& query)
{
    bool queryAllowed = false;
    if (!readPathAllowsQuery(path, queryAllowed))
        throw Failure(Failure::Case::invalidPath);
    if (!queryAllowed && !query.isEmpty())
        throw Failure(Failure::Case::invalidPath);
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        if (it.key() != u"scope" && it.key() != u"cursor" && it.key() != u"limit")
            throw Failure(Failure::Case::invalidPath);
    }
    if (const auto scope = query.constFind(QStringLiteral("scope")); scope != query.cend()) {
        if (*scope != u"contacts" && *scope != u"public")
            throw Failure(Failure::Case::invalidPath);
    }
    if (const auto limit = query.constFind(QStringLiteral("limit")); limit != query.cend()) {
        // The pattern leaves only 1 to 99 without a leading zero, so toInt cannot fail; the second
        // test then caps the value. "30" passes, "31" fails on the value, "0" and "05" fail on the
        // pattern.
        if (!matches(*limit, "^[1-9][0-9]?\\z") || limit->toInt() > 30)
            throw Failure(Failure::Case::invalidPath);
    }
    if (const auto cursor = query.constFind(QStringLiteral("cursor")); cursor != query.cend()) {
        if (!matches(*cursor, "^[A-Za-z0-9_-]{1,256}\\z"))
            throw Failure(Failure::Case::invalidPath);
    }
}

// makeEndpointURL replaces the base address's whole path, so the prefix has to be put back here:
// /statuses/stories becomes /api/statuses/stories.
QString apiPath(const QString& path) { return QStringLiteral("/api") + path; }

struct WriteLimits {
    QList<int> statuses;
    qint64 answerBytes;
};

// Chooses the accepted statuses and the answer cap together. Outside the contact match and the two
// reports, which take 200 alone, a POST may also answer 201. The comments kind sent by POST thus
// gives {200, 201} and 2097152 bytes, while a kind not named here gets the default cap of 524288.
WriteLimits writeLimits(Case operation, HTTPMethod method)
{
    const bool post = method == HTTPMethod::Post;
    switch (operation) {
    case Case::matchContacts: return {{200}, 524288};
    case Case::reportStory:
    case Case::reportComment: return {{200}, 16384};
    case Case::comments: return {post ? QList<int>{200, 201} : QList<int>{200}, 2097152};
    default: return {post ? QList<int>{200, 201} : QList<int>{200}, 524288};
    }
}

} // namespace

QCoro::Task<JSONValue> StoryEndpoints114::storiesJSONRead114(QString path, QMap<QString, QString> query,
                                                             APIRequestSession expectedSession, TaskContext ctx)
{
    return readWith(m_api, std::move(path), std::move(query), std::move(expectedSession),
                    StoryMediaTransport114::ephemeral(), std::move(ctx));
}

QCoro::Task<JSONValue> StoryEndpoints114::storiesJSONRead114(QString path, QMap<QString, QString> query,
                                                             APIRequestSession expectedSession,
                                                             StoryMediaTransport114::Configuration configuration,
                                                             TaskContext ctx)
{
    return readWith(m_api, std::move(path), std::move(query), std::move(expectedSession), std::move(configuration),
                    std::move(ctx));
}

QCoro::Task<JSONValue> StoryEndpoints114::readWith(APIClient& api, QString path, QMap<QString, QString> query,
                                                   APIRequestSession expectedSession,
                                                   StoryMediaTransport114::Configuration configuration,
                                                   TaskContext ctx)
{
    checkReadRule(path, query);
    const QUrl url = makeEndpointURL(api.transport().baseURL, apiPath(path), query);
    // Captures this frame's own parameters by reference, so it may be called after a suspension of
    // this coroutine but must not be handed out of it.
    const auto current = [&] { return api.holds(expectedSession, ctx); };
    if (!expectedSession.scope.user || expectedSession.scope.user->isEmpty() || !current())
        throw CancellationError();
    auto reading = api.broker().accessAsync(expectedSession.authenticationRevision);
    const QString token = co_await std::move(reading);
    // The session may have changed while the token was awaited, and the token must not be sent
    // then.
    if (!current())
        throw CancellationError();

    StoryMediaTransport114::Exchange exchange;
    exchange.url = url;
    exchange.bearer = token;
    APIClient* client = &api;
    // Copies the session and holds a plain client pointer, so the callback does not depend on this
    // coroutine's locals; cancellation travels separately through ctx.cancel.
    exchange.admission = [client, expectedSession] { return client->isCurrent(expectedSession); };
    exchange.configuration = configuration ? std::move(configuration) : StoryMediaTransport114::ephemeral();
    exchange.method = HTTPMethod::Get;
    exchange.maximumBytes = readAnswerLimit;
    exchange.statuses = {200};
    const QByteArray body = co_await StoryMediaTransport114::exchange(std::move(exchange), ctx.cancel);

    if (!current())
        throw CancellationError();
    JSONValue value = JSONValue::fromData(body);
    if (!current())
        throw CancellationError();
    co_return value;
}

QCoro::Task<JSONValue> StoryEndpoints114::storiesJSONWrite114(StoryWriteOperation114 operation,
                                                              APIRequestSession expectedSession,
                                                              StoryMediaTransport114::Configuration configuration,
                                                              TaskContext ctx)
{
    return writeWith(m_api, std::move(operation), std::move(expectedSession), nullptr, std::move(configuration),
                     std::move(ctx));
}

QCoro::Task<JSONValue> StoryEndpoints114::storiesJSONWrite114(StoryWriteOperation114 operation,
                                                              APIRequestSession expectedSession,
                                                              StoryMediaTransport114::Admission admission,
                                                              StoryMediaTransport114::Configuration configuration,
                                                              TaskContext ctx)
{
    return writeWith(m_api, std::move(operation), std::move(expectedSession), std::move(admission),
                     std::move(configuration), std::move(ctx));
}

QCoro::Task<JSONValue> StoryEndpoints114::writeWith(APIClient& api, StoryWriteOperation114 operation,
                                                    APIRequestSession expectedSession,
                                                    StoryMediaTransport114::Admission admission,
                                                    StoryMediaTransport114::Configuration configuration,
                                                    TaskContext ctx)
{
    const StoryExchange steps(api, expectedSession, std::move(admission), ctx);

    const APIRequest request = operation.request();
    std::optional<QByteArray> body;
    // The body stays unset for a request without one, which is distinct from an empty body; a kind
    // other than JSON or none is refused.
    if (const auto* json = request.body.as<APIRequest::Body::JSON>())
        body = json->value.encoded();
    else if (!request.body.as<APIRequest::Body::None>())
        throw Failure(Failure::Case::invalidPayload);
    const WriteLimits limits = writeLimits(operation.kind(), request.method);
    const QUrl url = makeEndpointURL(api.transport().baseURL, apiPath(request.path), {});

    const QString token = co_await steps.token();
    // Only a POST to the contact match path gets the larger body cap: a 200000-byte body passes
    // there and is oversized for the other writes.
    const bool isMatch = request.method == HTTPMethod::Post && url.path(QUrl::FullyEncoded) == u"/api/statuses/stories/contacts/match"
        && !url.hasQuery() && !url.hasFragment();
    if (body && body->size() > (isMatch ? matchBodyLimit : writeBodyLimit))
        throw Failure(Failure::Case::oversized);

    StoryMediaTransport114::Exchange exchange = steps.exchangeTo(url, token, std::move(configuration));
    exchange.method = request.method;
    exchange.body = std::move(body);
    exchange.contentType = QByteArray("application/json");
    exchange.maximumBytes = limits.answerBytes;
    exchange.statuses = limits.statuses;
    co_return co_await steps.exchangeJSON(std::move(exchange));
}

} // namespace qelt
