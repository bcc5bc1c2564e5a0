#include "Api/APIClient.h"
#include "Api/ParsedGet.h"

#include "Secrets/TokenStore.h"
#include "Support/AwaitOnWorker.h"
#include "Support/Error.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace qelt {

namespace {

APIRequest makeRequest(HTTPMethod method, QString path, APIClient::Query query, std::optional<JSONValue> body,
                       bool authorized = true)
{
    APIRequest request;
    request.method = method;
    request.path = std::move(path);
    request.query = std::move(query);
    request.body = body ? APIRequest::Body::json(std::move(*body)) : APIRequest::Body::none();
    request.authorized = authorized;
    request.timeout = 20;
    return request;
}

// Names and values are escaped where they would otherwise run together: with "%",
// "&" and "=" escaped, {a: "1&b=2"} and {a: "1", b: "2"} can never share a key.
// A "?" in the path is written as the wire writes it, so it never passes for the
// start of the query. Plain keys stay as they are: "/feed?before=x&limit=30".
QString escapedPath(const QString& path)
{
    QString out = path;
    return out.replace(QLatin1Char('?'), QStringLiteral("%3F"));
}

QString escapedQueryPart(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '%': out += QStringLiteral("%25"); break;
        case '&': out += QStringLiteral("%26"); break;
        case '=': out += QStringLiteral("%3D"); break;
        default: out += c;
        }
    }
    return out;
}

// Unicode code point order (QString's own order is by UTF-16 units).
bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// The body of a verb call: null when empty, else it must parse. Runs on any thread.
JSONValue bodyOf(const APIResponse& response)
{
    if (response.data().isEmpty())
        return JSONValue();
    try {
        return JSONValue::fromData(response.data());
    } catch (const JSONParseError& e) {
        throw APIError::undecodable(response.status(), e.description());
    }
}

} // namespace

JSONValue APIClient::verbBody(const APIResponse& response) { return bodyOf(response); }

namespace {

// A GET whose body `read` turns into its value on the parser's thread; the sign-in is
// checked again once the value is there.
template<typename Read>
auto getReadOn(APIClient& api, SerialQueue& parser, QString path, TaskContext ctx, Read read)
    -> QCoro::Task<std::invoke_result_t<Read&, const APIResponse&>>
{
    const APIRequestSession session = api.sessionOf(ctx);
    const std::weak_ptr<const bool> lifetime = api.lifetime();
    const APIResponse response =
        co_await api.send(makeRequest(HTTPMethod::Get, std::move(path), {}, std::nullopt), ctx.binding(session));
    auto parsing = awaitOnWorker(parser, [data = response, read = std::move(read)] { return read(data); });
    auto value = co_await std::move(parsing);
    if (lifetime.expired())
        throw CancellationError();
    api.checkpoint(session, ctx);
    co_return value;
}

} // namespace

QCoro::Task<JSONValue> getParsedOn(APIClient& api, SerialQueue& parser, QString path, TaskContext ctx)
{
    return getReadOn(api, parser, std::move(path), std::move(ctx), [](const APIResponse& data) { return bodyOf(data); });
}

QCoro::Task<ParsedAnswer> getParsedOn(APIClient& api, SerialQueue& parser, QString path, StoredChange storedForm,
                                      TaskContext ctx)
{
    return getReadOn(api, parser, std::move(path), std::move(ctx),
                     [storedForm = std::move(storedForm)](const APIResponse& data) {
                         ParsedAnswer answer;
                         answer.value = bodyOf(data);
                         answer.stored = storedForm(answer.value);
                         answer.body = data.data();
                         return answer;
                     });
}

QCoro::Task<JSONValue> APIClient::get(QString path, Query query, TaskContext ctx)
{
    const APIResponse response =
        co_await send(makeRequest(HTTPMethod::Get, std::move(path), std::move(query), std::nullopt), ctx);
    co_return verbBody(response);
}

QCoro::Task<JSONValue> APIClient::post(QString path, std::optional<JSONValue> body, bool authorized, TaskContext ctx)
{
    const APIResponse response =
        co_await send(makeRequest(HTTPMethod::Post, std::move(path), {}, std::move(body), authorized), ctx);
    co_return verbBody(response);
}

QCoro::Task<JSONValue> APIClient::put(QString path, JSONValue body, TaskContext ctx)
{
    const APIResponse response = co_await send(makeRequest(HTTPMethod::Put, std::move(path), {}, std::move(body)), ctx);
    co_return verbBody(response);
}

QCoro::Task<JSONValue> APIClient::patch(QString path, JSONValue body, TaskContext ctx)
{
    const APIResponse response =
        co_await send(makeRequest(HTTPMethod::Patch, std::move(path), {}, std::move(body)), ctx);
    co_return verbBody(response);
}

QCoro::Task<JSONValue> APIClient::del(QString path, std::optional<JSONValue> body, TaskContext ctx)
{
    const APIResponse response =
        co_await send(makeRequest(HTTPMethod::Delete, std::move(path), {}, std::move(body)), ctx);
    co_return verbBody(response);
}

// MARK: - Remembered answers

QString APIClient::cacheKey(const QString& path, const Query& query)
{
    QString key = escapedPath(path);
    if (query.isEmpty())
        return key;
    std::vector<QString> names(query.keyBegin(), query.keyEnd());
    std::stable_sort(names.begin(), names.end(), codePointLess);
    key += QLatin1Char('?');
    bool first = true;
    for (const QString& name : names) {
        if (!first)
            key += QLatin1Char('&');
        first = false;
        key += escapedQueryPart(name) + QLatin1Char('=') + escapedQueryPart(query.value(name));
    }
    return key;
}

QCoro::Task<JSONValue> APIClient::get(QString path, Query query, bool remember, TaskContext ctx)
{
    if (!remember)
        co_return co_await get(std::move(path), std::move(query), std::move(ctx));
    const QString key = cacheKey(path, query);
    Fetch fetch = [this, path, query](TaskContext bound) { return get(path, query, std::move(bound)); };
    co_return co_await remembering(key, std::move(fetch), std::move(ctx));
}

QCoro::Task<JSONValue> APIClient::remembering(QString key, Fetch fetch, TaskContext ctx, StoredForm storedForm,
                                              StoredText storedText)
{
    const APIRequestSession session = sessionOf(ctx);
    checkpoint(session, ctx);

    const std::weak_ptr<const bool> lifetime = m_lifetime;
    const JSONValue value = co_await fetch(ctx.binding(session));
    // Nothing is stored for a client gone meanwhile.
    if (lifetime.expired())
        throw CancellationError();
    const JSONValue stored = storedForm ? storedForm(value) : value;
    QByteArray text = storedText ? storedText() : QByteArray();

    // Holding the identity steady while the entry is handed to the cache; the cache
    // acquires the commit again right before it writes the file, so a sign-out in
    // between still stops the write.
    const auto lease = commitLease(session, ctx);
    m_cache.store(key, stored, session.scope.user, session.scope.generation, commitCapture(session), std::move(text));
    co_return value;
}

std::optional<JSONValue> APIClient::remembered(const QString& path, const Query& query, const TaskContext&)
{
    return m_cache.read(cacheKey(path, query), m_cache.scope());
}

} // namespace qelt
