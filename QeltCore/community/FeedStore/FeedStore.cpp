/*
 * Keeps one list of posts in step with page requests, the user's own actions and socket events. A
 * new list goes through setState(), which rebuilds the id index, and a change to one post through
 * changePost(), which leaves the index alone; both then signal. Requests note a marker before the
 * wait and compare it afterwards: m_generation for pages, the account's scope for reactions,
 * deletions and moderator rights, m_syncRun for a reconnection. The latest comment thread is held
 * weakly, gets its post's events and reports counts back through callbacks.
 */
#include "FeedStore/FeedStore.h"

#include "Api/APIError.h"
#include "Feed/FeedForwardItem.h"
#include "Feed/FeedTexts.h"
#include "FeedStore/FeedCommentsStore.h"
#include "FeedStore/PostComposerStore.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Support/SharedTask.h"

namespace qelt {

namespace {

// Rethrows the stored exception to sort it by type: an APIError gives its own text, anything else
// the general network message. The pointer must hold an exception, as rethrowing a null one is
// undefined.
QString messageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.userMessage();
    } catch (...) {
    }
    return QStringLiteral("Ошибка сети. Проверьте подключение.");
}

} // namespace

FeedStore::FeedStore(std::optional<QString> familyId, FeedAPI api, SocketEventRouter& events,
                     const CurrentUserSource& session, QObject* parent)
    : QObject(parent), m_familyId(std::move(familyId)), m_api(api), m_session(session)
{
    m_subscriptions.push_back(events.subscribeFeed(
        this, [this](const SocketEvent& event, const FeedEvent& value) { handleFeedEvent(event, value); }));
    m_subscriptions.push_back(events.subscribeConnection(this, [this](const SocketEvent&, const ConnectionEvent& value) {
        if (value.kind == ConnectionEvent::Kind::connected)
            handleConnected();
    }));
}

FeedStore::~FeedStore()
{
    // Cut here and not left to ~QObject, which runs only after the members the handlers use are
    // destroyed.
    for (const QMetaObject::Connection& connection : m_subscriptions)
        QObject::disconnect(connection);
}

// Refers to the list inside m_state, or to a shared empty one. The next setState() can invalidate
// the reference, so methods that edit the list copy it first.
const std::vector<Post>& FeedStore::posts() const
{
    static const std::vector<Post> none;
    const std::vector<Post>* list = loadedList();
    return list ? *list : none;
}

std::optional<QString> FeedStore::userId() const
{
    if (const std::optional<User> user = m_session.user())
        return user->id;
    return std::nullopt;
}

FeedStore::RequestScope FeedStore::requestScope() const
{
    return RequestScope{m_api.api().cache().scope(), userId()};
}

void FeedStore::setState(FetchState<std::vector<Post>> state)
{
    m_state = std::move(state);
    m_index.clear();
    if (const std::vector<Post>* list = loadedList()) {
        // Walked from the back, so that the first position of a repeated id is written last and
        // stays: ids a, b, a store a at 2, b at 1, then a at 0. The index is ready before the
        // signal, as listeners may look posts up.
        for (qsizetype i = qsizetype(list->size()) - 1; i >= 0; --i)
            m_index.insert((*list)[std::size_t(i)].id, i);
    }
    Q_EMIT stateChanged();
}

std::vector<Post>* FeedStore::loadedList()
{
    auto* loaded = std::get_if<FetchState<std::vector<Post>>::Loaded>(&m_state.state);
    return loaded ? &loaded->value : nullptr;
}

const std::vector<Post>* FeedStore::loadedList() const
{
    const auto* loaded = std::get_if<FetchState<std::vector<Post>>::Loaded>(&m_state.state);
    return loaded ? &loaded->value : nullptr;
}

void FeedStore::changePost(qsizetype at, const std::function<void(Post&)>& change)
{
    // In place: a count or a reaction changes no id, so the index stands.
    change((*loadedList())[std::size_t(at)]);
    Q_EMIT stateChanged();
}

void FeedStore::setPosts(std::vector<Post> posts)
{
    setState(FetchState<std::vector<Post>>::loaded(std::move(posts)));
}

