/*
 * Talks to the server about statuses and their comments through one APIClient and turns the JSON
 * answers into typed values. Creating, liking, viewing, commenting and reading one author's list
 * go through sendFor, while the feed, the comment list and deletions call the client directly. The
 * coroutines take their arguments by value, so these stay alive across an await. The object holds
 * only a pointer to the client, which has to outlive it.
 */
#include "Statuses/StatusesAPI.h"

#include "Api/APIPath.h"
#include "ChatsApi/FileUploadAPI.h"
#include "Values/Trimming.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace qelt {

namespace {

// feed and savedFeed have to ask with the same path and limit, since the remembered page is found
// by them.
const QString feedPath = QStringLiteral("/statuses");

// None means nothing usable was kept: no entry, or one that is not an array. An empty array still
// goes to T::list, so a known empty list can be told from an unknown one.
template<typename T>
std::optional<std::vector<T>> listOrNone(const std::optional<JSONValue>& stored)
{
    if (!stored || !stored->array())
        return std::nullopt;
    return T::list(*stored);
}

} // namespace

// Optional fields are tested for presence and not for value, so a duration of 0 is still sent. The
// caption is also checked for content: spaces alone leave it out.
JSONValue StatusDraft::jsonValue() const
{
    std::vector<JSONObject::Member> members;
    members.emplace_back(QStringLiteral("kind"), kind);
    members.emplace_back(QStringLiteral("videoUrl"), videoUrl);
    if (thumbUrl)
        members.emplace_back(QStringLiteral("thumbUrl"), *thumbUrl);
    if (caption) {
        const QString text = trimmed(*caption);
        if (!text.isEmpty())
            members.emplace_back(QStringLiteral("caption"), text);
    }
    if (durationMs)
        members.emplace_back(QStringLiteral("durationMs"), *durationMs);
    if (width)
        members.emplace_back(QStringLiteral("width"), *width);
    if (height)
        members.emplace_back(QStringLiteral("height"), *height);
    return JSONValue(JSONObject(std::move(members)));
}

QString StatusesAPI::statusPath(const QString& id)
{
    return APIPath::join({u"statuses", id});
}

QString StatusesAPI::commentsPath(const QString& id)
{
    return APIPath::join({u"statuses", id, u"comments"});
}

QCoro::Task<JSONValue> StatusesAPI::sendFor(APIRequest request, std::optional<APIRequestSession> expectedSession,
                                            TaskContext ctx) const
{
    // Binding ties the request to the session the caller started from; without an expected session
    // the context goes on as given.
    const TaskContext bound = expectedSession ? ctx.binding(*expectedSession) : ctx;
    auto sending = m_api->send(std::move(request), bound);
    const APIResponse response = co_await std::move(sending);
    // A body that is not JSON reads as null, which no reader takes.
    co_return response.json();
}

QCoro::Task<std::vector<StatusItem>> StatusesAPI::feed(std::optional<QString> cursor, int limit, TaskContext ctx) const
{
    APIClient::Query query;
    query.insert(QStringLiteral("limit"), QString::number(limit));
    if (cursor) {
        query.insert(QStringLiteral("cursor"), *cursor);
        auto asking = m_api->get(feedPath, query, ctx);
        const JSONValue answer = co_await std::move(asking);
        co_return StatusItem::list(answer);
    }
    // The true asks the client to keep the answer for savedFeed; the cursor branch leaves it out,
    // so later pages are not kept.
    auto asking = m_api->get(feedPath, query, true, ctx);
    const JSONValue answer = co_await std::move(asking);
    co_return StatusItem::list(answer);
}

std::optional<std::vector<StatusItem>> StatusesAPI::savedFeed(int limit) const
{
    APIClient::Query query;
    query.insert(QStringLiteral("limit"), QString::number(limit));
    return listOrNone<StatusItem>(m_api->remembered(feedPath, query));
}

QCoro::Task<std::vector<StatusItem>> StatusesAPI::byAuthor(QString authorId,
                                                           std::optional<APIRequestSession> expectedSession,
                                                           TaskContext ctx) const
{
    APIRequest request(HTTPMethod::Get, APIPath::join({u"statuses", u"by", authorId}));
    auto sending = sendFor(std::move(request), expectedSession, ctx);
    const JSONValue answer = co_await std::move(sending);
    co_return StatusItem::list(answer);
}

QCoro::Task<StatusItem> StatusesAPI::create(StatusDraft draft, TaskContext ctx) const
{
    APIRequest request(HTTPMethod::Post, feedPath, {}, APIRequest::Body::json(draft.jsonValue()));
    auto sending = sendFor(std::move(request), std::nullopt, ctx);
    const JSONValue answer = co_await std::move(sending);
    // An answer that is not an object, a body that is not JSON included, is thrown as a 500, so
    // callers see it as a server failure. It does not prove that nothing was created.
    if (!answer.object())
        throw APIError::http(500, answer);
    co_return StatusItem::fromJSON(answer);
}

