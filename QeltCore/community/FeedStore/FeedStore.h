#pragma once
// The store behind a feed column: the posts of all the user's families or of one,
// loaded and paged 20 at a time, reactions set and withdrawn (shown only once the
// server answered), deletions, newly published posts at the top, the comment threads
// it hands out (whose counts flow back) and the feed's live events from the router,
// with a merge of the first page after each reconnection. Answers that come after a
// reload, a reset or a change of the signed-in user change nothing.

#include "Account/CurrentUserSource.h"
#include "Feed/Post.h"
#include "FeedApi/FeedAPI.h"
#include "Presentation/FetchState.h"
#include "SocketRouting/RoutedEvent.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class FeedCommentsStore;
class PostComposerStore;
class SocketEventRouter;

class FeedStore : public QObject {
    Q_OBJECT
public:
    // Subscribes to the router's feed and connection families for the store's life;
    // the router, the client and the user source outlive the store.
    FeedStore(std::optional<QString> familyId, FeedAPI api, SocketEventRouter& events, const CurrentUserSource& session,
              QObject* parent = nullptr);
    ~FeedStore() override;

    const std::optional<QString>& familyId() const { return m_familyId; }
    const FetchState<std::vector<Post>>& state() const { return m_state; }
    const std::vector<Post>& posts() const;
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool reachedEnd() const { return m_reachedEnd; }
    const QSet<QString>& likesInFlight() const { return m_likesInFlight; }
    const QSet<QString>& moderatorOf() const { return m_moderatorOf; }

    // Shows the remembered first page, then loads; only from idle.
    void start();
    QCoro::Task<void> load();
    // None, or the text for a transient notice.
    QCoro::Task<std::optional<QString>> refresh();
    QCoro::Task<void> loadMore();
    QCoro::Task<void> toggleLike(Post post);
    QCoro::Task<std::optional<QString>> react(Post post, FeedReaction type);
    bool canDelete(const Post& post) const;
    QCoro::Task<std::optional<QString>> deletePost(Post post);
    void removeLocal(const QSet<QString>& ids);
    void didPublish(const Post& post);
    std::unique_ptr<PostComposerStore> makeComposer();
    // A new thread every time; the caller owns it, the store follows it weakly.
    std::shared_ptr<FeedCommentsStore> commentsStore(const Post& post);
    std::shared_ptr<FeedCommentsStore> commentsStore(const QString& postId, std::optional<QString> expectedChannelID);
    void reset();

    // The router's events; public for the owner that routes them itself.
    void handleFeedEvent(const SocketEvent& event, const FeedEvent& value);
    void handleConnected();
    bool isSyncing() const { return m_syncing; }

Q_SIGNALS:
    void stateChanged();
    // isLoadingMore, reachedEnd, likesInFlight.
    void statusChanged();

private:
    // The account an action's answer belongs to. A reload does not enter it: the page it
    // shows may be older than the answer, which would then be lost.
    struct RequestScope {
        JSONDiskCache::Scope cache;
        std::optional<QString> user;
        friend bool operator==(const RequestScope&, const RequestScope&) = default;
    };
    RequestScope requestScope() const;
    std::optional<QString> userId() const;
    void setPosts(std::vector<Post> posts);
    void setState(FetchState<std::vector<Post>> state);
    std::vector<Post>* loadedList();
    const std::vector<Post>* loadedList() const;
    void changePost(qsizetype at, const std::function<void(Post&)>& change);
    // The index of the first post with the id, or -1.
    qsizetype indexOf(const QString& id) const;
    QCoro::Task<void> loadModeratorOf(RequestScope scope);
    QCoro::Task<void> syncAfterReconnect();
    std::shared_ptr<FeedCommentsStore> openCommentsStore(const QString& postId, std::optional<Post> originalPost,
                                                         std::optional<QString> expectedChannelID);
    FeedCommentsStore* openThread(const QString& postId) const;

    void removePost(const QString& id);
    void bumpCommentsCount(const QString& postId);
    void dropCommentsCount(const QString& postId);
    void countComment(const QString& postId, const std::optional<QString>& commentId);
    void replacePost(const Post& post);
    void applyReactionSummary(const FeedReactionSummary& summary, const QString& postId);
    void finishReaction(const QString& postId, quint64 operation);
    void applyReactionEvent(const QString& postId, qint64 count, const JSONValue& payload);

    std::optional<QString> m_familyId;
    FetchState<std::vector<Post>> m_state = FetchState<std::vector<Post>>::idle();
    // The first index of each id of the loaded list.
    QHash<QString, qsizetype> m_index;
    bool m_isLoadingMore = false;
    bool m_reachedEnd = false;
    QSet<QString> m_likesInFlight;
    FeedAPI m_api;
    const CurrentUserSource& m_session;
    quint64 m_generation = 0;
    QHash<QString, quint64> m_reactionOperations;
    quint64 m_nextOperation = 0;
    QSet<QString> m_moderatorOf;
    QHash<QString, QSet<QString>> m_countedComments;
    std::weak_ptr<FeedCommentsStore> m_openComments;
    bool m_syncing = false;
    quint64 m_syncRun = 0;
    std::vector<QMetaObject::Connection> m_subscriptions;
};

} // namespace qelt
