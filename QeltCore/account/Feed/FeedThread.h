#pragma once
// What the comments column sees of one post's discussion (a family post's or a channel
// post's), in one port: the post, the comments and their load state with their change
// signals, and the operations the column starts. An operation starts its work and returns
// at once; what came of it arrives as state, as `sent` or as a toast's text. The thread
// model implements it over the comments store; work it started goes on after the column
// closed, only nobody is told.

#include "Account/User.h"
#include "Feed/FeedInteraction.h"
#include "Feed/FeedReaction.h"
#include "Feed/Post.h"
#include "Presentation/FetchState.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>

#include <optional>
#include <vector>

namespace qelt {

// The one comment a publication of the thread changed.
struct FeedThreadChange {
    enum class Kind { added, changed, removed };
    Kind kind = Kind::added;
    QString commentId;
    friend bool operator==(const FeedThreadChange&, const FeedThreadChange&) = default;
};

class FeedThread : public QObject {
    Q_OBJECT
public:
    static inline const QString sendFailedText = QStringLiteral("Комментарий не отправился, попробуйте ещё раз");
    static inline const QString commentUnavailableText = QStringLiteral("Комментарий недоступен");

    using QObject::QObject;

    // --- published state ---
    virtual const QString& postId() const = 0;
    virtual const FetchState<std::vector<FeedComment>>& state() const = 0;
    // The loaded comments in thread order; none before they are.
    virtual const std::vector<FeedComment>& comments() const = 0;
    virtual const std::optional<Post>& originalPost() const = 0;
    virtual bool hasAccess() const = 0;
    virtual bool canSend() const = 0;
    virtual bool isSending() const = 0;
    virtual bool initialLoadFinished() const = 0;
    virtual const std::optional<QString>& lastSentCommentID() const = 0;
    virtual std::optional<FeedCommentQuote> replyQuote() const = 0;
    // The quote a reply shows, less what `hidden` holds; all of them in one pass.
    virtual std::optional<FeedCommentQuote> quote(const FeedComment& comment, const QSet<QString>& hidden) const = 0;
    virtual QHash<QString, FeedCommentQuote> quotes(const QSet<QString>& hidden) const = 0;
    virtual bool canDelete(const FeedComment& comment, const std::optional<User>& user) const = 0;
    // What the last stateChanged changed when it was one comment; none when it may be all.
    virtual std::optional<FeedThreadChange> lastChange() const = 0;

    // --- operations ---
    virtual void load() = 0;
    // sent(text) once it landed; a failure is a toast.
    virtual void send(QString text) = 0;
    virtual void beginReply(const FeedComment& comment) = 0;
    virtual void cancelReply() = 0;
    // Each tells the server's answer as a toast (none: nothing to say).
    virtual void react(const FeedComment& comment, FeedReaction reaction) = 0;
    virtual void likePost() = 0;
    virtual void remove(const FeedComment& comment) = 0;
    // What the user reported leaves the thread they see.
    virtual void hide(const QSet<QString>& ids) = 0;

Q_SIGNALS:
    void stateChanged();
    void originalPostChanged();
    // The busy flags, the reply target and the last sent comment.
    void statusChanged();
    void toast(const std::optional<QString>& text);
    void sent(const QString& text);
};

} // namespace qelt
