/*
 * Sends the requests for feeds, posts, comments and reactions, and keeps feed pages and
 * discussions in the disk cache. Calls that touch the cache take its scope before waiting and
 * compare it afterwards; reads of a discussion also compare the session and the post's revision,
 * and a mismatch ends in CancellationError instead of an outdated answer. post and comments both
 * fetch through discussionAnswer and then store the raw answer. Posts deleted on this device are
 * listed separately, and both fetched and saved feeds are filtered by that list, so a page still
 * holding such a post does not bring it back.
 */
#include "FeedApi/FeedAPI.h"

#include "Api/APIPath.h"
#include "FeedApi/FeedCacheRevision.h"
#include "Support/Error.h"

#include <algorithm>

namespace qelt {

namespace {

JSONArray postsJSON(const std::vector<Post>& posts)
{
    JSONArray items;
    items.reserve(posts.size());
    for (const Post& post : posts)
        items.push_back(post.jsonValue());
    return items;
}

JSONDiskCache::Scope scopeOf(APIClient& api)
{
    return api.cache().scope();
}

// Called after a wait: once the cache has moved to another scope, an answer asked for under the
// earlier one must not be handed out or stored.
void requireScope(APIClient& api, const JSONDiskCache::Scope& scope)
{
    if (!(scopeOf(api) == scope))
        throw CancellationError();
}

// The summary of a reaction answered only with {"ok": true}: read back from the item.
FeedReactionSummary summaryOf(qint64 count, std::vector<FeedReactionGroup> groups, std::optional<QString> mine)
{
    // A negative count is raised to 0, so -1 from the server is shown as no reactions.
    return FeedReactionSummary::make(count > 0 ? count : 0, std::move(groups), std::move(mine));
}

bool answeredOK(const JSONValue& answer)
{
    // Only a real boolean true counts; the kind is checked first, so a text or a number under "ok"
    // is not taken for a bare confirmation.
    const JSONValue& ok = answer["ok"];
    return ok.kind() == JSONValue::Kind::Bool && *ok.boolValue();
}

} // namespace

std::optional<QString> feedIdText(const JSONValue& value)
{
    // Ids may come as text or as another scalar and are compared as text everywhere. Null, arrays
    // and objects give no id, and neither does an empty string.
    switch (value.kind()) {
    case JSONValue::Kind::Bool:
    case JSONValue::Kind::Int:
    case JSONValue::Kind::Double:
    case JSONValue::Kind::String: return value.nonEmptyString();
    default: return std::nullopt;
    }
}

// APIs given the same registry see each other's deletions and revisions; without one this object
// starts its own. The client is held by a plain pointer, so it must outlive this object and its
// running requests.
FeedAPI::FeedAPI(APIClient& api, std::shared_ptr<FeedCacheRevision> revisions)
    : m_api(&api), m_revisions(revisions ? std::move(revisions) : std::make_shared<FeedCacheRevision>())
{
}

QString FeedAPI::postPath(const QString& id)
{
    return APIPath::join({u"posts", id});
}

QString FeedAPI::commentsPath(const QString& id)
{
    return APIPath::join({u"posts", id, u"comments"});
}

// A caller with several steps passes its session, so that all of them run under one sign-in;
// otherwise the session comes from the context.
APIRequestSession FeedAPI::chosenSession(const std::optional<APIRequestSession>& expected,
                                         const TaskContext& ctx) const
{
    return expected ? *expected : m_api->sessionOf(ctx);
}

// No type means taking the reaction back, which is a DELETE on the same path that sets one by
// POST.
QCoro::Task<JSONValue> FeedAPI::reactionRequest(QString path, std::optional<FeedReaction> type, TaskContext ctx)
{
    if (!type)
        return sendJSON(HTTPMethod::Delete, std::move(path), std::nullopt, std::move(ctx));
    return sendJSON(HTTPMethod::Post, std::move(path), JSONValue::object({{QStringLiteral("type"), rawValue(*type)}}),
                    std::move(ctx));
}

QCoro::Task<JSONValue> FeedAPI::sendJSON(HTTPMethod method, QString path, std::optional<JSONValue> body,
                                         TaskContext ctx)
{
    APIClient& api = *m_api;
    // Callers in this class pass only Post or Delete, so whatever is not Delete goes out as POST.
    if (method == HTTPMethod::Delete)
        co_return co_await api.del(std::move(path), std::move(body), ctx);
    co_return co_await api.post(std::move(path), std::move(body), true, ctx);
}

// MARK: Requests

QCoro::Task<std::vector<Post>> FeedAPI::feed(std::optional<QString> familyId, std::optional<Date> before,
                                             TaskContext ctx)
{
    APIClient& api = *m_api;
    APIClient::Query query;
    if (familyId)
        query.insert(QStringLiteral("familyId"), *familyId);
    if (before)
        query.insert(QStringLiteral("before"), ISODate::string(*before));
    // Taken before the wait, so that the later check compares with the account that asked.
    const JSONDiskCache::Scope scope = scopeOf(api);
    const QString key = APIClient::cacheKey(QStringLiteral("/feed"), query);
    // Only the newest page, the one without "before", is registered and cached. Registering its
    // key lets forgetPost find the page later.
    if (!before)
        m_revisions->registerFeed(key, api, scope);
    const JSONValue answer = co_await api.get(QStringLiteral("/feed"), query, ctx);
    requireScope(api, scope);
    // Read after the wait, so a post deleted while the feed was loading is filtered too. With "b"
    // deleted, an answer of a, b, c is returned and cached as a, c.
    const QSet<QString> deleted = locallyDeletedPosts(scope);
    std::vector<Post> posts = Post::list(answer);
    std::erase_if(posts, [&](const Post& post) { return deleted.contains(post.id); });
    if (!before)
        api.cache().write(key, JSONValue(postsJSON(posts)), scope);
    co_return posts;
}

// The common path of a post and its comments: one GET bound to the given session, whose answer is
// thrown away if the discussion changed meanwhile.
QCoro::Task<JSONValue> FeedAPI::discussionAnswer(QString id, QString path, APIRequestSession session, TaskContext ctx)
{
    APIClient& api = *m_api;
    api.checkpoint(session, ctx);
    const std::shared_ptr<FeedCacheRevision> revisions = m_revisions;
    // If the revision is 4 here and a deletion raises it to 5 during the request, the answer
    // describes the earlier state and is refused below. The local shared pointer keeps the
    // registry alive across the wait.
    const quint64 revision = revisions->version(id, api, session.scope);
    auto asking = api.get(path, APIClient::Query(), ctx.binding(session));
    JSONValue answer = co_await std::move(asking);
    if (!api.isCurrent(session) || !(scopeOf(api) == session.scope)
        || revisions->version(id, api, session.scope) != revision)
        throw CancellationError();
    // Catches a deletion made before the request began, which leaves the revision the same on both
    // sides of the wait.
    if (locallyDeletedPosts(session.scope).contains(id))
        throw CancellationError();
    co_return answer;
}

QCoro::Task<std::pair<Post, JSONValue>> FeedAPI::fetchPost(QString id, std::optional<APIRequestSession> expectedSession,
                                                           TaskContext ctx)
{
    auto asking = discussionAnswer(id, postPath(id), chosenSession(expectedSession, ctx), ctx);
    const JSONValue answer = co_await std::move(asking);
    std::optional<Post> post = Post::fromJSON(answer, Date::now());
    // An answer that can't be read as a post, or that is another post, is reported as a server
    // failure instead of being cached under this id.
    if (!post || post->id != id)
        throw APIError::http(500, answer);
    co_return std::pair<Post, JSONValue>(std::move(*post), answer);
}

QCoro::Task<Post> FeedAPI::post(QString id, TaskContext ctx)
{
    APIClient& api = *m_api;
    // One session serves the fetch, the comparison, the save and the commit, so a new sign-in
    // halfway can't mix two accounts.
    const APIRequestSession session = chosenSession(std::nullopt, ctx);
    const std::shared_ptr<FeedCacheRevision> revisions = m_revisions;
    const quint64 revision = revisions->version(id, api, session.scope);
    std::exception_ptr failure;
    try {
        std::pair<Post, JSONValue> fetched = co_await fetchPost(id, session, ctx);
        if (api.isCurrent(session) && scopeOf(api) == session.scope
            && revisions->version(id, api, session.scope) == revision) {
            // The raw answer is stored, not the parsed post, and savedPost parses it again. The
            // result is ignored because a failed save does not make the fetched post wrong.
            rememberPost(id, fetched.second, session.scope, session);
            api.checkpoint(session, TaskContext());
            co_return std::move(fetched.first);
        }
        // Thrown inside the try, so it takes the same way out as other failures; isDiscussionGone
        // is false for it and nothing is committed.
        throw CancellationError();
    } catch (...) {
        failure = std::current_exception();
    }
    // When the server says the post is no longer available to this user, the registry gets the
    // same commit that invalidateDiscussion makes, and then the caller still receives the failure.
    if (isDiscussionGone(failure))
        revisions->commit(id, session.scope, session, api);
    std::rethrow_exception(failure);
}

QCoro::Task<Post> FeedAPI::createPost(QString text, std::optional<QString> familyId, TaskContext ctx)
{
    std::vector<JSONObject::Member> body{{QStringLiteral("text"), text}};
    // The visibility is always sent and follows from the family: with an id the post is "family"
    // and carries that id, without one it is "public".
    if (familyId) {
        body.emplace_back(QStringLiteral("visibility"), QStringLiteral("family"));
        body.emplace_back(QStringLiteral("familyId"), *familyId);
    } else {
        body.emplace_back(QStringLiteral("visibility"), QStringLiteral("public"));
    }
    auto sending = sendJSON(HTTPMethod::Post, QStringLiteral("/posts"), JSONValue(JSONObject(std::move(body))), ctx);
    const JSONValue answer = co_await std::move(sending);
    std::optional<Post> post = Post::fromJSON(answer, Date::now());
    // The server may have created the post even so; the caller sees a failure because there is no
    // record to show.
    if (!post)
        throw APIError::http(500, answer);
    co_return std::move(*post);
}

QCoro::Task<void> FeedAPI::deletePost(QString id, TaskContext ctx)
{
    APIClient& api = *m_api;
    const JSONDiskCache::Scope scope = scopeOf(api);
    auto deleting = api.del(postPath(id), std::nullopt, ctx);
    try {
        co_await std::move(deleting);
    } catch (const CancellationError&) {
        // The server's answer came after a sign-out: the post is gone there, and
        // nothing of this device changes for the next sign-in.
        if (!(scopeOf(api) == scope))
            co_return;
        // The scope is unchanged, so this is an ordinary cancellation and the caller must hear of
        // it.
        throw;
    }
    // Reached only after the server accepted the deletion; other failures have left above, so a
    // post is not hidden here while it still exists there.
    if (scopeOf(api) == scope)
        forgetPost(id, scope);
}

QCoro::Task<FeedReactionSummary> FeedAPI::reactPost(QString id, std::optional<FeedReaction> type, TaskContext ctx)
{
    APIClient& api = *m_api;
    const JSONDiskCache::Scope scope = scopeOf(api);
    const QString path = APIPath::join({u"posts", id, u"react"});
    auto sending = reactionRequest(path, type, ctx);
    const JSONValue answer = co_await std::move(sending);
    requireScope(api, scope);
    // A bare confirmation carries no counts, so the post is fetched again and the summary made
    // from it. The scope is checked after each of the two waits.
    if (answeredOK(answer)) {
        const std::pair<Post, JSONValue> fetched = co_await fetchPost(id, std::nullopt, ctx);
        requireScope(api, scope);
        const Post& post = fetched.first;
        co_return summaryOf(post.reactionsCount, post.reactionGroups, post.myReaction);
    }
    // The type just sent goes along with the answer, or nothing if the reaction was taken back.
    co_return FeedReactionSummary::fromJSON(answer, type ? std::optional<QString>(rawValue(*type)) : std::nullopt);
}

QCoro::Task<qint64> FeedAPI::react(QString id, QString type, TaskContext ctx)
{
    const JSONValue body = JSONValue::object({{QStringLiteral("type"), type}});
    auto sending = sendJSON(HTTPMethod::Post, APIPath::join({u"posts", id, u"react"}), body, ctx);
    const JSONValue answer = co_await std::move(sending);
    // A missing count and one held as a Double both give 0; an integer 3 gives 3.
    co_return answer["count"].kind() == JSONValue::Kind::Double ? 0 : answer["count"].intValue().value_or(0);
}

QCoro::Task<qint64> FeedAPI::unreact(QString id, TaskContext ctx)
{
    auto sending = sendJSON(HTTPMethod::Delete, APIPath::join({u"posts", id, u"react"}), std::nullopt, ctx);
    const JSONValue answer = co_await std::move(sending);
    co_return answer["count"].kind() == JSONValue::Kind::Double ? 0 : answer["count"].intValue().value_or(0);
}

// Returns the raw answer beside the parsed list, so that comments can cache exactly what the
// server sent.
QCoro::Task<std::pair<std::vector<FeedComment>, JSONValue>>
FeedAPI::fetchComments(QString id, std::optional<APIRequestSession> expectedSession, TaskContext ctx)
{
    auto asking = discussionAnswer(id, commentsPath(id), chosenSession(expectedSession, ctx), ctx);
    const JSONValue answer = co_await std::move(asking);
    std::vector<FeedComment> list = FeedComment::list(answer);
    co_return std::pair<std::vector<FeedComment>, JSONValue>(std::move(list), answer);
}

QCoro::Task<std::vector<FeedComment>> FeedAPI::comments(QString id, TaskContext ctx)
{
    APIClient& api = *m_api;
    const APIRequestSession session = chosenSession(std::nullopt, ctx);
    const std::shared_ptr<FeedCacheRevision> revisions = m_revisions;
    std::exception_ptr failure;
    try {
        std::pair<std::vector<FeedComment>, JSONValue> fetched = co_await fetchComments(id, session, ctx);
        if (api.isCurrent(session) && scopeOf(api) == session.scope) {
            // Saved only while the session and scope that asked are still in force; savedComments
            // later reads the stored answer with the same FeedComment::list.
            rememberComments(id, fetched.second, session.scope, session);
            api.checkpoint(session, TaskContext());
            co_return std::move(fetched.first);
        }
        throw CancellationError();
    } catch (...) {
        failure = std::current_exception();
    }
    if (isDiscussionGone(failure))
        revisions->commit(id, session.scope, session, api);
    std::rethrow_exception(failure);
}

// Only sends: the remembered comments stay as they were until they are fetched again or
// invalidateDiscussion is called.
QCoro::Task<FeedComment> FeedAPI::addComment(QString id, QString text, std::optional<QString> parentId,
                                             TaskContext ctx)
{
    std::vector<JSONObject::Member> body{{QStringLiteral("text"), text}};
    if (parentId)
        body.emplace_back(QStringLiteral("parentId"), *parentId);
    auto sending = sendJSON(HTTPMethod::Post, commentsPath(id), JSONValue(JSONObject(std::move(body))), ctx);
    const JSONValue answer = co_await std::move(sending);
    std::optional<FeedComment> comment = FeedComment::fromJSON(answer, Date::now());
    if (!comment)
        throw APIError::http(500, answer);
    co_return std::move(*comment);
}

QCoro::Task<FeedReactionSummary> FeedAPI::reactComment(QString id, QString commentId,
                                                       std::optional<FeedReaction> type, TaskContext ctx)
{
    APIClient& api = *m_api;
    const JSONDiskCache::Scope scope = scopeOf(api);
    const QString path = APIPath::join({u"posts", id, u"comments", commentId, u"react"});
    auto sending = reactionRequest(path, type, ctx);
    const JSONValue answer = co_await std::move(sending);
    requireScope(api, scope);
    if (answeredOK(answer)) {
        const auto fetched = co_await fetchComments(id, std::nullopt, ctx);
        requireScope(api, scope);
        // The confirmation names no counts, so the comment is looked up in the freshly fetched
        // list. One that is absent or marked deleted has no summary to give and ends in a 404 with
        // a message for the user.
        for (const FeedComment& comment : fetched.first) {
            if (comment.id == commentId && !comment.isDeleted)
                co_return summaryOf(comment.reactionsCount, comment.reactionGroups, comment.myReaction);
        }
        throw APIError::http(404, JSONValue::object({{QStringLiteral("message"), QStringLiteral("Комментарий недоступен")}}));
    }
    co_return FeedReactionSummary::fromJSON(answer, type ? std::optional<QString>(rawValue(*type)) : std::nullopt);
}

QCoro::Task<void> FeedAPI::deleteComment(QString id, QString commentId, TaskContext ctx)
{
    auto sending = m_api->del(APIPath::join({u"posts", id, u"comments", commentId}), std::nullopt, ctx);
    co_await std::move(sending);
}

QCoro::Task<std::vector<FeedFamily>> FeedAPI::myFamilies(TaskContext ctx)
{
    auto asking = m_api->get(QStringLiteral("/families/mine"), APIClient::Query(), ctx);
    const JSONValue answer = co_await std::move(asking);
    co_return FeedFamily::list(answer);
}

// MARK: Remembered answers

std::optional<std::vector<Post>> FeedAPI::savedFeed(const std::optional<QString>& familyId)
{
    APIClient& api = *m_api;
    APIClient::Query query;
    if (familyId)
        query.insert(QStringLiteral("familyId"), *familyId);
    const QString key = APIClient::cacheKey(QStringLiteral("/feed"), query);
    const JSONDiskCache::Scope scope = scopeOf(api);
    // Registered on reading as well as on fetching, so a page left by an earlier run is also
    // cleaned by forgetPost.
    m_revisions->registerFeed(key, api, scope);
    const QSet<QString> deleted = locallyDeletedPosts(scope);
    const std::optional<JSONValue> value = api.cache().read(key, scope);
    // Nothing remembered gives nullopt, while a remembered empty feed gives an empty list; a
    // caller can tell the two apart.
    if (!value || !value->array())
        return std::nullopt;
    std::vector<Post> posts = Post::list(*value);
    std::erase_if(posts, [&](const Post& post) { return deleted.contains(post.id); });
    return posts;
}

std::optional<Post> FeedAPI::savedPost(const QString& id)
{
    // A ValidationError raised while the path is built or read counts as nothing remembered, so a
    // malformed id does not throw at the caller. An entry holding another post's id is refused as
    // well.
    try {
        const std::optional<JSONValue> value = m_api->remembered(postPath(id));
        if (!value)
            return std::nullopt;
        std::optional<Post> post = Post::fromJSON(*value, Date::now());
        if (!post || post->id != id)
            return std::nullopt;
        return post;
    } catch (const ValidationError&) {
        return std::nullopt;
    }
}

std::optional<std::vector<FeedComment>> FeedAPI::savedComments(const QString& id)
{
    try {
        const std::optional<JSONValue> value = m_api->remembered(commentsPath(id));
        if (!value || !value->array())
            return std::nullopt;
        return FeedComment::list(*value);
    } catch (const ValidationError&) {
        return std::nullopt;
    }
}

void FeedAPI::invalidateDiscussion(const QString& id)
{
    // No session is passed, so the commit is tied only to the current scope.
    m_revisions->commit(id, scopeOf(*m_api), std::nullopt, *m_api);
}

QSet<QString> FeedAPI::locallyDeletedPosts(const JSONDiskCache::Scope& scope)
{
    APIClient& api = *m_api;
    QSet<QString> ids;
    // For a scope that is no longer current the set is empty, so one account's deletions are not
    // applied to another.
    if (!(scopeOf(api) == scope))
        return ids;
    if (const std::optional<JSONValue> stored = api.cache().read(deletedPostsKey, scope)) {
        if (const JSONArray* array = stored->array()) {
            for (const JSONValue& element : *array) {
                if (std::optional<QString> id = feedIdText(element))
                    ids.insert(*id);
            }
        }
    }
    // The registry's own set is added to the stored one, so deletions it knows count even when the
    // stored list is missing or is not an array.
    ids.unite(m_revisions->deleted(api, scope));
    return ids;
}

// Hides a deleted post in three steps: it joins the stored list of deletions, its revision is
// raised, and it is cut from the cached feed pages.
void FeedAPI::forgetPost(const QString& id, const JSONDiskCache::Scope& scope)
{
    APIClient& api = *m_api;
    if (!(scopeOf(api) == scope))
        return;
    QSet<QString> deleted = locallyDeletedPosts(scope);
    deleted.insert(id);
    QStringList ids(deleted.begin(), deleted.end());
    // A QSet has no fixed order; sorting makes the same set of ids produce the same stored list.
    std::sort(ids.begin(), ids.end());
    JSONArray items;
    items.reserve(ids.size());
    for (const QString& each : std::as_const(ids))
        items.push_back(JSONValue(each));
    api.cache().write(deletedPostsKey, JSONValue(std::move(items)), scope);

    FeedCacheRevision& registry = *m_revisions;
    // The raised revision makes a discussionAnswer still waiting for this post refuse its result.
    registry.bump(id, api, scope, true);
    registry.commit(id, scope, std::nullopt, api);

    QSet<QString> keys = registry.feeds(api, scope);
    // The plain feed is cleaned even if nothing registered it in this registry. Keys without a
    // cached array are skipped and not created.
    keys.insert(QStringLiteral("/feed"));
    for (const QString& key : std::as_const(keys)) {
        const std::optional<JSONValue> page = api.cache().read(key, scopeOf(api));
        if (!page || !page->array())
            continue;
        JSONArray kept;
        kept.reserve(page->array()->size());
        for (const JSONValue& element : *page->array()) {
            // Elements are dropped by id alone and the rest are copied untouched, including those
            // without a readable id: a, b, c without b is written back as a, c.
            if (element.object() && feedIdText(element["id"]) == id)
                continue;
            kept.push_back(element);
        }
        api.cache().write(key, JSONValue(std::move(kept)), scope);
    }
}

// Writes an answer only for the session that belongs to the given scope, and returns false instead
// of throwing when that session has ended.
bool FeedAPI::rememberUnder(const QString& key, const JSONValue& json, const JSONDiskCache::Scope& scope,
                            const std::optional<APIRequestSession>& expectedSession)
{
    APIClient& api = *m_api;
    const APIRequestSession session = expectedSession ? *expectedSession : api.requestSession();
    if (!(session.scope == scope))
        return false;
    try {
        // Not read again, but it must stay in scope until the store below has run, so that the
        // lease is held during the write.
        const std::shared_ptr<AuthCommitLease084> lease = api.commitLease(session, TaskContext());
        api.cache().store(key, json, scope.user, scope.generation, api.commitCapture(session));
        return true;
    } catch (const CancellationError&) {
        return false;
    }
}

bool FeedAPI::rememberPost(const QString& id, const JSONValue& json, const JSONDiskCache::Scope& scope,
                           const std::optional<APIRequestSession>& expectedSession)
{
    // An id that makes no valid path means only that nothing is saved; the fetched answer itself
    // is unaffected.
    try {
        return rememberUnder(postPath(id), json, scope, expectedSession);
    } catch (const ValidationError&) {
        return false;
    }
}

bool FeedAPI::rememberComments(const QString& id, const JSONValue& json, const JSONDiskCache::Scope& scope,
                               const std::optional<APIRequestSession>& expectedSession)
{
    try {
        return rememberUnder(commentsPath(id), json, scope, expectedSession);
    } catch (const ValidationError&) {
        return false;
    }
}

bool FeedAPI::isDiscussionGone(const std::exception_ptr& failure)
{
    if (!failure)
        return false;
    // Rethrowing is how an exception_ptr is opened to see its type; nothing escapes, since the
    // last handler catches the rest.
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        const APIError::Http* http = error.as<APIError::Http>();
        // These statuses mean that this user can't reach the discussion. A 500 or a transport
        // failure may pass, so it gives false and causes no commit.
        return http && (http->status == 401 || http->status == 403 || http->status == 404);
    } catch (...) {
        return false;
    }
}

} // namespace qelt
