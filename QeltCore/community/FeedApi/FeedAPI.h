#pragma once
// The REST client of the family feed over the one APIClient: pages of the feed,
// posts, comments, reactions and the user's families, decoded into the feed's
// values, with the remembered first pages, posts and comment lists kept in step:
// posts deleted on this device never come back from an answer or a cache, and an
// answer of an earlier sign-in, or one that crossed an invalidation of its post,
// is refused with CancellationError. Every id reaches a path, and a cache key, as
// one escaped segment.

#include "Api/APIClient.h"
#include "Feed/Post.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class FeedCacheRevision;

class FeedAPI {
public:
    static constexpr int pageSize = 20;
    static inline const QString deletedPostsKey = QStringLiteral("feed.local.deleted-posts");

    // Over the account's registry of remembered answers, which every client of the account's
    // feed shares; without one, a registry of its own that only its copies share.
    explicit FeedAPI(APIClient& api, std::shared_ptr<FeedCacheRevision> revisions = nullptr);
    APIClient& api() const { return *m_api; }
    FeedCacheRevision& revisions() const { return *m_revisions; }

    // MARK: Requests

    // Posts older than `before`, or the first page, which is remembered (without the
    // posts deleted here) and whose key is registered before the request.
    QCoro::Task<std::vector<Post>> feed(std::optional<QString> familyId, std::optional<Date> before,
                                        TaskContext ctx = {});
    // Remembers the post while the sign-in holds; a discussion the server reports
    // gone (401, 403, 404) is invalidated before the failure is passed on.
    QCoro::Task<Post> post(QString id, TaskContext ctx = {});
    QCoro::Task<std::pair<Post, JSONValue>> fetchPost(QString id, std::optional<APIRequestSession> expectedSession,
                                                      TaskContext ctx = {});
    QCoro::Task<Post> createPost(QString text, std::optional<QString> familyId, TaskContext ctx = {});
    QCoro::Task<void> deletePost(QString id, TaskContext ctx = {});
    // None withdraws the viewer's reaction.
    QCoro::Task<FeedReactionSummary> reactPost(QString id, std::optional<FeedReaction> type, TaskContext ctx = {});
    QCoro::Task<qint64> react(QString id, QString type, TaskContext ctx = {});
    QCoro::Task<qint64> unreact(QString id, TaskContext ctx = {});
    QCoro::Task<std::vector<FeedComment>> comments(QString id, TaskContext ctx = {});
    QCoro::Task<std::pair<std::vector<FeedComment>, JSONValue>>
    fetchComments(QString id, std::optional<APIRequestSession> expectedSession, TaskContext ctx = {});
    QCoro::Task<FeedComment> addComment(QString id, QString text, std::optional<QString> parentId,
                                        TaskContext ctx = {});
    QCoro::Task<FeedReactionSummary> reactComment(QString id, QString commentId, std::optional<FeedReaction> type,
                                                  TaskContext ctx = {});
    QCoro::Task<void> deleteComment(QString id, QString commentId, TaskContext ctx = {});
    QCoro::Task<std::vector<FeedFamily>> myFamilies(TaskContext ctx = {});

    // MARK: Remembered answers (synchronous, for the cache's current scope unless given)

    std::optional<std::vector<Post>> savedFeed(const std::optional<QString>& familyId);
    std::optional<Post> savedPost(const QString& id);
    std::optional<std::vector<FeedComment>> savedComments(const QString& id);
    void invalidateDiscussion(const QString& id);
    // The post joins the deleted-posts list for good and leaves its discussion and every
    // remembered page of this scope; each of those pages is written back.
    void forgetPost(const QString& id, const JSONDiskCache::Scope& scope);
    QSet<QString> locallyDeletedPosts(const JSONDiskCache::Scope& scope);
    bool rememberPost(const QString& id, const JSONValue& json, const JSONDiskCache::Scope& scope,
                      const std::optional<APIRequestSession>& expectedSession);
    bool rememberComments(const QString& id, const JSONValue& json, const JSONDiskCache::Scope& scope,
                          const std::optional<APIRequestSession>& expectedSession);
    // An HTTP failure with status 401, 403 or 404.
    static bool isDiscussionGone(const std::exception_ptr& failure);

    // The cache keys of a post and of its comment list; ValidationError for an id
    // that cannot be one path segment.
    static QString postPath(const QString& id);
    static QString commentsPath(const QString& id);

private:
    APIRequestSession chosenSession(const std::optional<APIRequestSession>& expected, const TaskContext& ctx) const;
    // A post's or its comments' answer, dropped when the sign-in, the cache's account or the
    // post's revision changed meanwhile, or the post was deleted here.
    QCoro::Task<JSONValue> discussionAnswer(QString id, QString path, APIRequestSession session, TaskContext ctx);
    bool rememberUnder(const QString& key, const JSONValue& json, const JSONDiskCache::Scope& scope,
                       const std::optional<APIRequestSession>& expectedSession);
    QCoro::Task<JSONValue> reactionRequest(QString path, std::optional<FeedReaction> type, TaskContext ctx);
    QCoro::Task<JSONValue> sendJSON(HTTPMethod method, QString path, std::optional<JSONValue> body, TaskContext ctx);

    APIClient* m_api;
    std::shared_ptr<FeedCacheRevision> m_revisions;
};

// The lenient text of an id in the remembered lists: numbers and Booleans as text.
std::optional<QString> feedIdText(const JSONValue& value);

} // namespace qelt
