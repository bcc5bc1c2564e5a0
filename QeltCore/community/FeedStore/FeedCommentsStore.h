#pragma once
// The comment thread of one post, for the family feed and for channel posts alike:
// shows the remembered discussion at once, loads and merges the post and its
// comments, sends, reacts, deletes and hides, and takes the owner's live events
// (it never listens to the socket itself). Every request is bound to the sign-in
// that made the store; an answer that comes back after the thread was invalidated
// or reset, or after that sign-in ended, changes nothing (and a changed sign-in
// ends the store). Reactions and deletions show only once the server answered.
// Held by its view through a shared pointer; work still waiting when the store
// goes away returns without touching it. The thread is remembered from the one worker all
// discussions share: one encoding at a time, what changed meanwhile written once after it.
// What is still due when the store goes is encoded there after it is gone, and written
// from the GUI thread while the client of the sign-in that owed it is still there.

#include "Account/User.h"
#include "Api/APIRequestSession.h"
#include "Cache/JSONDiskCache.h"
#include "Feed/FeedInteraction.h"
#include "Feed/FeedThread.h"
#include "Feed/Post.h"
#include "FeedApi/FeedAPI.h"
#include "Presentation/CommentSendResult.h"
#include "Presentation/FetchState.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qelt {

class SerialQueue;

using FeedCommentSendResult = CommentSendResult;

class FeedCommentsStore : public QObject {
    Q_OBJECT
public:
    static inline const QString unavailableText = QStringLiteral("Запись недоступна");
    static inline const QString commentUnavailableText = FeedThread::commentUnavailableText;

    using MaySend = std::function<bool()>;
    using OnRemoved = std::function<void(const QString& postId)>;
    using OnPostChanged = std::function<void(const Post& post)>;
    using OnAdded = std::function<void(const QString& postId, const FeedComment& comment)>;

    // Fills itself from what was remembered; starts no request.
    FeedCommentsStore(QString postId, FeedAPI api, std::optional<Post> originalPost,
                      std::optional<QString> expectedChannelID, MaySend maySend, OnRemoved onRemoved,
                      OnPostChanged onPostChanged, OnAdded onAdded, QObject* parent = nullptr);
    ~FeedCommentsStore() override;

    // MARK: Published
    const FetchState<std::vector<FeedComment>>& state() const { return m_state; }
    const std::optional<Post>& originalPost() const { return m_originalPost; }
    const std::optional<QString>& error() const { return m_error; }
    bool isLoading() const { return m_isLoading; }
    bool initialLoadFinished() const { return m_initialLoadFinished; }
    bool isSending() const { return m_isSending; }
    const std::optional<QString>& lastSentCommentID() const { return m_lastSentCommentID; }
    const std::optional<QString>& replyToID() const { return m_replyToID; }
    const QSet<QString>& reactionsInFlight() const { return m_reactionsInFlight; }
    const QSet<QString>& deletionsInFlight() const { return m_deletionsInFlight; }

    // MARK: Derived
    const QString& postId() const { return m_postId; }
    std::vector<FeedComment> comments() const;
    // The same without a copy; empty until loaded.
    const std::vector<FeedComment>& loadedComments() const;
    // The one comment the last stateChanged added, changed or removed; none when it may be all.
    const std::optional<FeedThreadChange>& lastChange() const { return m_lastChange; }
    qint64 commentsCount() const;
    bool hasAccess() const { return isLive() && m_originalPost.has_value(); }
    bool canSend() const;
    std::optional<FeedCommentQuote> replyQuote() const;
    bool isLive() const;
    bool isActive() const { return m_active; }
    bool isAccessDenied() const { return m_accessDenied; }

