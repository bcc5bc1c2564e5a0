#pragma once
// What the feed section's views see of one feed (all the user's families, or one), in
// one port: its published posts and load state with their change signals, and the
// operations the views start. An operation starts its work and returns at once; what
// came of it arrives as state or as a signal with the text to show. The feed section
// model implements it over the feed store; the thread and composer ports it hands out are
// the column's and the sheet's, and a publication started on one ends with this feed.

#include "Feed/FeedReaction.h"
#include "Feed/Post.h"
#include "Presentation/FetchState.h"

#include <QtCore/QObject>
#include <QtCore/QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class FeedThread;
class PostComposer;

class FeedSection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // --- published state ---
    virtual const std::optional<QString>& familyId() const = 0;
    virtual const FetchState<std::vector<Post>>& state() const = 0;
    virtual const std::vector<Post>& posts() const = 0;
    virtual bool isLoadingMore() const = 0;
    virtual bool reachedEnd() const = 0;
    virtual const QSet<QString>& likesInFlight() const = 0;
    virtual bool canDelete(const Post& post) const = 0;

    // --- operations ---
    // The remembered first page, then a load; only from idle.
    virtual void start() = 0;
    virtual void load() = 0;
    // A failure is told (notice); `then` runs once the refresh has ended, either way.
    virtual void refresh(std::function<void()> then) = 0;
    virtual void loadMore() = 0;
    // The like of a card: what it says back is not told.
    virtual void like(const Post& post) = 0;
    // Told (notice) when the server says something back.
    virtual void react(const Post& post, FeedReaction reaction) = 0;
    // removed(id) once the server dropped it, else notice.
    virtual void remove(const Post& post) = 0;
    // What the user reported leaves the feed they see.
    virtual void removeLocal(const QSet<QString>& ids) = 0;
    // A new thread, and a new composer; none once the account is gone.
    virtual std::shared_ptr<FeedThread> thread(const Post& post) = 0;
    virtual std::shared_ptr<PostComposer> composer() = 0;

Q_SIGNALS:
    void stateChanged();
    // isLoadingMore, reachedEnd, likesInFlight.
    void statusChanged();
    void notice(const std::optional<QString>& text);
    void removed(const QString& postId);
};

} // namespace qelt