QCoro::Task<StatusesAPI::Like> StatusesAPI::toggleLike(QString id, TaskContext ctx) const
{
    APIRequest request(HTTPMethod::Post, APIPath::join({u"statuses", id, u"like"}));
    auto sending = sendFor(std::move(request), std::nullopt, ctx);
    const JSONValue answer = co_await std::move(sending);
    // There is no object check as in create: a liked that is not true reads as false, and a count
    // without an integer value as 0.
    co_return Like{answer["liked"].isTrue(), answer["likes"].intValue().value_or(0)};
}

QCoro::Task<void> StatusesAPI::view(QString id, TaskContext ctx) const
{
    try {
        APIRequest request(HTTPMethod::Post, APIPath::join({u"statuses", id, u"view"}));
        auto sending = sendFor(std::move(request), std::nullopt, ctx);
        // A failed send is rethrown at this co_await, so it has to stay inside the try.
        co_await std::move(sending);
    } catch (const std::exception&) {
        // A lost view count is not the user's concern.
    }
}

// Gives no value back; unlike in view, a failure reaches the caller.
QCoro::Task<void> StatusesAPI::remove(QString id, TaskContext ctx) const
{
    auto deleting = m_api->del(statusPath(id), std::nullopt, ctx);
    co_await std::move(deleting);
}

QCoro::Task<std::vector<StatusComment>> StatusesAPI::comments(QString id, TaskContext ctx) const
{
    // Kept under the comments path with an empty query, which is where savedComments looks.
    auto asking = m_api->get(commentsPath(id), APIClient::Query(), true, ctx);
    const JSONValue answer = co_await std::move(asking);
    co_return StatusComment::list(answer);
}

std::optional<std::vector<StatusComment>> StatusesAPI::savedComments(const QString& id) const
{
    // A failure while building the path, reading or decoding counts as nothing saved.
    try {
        return listOrNone<StatusComment>(m_api->remembered(commentsPath(id)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<StatusComment> StatusesAPI::addComment(QString id, QString text, TaskContext ctx) const
{
    APIRequest request(HTTPMethod::Post, commentsPath(id), {},
                       APIRequest::Body::json(JSONValue::object({{QStringLiteral("text"), text}})));
    auto sending = sendFor(std::move(request), std::nullopt, ctx);
    const JSONValue answer = co_await std::move(sending);
    if (!answer.object())
        throw APIError::http(500, answer);
    co_return StatusComment::fromJSON(answer);
}

QCoro::Task<void> StatusesAPI::removeComment(QString commentId, TaskContext ctx) const
{
    // A comment is addressed by its own id without its status, so commentsPath does not fit here.
    auto deleting = m_api->del(APIPath::join({u"statuses", u"comments", commentId}), std::nullopt, ctx);
    co_await std::move(deleting);
}

QCoro::Task<StatusesAPI::Upload> StatusesAPI::uploadMedia(QString path, std::optional<QString> fileName,
                                                          TaskContext ctx) const
{
    const FileUploadAPI uploads(*m_api);
    auto uploading = uploads.upload(QStringLiteral("/statuses/upload"), path, fileName, std::nullopt, {}, ctx);
    const JSONValue answer = co_await std::move(uploading);
    // A missing url comes back as an empty string and not as an error, so the caller has to check
    // it before filling a draft.
    Upload upload{answer["url"].stringValue().value_or(QString()), answer["thumbUrl"].nonEmptyString()};
    co_return upload;
}

QCoro::Task<QString> StatusesAPI::uploadFile(QString path, std::optional<QString> fileName, TaskContext ctx) const
{
    auto uploading = uploadMedia(std::move(path), std::move(fileName), std::move(ctx));
    const Upload upload = co_await std::move(uploading);
    co_return upload.url;
}

QSet<QString> StatusesAPI::viewed075() const
{
    JSONDiskCache& cache = m_api->cache();
    const JSONDiskCache::Scope scope = cache.scope();
    QSet<QString> ids;
    const std::optional<JSONValue> stored = cache.read(viewedKey, scope);
    const JSONArray* array = stored ? stored->array() : nullptr;
    if (!array)
        return ids;
    for (const JSONValue& element : *array) {
        // Boolean elements are taken as the words true and false; an element without a string
        // value is skipped.
        if (element.kind() == JSONValue::Kind::Bool)
            ids.insert(element.isTrue() ? QStringLiteral("true") : QStringLiteral("false"));
        else if (std::optional<QString> text = element.stringValue())
            ids.insert(*text);
    }
    return ids;
}

void StatusesAPI::saveViewed075(const QSet<QString>& ids, const JSONDiskCache::Scope& scope) const
{
    QStringList sorted(ids.begin(), ids.end());
    // A QSet has no fixed order, so sorting makes equal sets give equal arrays.
    std::sort(sorted.begin(), sorted.end());
    JSONArray array;
    array.reserve(sorted.size());
    for (const QString& id : sorted)
        array.push_back(JSONValue(id));
    m_api->cache().write(viewedKey, JSONValue(std::move(array)), scope);
}

// Take this scope before reading the set and hand it to saveViewed075: if the sign-in changes in
// between, the ids of one account are not written for another.
JSONDiskCache::Scope StatusesAPI::ownership075() const
{
    return m_api->cache().scope();
}

} // namespace qelt