    // MARK: Operations
    QCoro::Task<void> load();
    QCoro::Task<FeedCommentSendResult> send(QString text, std::optional<QString> parentId = std::nullopt);
    void beginReply(const FeedComment& comment);
    void cancelReply();
    std::optional<FeedCommentQuote> quote(const FeedComment& comment, const QSet<QString>& hiddenIDs) const;
    // Every reply's quote by the reply's id, as quote() gives it, in one pass over the thread.
    QHash<QString, FeedCommentQuote> quotes(const QSet<QString>& hiddenIDs) const;
    void hideComments(const QSet<QString>& ids);
    bool canDelete(const FeedComment& comment, const std::optional<User>& user, bool moderator) const;
    // Each answers the failure's text, or none.
    QCoro::Task<std::optional<QString>> react(FeedComment comment, FeedReaction type);
    QCoro::Task<std::optional<QString>> deleteComment(FeedComment comment);
    QCoro::Task<std::optional<QString>> reactOriginal(FeedReaction type);
    void invalidate();
    void reset();

    // The worker every discussion encodes on.
    static SerialQueue& disk();
    // Blocks until the lists of closed discussions are written (the program's end, with no
    // event loop left to take them). GUI thread only.
    static void writeClosedThreads();

    // MARK: The owner's live events
    void applyAdded(const FeedComment& comment);
    void applyRemoved(const QString& commentId);
    void applyCommentReaction(const QString& commentId, const JSONValue& payload);
    void applyPostChange(const FeedReactionSummary& summary);

Q_SIGNALS:
    void stateChanged();
    void originalPostChanged();
    // error, the busy flags, the reply target, the last sent comment and the in-flight sets.
    void statusChanged();

private:
    bool matchesExpectedChannel(const Post& post) const;
    bool ownerIsCurrent() const;
    bool isCurrent(quint64 generation);
    TaskContext context() const { return TaskContext(m_session, CancelToken()); }
    void setState(FetchState<std::vector<FeedComment>> state);
    // The loaded list changed in place: by one comment, or in ways not told.
    void changedOne(FeedThreadChange change);
    void changedAll();
    void setComments(std::vector<FeedComment> comments) { setState(FetchState<std::vector<FeedComment>>::loaded(std::move(comments))); }
    void setPost(std::optional<Post> post);
    void status() { Q_EMIT statusChanged(); }
    void persistComments();
    QCoro::Task<void> persistDue();
    bool rememberOriginal();
    void applyLoadFailure(const std::exception_ptr& failure);
    void applyCommentSummary(const FeedReactionSummary& summary, const QString& commentId);
    // The end of a reaction or a deletion: its id leaves `inFlight`; a failure becomes the
    // error and is answered, and an answer `apply` shows clears the error.
    std::optional<QString> finishAction(QSet<QString>& inFlight, const QString& id, const std::exception_ptr& failure,
                                        const std::function<bool()>& apply);
    static QString failureText(const std::exception_ptr& failure);

    QString m_postId;
    std::optional<QString> m_expectedChannelID;
    FetchState<std::vector<FeedComment>> m_state = FetchState<std::vector<FeedComment>>::idle();
    std::optional<FeedThreadChange> m_lastChange;
    std::optional<Post> m_originalPost;
    std::optional<QString> m_error;
    bool m_isLoading = false;
    bool m_initialLoadFinished = false;
    bool m_isSending = false;
    std::optional<QString> m_lastSentCommentID;
    std::optional<QString> m_replyToID;
    QSet<QString> m_reactionsInFlight;
    QSet<QString> m_deletionsInFlight;
    QSet<QString> m_removedIDs;
    QSet<QString> m_hiddenIDs;
    QHash<QString, quint64> m_reactionVersions;
    quint64 m_originalInteractionVersion = 0;
    quint64 m_generation = 0;
    bool m_active = true;
    bool m_accessDenied = false;
    JSONDiskCache::Scope m_owner;
    APIRequestSession m_session;
    FeedAPI m_api;
    MaySend m_maySend;
    OnRemoved m_onRemoved;
    OnPostChanged m_onPostChanged;
    OnAdded m_onAdded;
    QSet<QString> m_liveIDs;
    bool m_persistDue = false;
    bool m_persisting = false;
};

} // namespace qelt