qsizetype FeedStore::indexOf(const QString& id) const
{
    if (!loadedList())
        return -1;
    return m_index.value(id, -1);
}

// MARK: Loading

void FeedStore::start()
{
    if (!std::holds_alternative<FetchState<std::vector<Post>>::Idle>(m_state.state))
        return;
    // A saved page makes the state loaded, so load() keeps it on show instead of the loading
    // state, and a failed request leaves it there.
    if (std::optional<std::vector<Post>> cached = m_api.savedFeed(m_familyId)) {
        m_reachedEnd = cached->size() < std::size_t(FeedAPI::pageSize);
        setPosts(std::move(*cached));
    }
    QPointer<FeedStore> self(this);
    startDetached([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->load();
    });
}

QCoro::Task<void> FeedStore::load()
{
    QPointer<FeedStore> self(this);
    // Raising the number makes any load, refresh, loadMore or merge still waiting drop its answer.
    const quint64 my = ++m_generation;
    m_reachedEnd = false;
    m_isLoadingMore = false;
    Q_EMIT statusChanged();
    if (!loadedList())
        setState(FetchState<std::vector<Post>>::loading());
    const RequestScope scope = requestScope();
    // A QCoro task begins at its call, not at the co_await, so the families are requested
    // alongside the page.
    QCoro::Task<void> families = loadModeratorOf(scope);
    FeedAPI api = m_api;
    std::exception_ptr failure;
    std::vector<Post> page;
    try {
        page = co_await api.feed(m_familyId, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && m_generation == my) {
        if (!failure) {
            // The page brings fresh counts, so the ids already added to the old counts no longer
            // matter.
            m_countedComments.clear();
            // A page below full size means the end: 13 of 20 stops the paging, while a feed of
            // exactly 20 posts leaves it open until loadMore() gets an empty page.
            m_reachedEnd = page.size() < std::size_t(FeedAPI::pageSize);
            setPosts(std::move(page));
            // A failure with a list on show falls through both branches: the old posts stay and
            // nothing is said, where refresh() would return a text.
            Q_EMIT statusChanged();
        } else if (!loadedList()) {
            setState(FetchState<std::vector<Post>>::failed(messageOf(failure)));
        }
    }
    co_await std::move(families);
}

QCoro::Task<void> FeedStore::loadModeratorOf(RequestScope scope)
{
    QPointer<FeedStore> self(this);
    FeedAPI api = m_api;
    try {
        const std::vector<FeedFamily> families = co_await api.myFamilies();
        // Compared by account and not by m_generation, as a reload meanwhile does not make the
        // families wrong. A failed request leaves the earlier set in place.
        if (!self || !(requestScope() == scope))
            co_return;
        QSet<QString> moderated;
        for (const FeedFamily& family : families) {
            if (family.isModerator)
                moderated.insert(family.id);
        }
        m_moderatorOf = std::move(moderated);
    } catch (...) {
    }
}

// Fetches the page as load() does, without the families, and returns the text of a failure. When a
// later run has taken over it returns nothing, so no notice tells of an outdated request.
QCoro::Task<std::optional<QString>> FeedStore::refresh()
{
    QPointer<FeedStore> self(this);
    const quint64 my = ++m_generation;
    m_reachedEnd = false;
    m_isLoadingMore = false;
    Q_EMIT statusChanged();
    if (!loadedList())
        setState(FetchState<std::vector<Post>>::loading());
    FeedAPI api = m_api;
    try {
        std::vector<Post> page = co_await api.feed(m_familyId, std::nullopt);
        if (self && m_generation == my) {
            m_countedComments.clear();
            m_reachedEnd = page.size() < std::size_t(FeedAPI::pageSize);
            setPosts(std::move(page));
            Q_EMIT statusChanged();
        }
        co_return std::nullopt;
    } catch (...) {
        if (!self || m_generation != my)
            co_return std::nullopt;
        const QString message = messageOf(std::current_exception());
        if (!loadedList())
            setState(FetchState<std::vector<Post>>::failed(message));
        co_return FeedTexts::error(message);
    }
}

QCoro::Task<void> FeedStore::loadMore()
{
    if (m_isLoadingMore || m_reachedEnd || !loadedList() || posts().empty())
        co_return;
    QPointer<FeedStore> self(this);
    m_isLoadingMore = true;
    Q_EMIT statusChanged();
    const quint64 my = m_generation;
    // The next page is asked for by the date of the last post shown, so posts added at the top do
    // not shift it.
    const Date before = posts().back().createdAt;
    FeedAPI api = m_api;
    try {
        std::vector<Post> page = co_await api.feed(m_familyId, before);
        if (self && m_generation == my && loadedList()) {
            std::vector<Post> list = posts();
            for (Post& post : page) {
                if (!m_index.contains(post.id))
                    list.push_back(post);
            }
            if (page.size() < std::size_t(FeedAPI::pageSize))
                m_reachedEnd = true;
            setPosts(std::move(list));
        }
    } catch (...) {
    }
    // If the generation moved on, load(), refresh() or reset() has already cleared the flag, and a
    // newer loadMore() may have set it for itself. A failure leaves m_reachedEnd alone, so the
    // page can be asked for again.
    if (self && m_generation == my) {
        m_isLoadingMore = false;
        Q_EMIT statusChanged();
    }
}

// MARK: Reactions and deletion

QCoro::Task<void> FeedStore::toggleLike(Post post)
{
    co_await react(std::move(post), FeedReaction::like);
}

QCoro::Task<std::optional<QString>> FeedStore::react(Post post, FeedReaction type)
{
    // One reaction at a time for a post: a second press would toggle from a myReaction that the
    // first answer is about to change.
    if (!m_session.user() || post.canReact == false || m_likesInFlight.contains(post.id))
        co_return std::nullopt;
    QPointer<FeedStore> self(this);
    const RequestScope scope = requestScope();
    const quint64 operation = ++m_nextOperation;
    const QString id = post.id;
    m_reactionOperations.insert(id, operation);
    m_likesInFlight.insert(id);
    Q_EMIT statusChanged();
    const qsizetype at = indexOf(id);
    // The list's copy is preferred, as the caller's may be older. Choosing the reaction already
    // set withdraws it: like on a liked post sends nullopt, like on one with another reaction or
    // none sends like. The reference is not used after the wait, when the list may have been
    // replaced.
    const Post& current = at >= 0 ? posts()[std::size_t(at)] : post;
    const std::optional<FeedReaction> send =
        current.myReaction == rawValue(type) ? std::nullopt : std::optional<FeedReaction>(type);
    FeedAPI api = m_api;
    std::exception_ptr failure;
    std::optional<FeedReactionSummary> summary;
    try {
        summary = co_await api.reactPost(id, send);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    std::optional<QString> text;
    // An answer for another account changes no post and yields no text, yet finishReaction() below
    // still runs, so the post is not left marked as in flight.
    if (requestScope() == scope) {
        if (summary) {
            applyReactionSummary(*summary, id);
            if (FeedCommentsStore* thread = openThread(id))
                thread->applyPostChange(*summary);
        } else {
            text = FeedInteractionFailure::message(failure);
        }
    }
    finishReaction(id, operation);
    co_return text;
}

void FeedStore::applyReactionSummary(const FeedReactionSummary& summary, const QString& postId)
{
    const qsizetype at = indexOf(postId);
    if (at < 0)
        return;
    changePost(at, [&](Post& changed) { summary.apply(changed); });
}

void FeedStore::finishReaction(const QString& postId, quint64 operation)
{
    // The number matters after a reset(): if reaction 1 was cleared by it and reaction 2 on the
    // same post has started, answer 1 finds 2 stored and leaves the mark for reaction 2 to clear.
    const auto it = m_reactionOperations.constFind(postId);
    if (it == m_reactionOperations.constEnd() || *it != operation)
        return;
    m_reactionOperations.remove(postId);
    m_likesInFlight.remove(postId);
    Q_EMIT statusChanged();
}

bool FeedStore::canDelete(const Post& post) const
{
    const std::optional<User> user = m_session.user();
    if (!user)
        return false;
    // canDeletePost, when present, settles it either way. Failing that, channel posts are refused
    // even to their author, and others are open to the author or a moderator of the post's family.
    // m_moderatorOf is empty until the families have been loaded, so a moderator gets false till
    // then.
    if (post.canDeletePost)
        return *post.canDeletePost;
    if (post.channelId || post.channel)
        return false;
    if (post.author.id == user->id)
        return true;
    if (!post.familyId)
        return false;
    return m_moderatorOf.contains(*post.familyId);
}

QCoro::Task<std::optional<QString>> FeedStore::deletePost(Post post)
{
    QPointer<FeedStore> self(this);
    const RequestScope scope = requestScope();
    FeedAPI api = m_api;
    try {
        co_await api.deletePost(post.id);
    } catch (...) {
        // The text is returned even if the store has gone meanwhile, as making it needs nothing
        // from the store.
        co_return FeedTexts::deleteFailed(messageOf(std::current_exception()));
    }
    if (self && requestScope() == scope)
        removePost(post.id);
    co_return std::nullopt;
}

void FeedStore::removePost(const QString& id)
{
    if (!loadedList())
        return;
    std::vector<Post> list = posts();
    std::erase_if(list, [&](const Post& p) { return p.id == id; });
    setPosts(std::move(list));
}

void FeedStore::removeLocal(const QSet<QString>& ids)
{
    if (!loadedList())
        return;
    std::vector<Post> list = posts();
    const std::size_t before = list.size();
    std::erase_if(list, [&](const Post& p) { return ids.contains(p.id); });
    if (list.size() != before)
        setPosts(std::move(list));
}

// Reached from the composer's callback and from the PostNew event, so one post may come twice. The
// second copy replaces the first where it stands and keeps the myReaction known here. A feed of
// one family turns away other posts, and nothing is kept before a list is loaded.
void FeedStore::didPublish(const Post& post)
{
    if (m_familyId && post.familyId != m_familyId)
        return;
    if (!loadedList())
        return;
    std::vector<Post> list = posts();
    const qsizetype at = indexOf(post.id);
    if (at >= 0) {
        Post replaced = post;
        replaced.myReaction = list[std::size_t(at)].myReaction;
        list[std::size_t(at)] = std::move(replaced);
    } else {
        list.insert(list.begin(), post);
    }
    setPosts(std::move(list));
}

std::unique_ptr<PostComposerStore> FeedStore::makeComposer()
{
    QPointer<FeedStore> self(this);
    auto composer = std::make_unique<PostComposerStore>(m_api, [self](const Post& post) {
        if (self)
            self->didPublish(post);
    });
    composer->setFamilyId(m_familyId);
    return composer;
}

// MARK: Comment threads and counts

std::shared_ptr<FeedCommentsStore> FeedStore::commentsStore(const Post& post)
{
    return openCommentsStore(post.id, post, std::nullopt);
}

std::shared_ptr<FeedCommentsStore> FeedStore::commentsStore(const QString& postId,
                                                            std::optional<QString> expectedChannelID)
{
    const qsizetype at = indexOf(postId);
    std::optional<Post> original;
    if (at >= 0)
        original = posts()[std::size_t(at)];
    return openCommentsStore(postId, std::move(original), std::move(expectedChannelID));
}

std::shared_ptr<FeedCommentsStore> FeedStore::openCommentsStore(const QString& postId, std::optional<Post> originalPost,
                                                                std::optional<QString> expectedChannelID)
{
    QPointer<FeedStore> self(this);
    auto store = std::make_shared<FeedCommentsStore>(
        postId, m_api, std::move(originalPost), std::move(expectedChannelID), [] { return true; },
        [self](const QString& id) {
            if (self)
                self->dropCommentsCount(id);
        },
        [self](const Post& post) {
            if (self)
                self->replacePost(post);
        },
        [self](const QString& id, const FeedComment& comment) {
            if (self)
                self->countComment(id, comment.id);
        });
    // Only the latest thread is followed. An earlier one still in use can report through its
    // callbacks, but gets no more live events from here.
    m_openComments = store;
    return store;
}

// The pointer does not keep the thread alive: use it at once, and hold the shared_ptr across a
// wait, as the notification branch does.
FeedCommentsStore* FeedStore::openThread(const QString& postId) const
{
    const std::shared_ptr<FeedCommentsStore> thread = m_openComments.lock();
    return thread && thread->postId() == postId ? thread.get() : nullptr;
}

void FeedStore::bumpCommentsCount(const QString& postId)
{
    const qsizetype at = indexOf(postId);
    if (at < 0)
        return;
    changePost(at, [](Post& post) { post.commentsCount += 1; });
}

void FeedStore::dropCommentsCount(const QString& postId)
{
    const qsizetype at = indexOf(postId);
    if (at < 0)
        return;
    changePost(at, [](Post& post) { post.commentsCount = std::max<qint64>(0, post.commentsCount - 1); });
}

// Counts a comment once however often it is reported: with 4 comments, a new id makes 5 and the
// same id again leaves 5. Without an id a repeat cannot be told, so each call adds one. A fresh
// first page or reset() clears the ids.
void FeedStore::countComment(const QString& postId, const std::optional<QString>& commentId)
{
    if (commentId) {
        QSet<QString>& counted = m_countedComments[postId];
        if (counted.contains(*commentId))
            return;
        counted.insert(*commentId);
    }
    bumpCommentsCount(postId);
}

void FeedStore::replacePost(const Post& post)
{
    const qsizetype at = indexOf(post.id);
    if (at < 0)
        return;
    // The whole post may be replaced in place because it was found by the same id, so m_index
    // stays right.
    changePost(at, [&](Post& replaced) { replaced = post; });
}

// Returns the store to idle, the one state start() works from. The generation goes up first, so
// pages still on their way are dropped even if the same user stays signed in.
void FeedStore::reset()
{
    ++m_generation;
    m_isLoadingMore = false;
    m_reachedEnd = false;
    m_likesInFlight.clear();
    m_reactionOperations.clear();
    m_moderatorOf.clear();
    m_countedComments.clear();
    if (const std::shared_ptr<FeedCommentsStore> thread = m_openComments.lock())
        thread->reset();
    m_openComments.reset();
    // A synchronisation still waiting finds its run ended.
    ++m_syncRun;
    m_syncing = false;
    setState(FetchState<std::vector<Post>>::idle());
    Q_EMIT statusChanged();
}

// MARK: Live events

void FeedStore::applyReactionEvent(const QString& postId, qint64 count, const JSONValue& payload)
{
    const qsizetype at = indexOf(postId);
    if (at < 0)
        return;
    changePost(at, [&](Post& post) {
        post.reactionsCount = count;
        post.reactionGroups = FeedReactionGroup::parse(payload.find(u"reactionGroups"));
    });
}

void FeedStore::handleFeedEvent(const SocketEvent& event, const FeedEvent& value)
{
    const JSONValue& data = event.data;
    if (const auto* created = std::get_if<FeedEvent::PostNew>(&value.value)) {
        if (created->post)
            didPublish(*created->post);
    } else if (const auto* deleted = std::get_if<FeedEvent::PostDeleted>(&value.value)) {
        if (!deleted->postId)
            return;
        const QString id = *deleted->postId;
        removePost(id);
        m_api.forgetPost(id, m_api.api().cache().scope());
        if (FeedCommentsStore* thread = openThread(id))
            thread->invalidate();
    } else if (const auto* reaction = std::get_if<FeedEvent::PostReaction>(&value.value)) {
        if (!reaction->postId || !reaction->count)
            return;
        const QString id = *reaction->postId;
        applyReactionEvent(id, *reaction->count, data);
        if (FeedCommentsStore* thread = openThread(id)) {
            const qsizetype at = indexOf(id);
            // The event's summary is completed with the user's own reaction from the list. If it
            // cannot be read, the thread stays as it was, though the list has already taken the
            // count.
            const std::optional<QString> mine = at >= 0 ? posts()[std::size_t(at)].myReaction : std::nullopt;
            try {
                thread->applyPostChange(FeedReactionSummary::fromJSON(data, mine));
            } catch (const APIError&) {
            }
        }
    } else if (const auto* comment = std::get_if<FeedEvent::CommentNew>(&value.value)) {
        if (!comment->postId)
            return;
        FeedCommentsStore* thread = openThread(*comment->postId);
        // An open thread takes the comment and the count is left to its callback, which leads to
        // countComment().
        if (thread && comment->comment) {
            thread->applyAdded(*comment->comment);
            return;
        }
        countComment(*comment->postId, comment->comment ? std::optional<QString>(comment->comment->id) : std::nullopt);
    } else if (const auto* removed = std::get_if<FeedEvent::CommentDeleted>(&value.value)) {
        if (!removed->commentId || !removed->postId)
            return;
        if (FeedCommentsStore* thread = openThread(*removed->postId))
            thread->applyRemoved(*removed->commentId);
    } else if (const auto* reacted = std::get_if<FeedEvent::CommentReaction>(&value.value)) {
        if (!reacted->commentId || !reacted->postId)
            return;
        if (FeedCommentsStore* thread = openThread(*reacted->postId))
            thread->applyCommentReaction(*reacted->commentId, data);
    } else if (const auto* notice = std::get_if<FeedEvent::Notification>(&value.value)) {
        if (notice->type != QStringLiteral("comment") || !notice->postId)
            return;
        // Only listed posts without a family are handled here. An open thread is loaded anew;
        // otherwise each notification adds one, with no comment id to compare.
        const qsizetype at = indexOf(*notice->postId);
        if (at < 0 || posts()[std::size_t(at)].familyId)
            return;
        if (const std::shared_ptr<FeedCommentsStore> thread = m_openComments.lock();
            thread && thread->postId() == *notice->postId) {
            startDetached([thread]() -> QCoro::Task<void> { co_await thread->load(); });
        } else {
            bumpCommentsCount(*notice->postId);
        }
    }
}

void FeedStore::handleConnected()
{
    if (!loadedList() || m_syncing)
        return;
    // Set before the job starts, so that another connection during the request does not start a
    // second merge.
    m_syncing = true;
    QPointer<FeedStore> self(this);
    startDetached([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->syncAfterReconnect();
    });
}

QCoro::Task<void> FeedStore::syncAfterReconnect()
{
    QPointer<FeedStore> self(this);
    const quint64 run = m_syncRun;
    const quint64 my = m_generation;
    FeedAPI api = m_api;
    std::optional<std::vector<Post>> page;
    try {
        page = co_await api.feed(m_familyId, std::nullopt);
    } catch (...) {
    }
    // After reset() the run number differs and m_syncing may belong to a newer run, so it is left
    // alone. After a mere reload the flag must still be cleared, or no later reconnection would
    // merge; then only the page is dropped.
    if (!self || m_syncRun != run)
        co_return;
    m_syncing = false;
    if (!page || m_generation != my || !loadedList())
        co_return;
    // A full page speaks for the feed down to its last post's date: listed posts older than that
    // are kept after it, and newer ones it lacks are dropped. With a page from 12:00 to 9:00, a
    // listed post of 8:00 stays and one of 10:00 missing from the page goes. A shorter page is the
    // whole feed and replaces the list.
    if (page->size() > std::size_t(FeedAPI::pageSize - 1)) {
        const Date cutoff = page->back().createdAt;
        QSet<QString> pageIds;
        for (const Post& post : *page)
            pageIds.insert(post.id);
        std::vector<Post> merged = std::move(*page);
        for (const Post& post : posts()) {
            if (post.createdAt < cutoff && !pageIds.contains(post.id))
                merged.push_back(post);
        }
        setPosts(std::move(merged));
    } else {
        m_reachedEnd = true;
        setPosts(std::move(*page));
        Q_EMIT statusChanged();
    }
    m_countedComments.clear();
}

} // namespace qelt
