/*
 * Runs the comment thread of one post for one sign-in: it starts from the cache, loads the post
 * and then its comments, merges in live events and the viewer's own actions, and writes the result
 * back. m_generation grows whenever the thread is reset, invalidated or found in the wrong
 * channel, and a request that resumes compares it with the value captured at its start. The
 * requests also check a QPointer after waiting, because the store may be gone. Lists are encoded
 * on a serial worker but written from the GUI thread, even after the store that owed them is
 * destroyed.
 */
#include "FeedStore/FeedCommentsStore.h"

#include "Api/APIError.h"
#include "Feed/FeedForwardItem.h"
#include "FeedApi/FeedCacheRevision.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"
#include "Support/SharedTask.h"
#include "Values/Trimming.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

#include <atomic>
#include <deque>

namespace qelt {

namespace {

bool holds(const std::vector<FeedComment>& comments, const QString& id, bool livingOnly = false)
{
    return std::any_of(comments.begin(), comments.end(), [&](const FeedComment& c) {
        return c.id == id && (!livingOnly || !c.isDeleted);
    });
}

JSONValue encoded(const std::vector<FeedComment>& comments)
{
    JSONArray items;
    items.reserve(comments.size());
    for (const FeedComment& comment : comments)
        items.push_back(comment.jsonValue());
    return JSONValue(std::move(items));
}

// Gives nullopt for an APIError that is not an HTTP one and for every other exception, so a caller
// that compares it with 401 or 403 needs no separate test for the kind of failure.
std::optional<qint64> httpStatusOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (const APIError::Http* http = error.as<APIError::Http>())
            return http->status;
    } catch (...) {
    }
    return std::nullopt;
}

// The last list of a discussion that closed before it was written. The worker holds only
// this: the list, then its encoding.
struct ClosedList {
    std::vector<FeedComment> comments;
    std::optional<JSONValue> json; // absent when the encoding failed
    // Stored with release once json is final and read with acquire, which makes json visible to
    // the GUI thread. It also turns true when the encoding failed, so that a failed list does not
    // hold up those behind it.
    std::atomic<bool> encoded = false;
};

// Where a closed list goes. The client is touched only while its lifetime holds, and
// the write is refused once the sign-in that owed it has ended.
struct ClosedWrite {
    std::shared_ptr<ClosedList> list;
    QString postId;
    JSONDiskCache::Scope owner;
    APIRequestSession session;
    APIClient* client = nullptr;
    std::weak_ptr<const bool> clientLifetime;
};

// GUI thread only.
std::deque<ClosedWrite>& closedWrites()
{
    static std::deque<ClosedWrite> writes;
    return writes;
}

// In the order the discussions closed, which is the order the worker encodes them in.
void writeEncodedLists()
{
    std::deque<ClosedWrite>& writes = closedWrites();
    // Stops at the first list that is still being encoded. Each worker job queues its own call of
    // this function, so what stays behind is taken by a later one.
    while (!writes.empty() && writes.front().list->encoded.load(std::memory_order_acquire)) {
        const ClosedWrite write = std::move(writes.front());
        writes.pop_front();
        if (write.list->json && !write.clientLifetime.expired())
            FeedAPI(*write.client).rememberComments(write.postId, *write.list->json, write.owner, write.session);
    }
}

} // namespace

FeedCommentsStore::FeedCommentsStore(QString postId, FeedAPI api, std::optional<Post> originalPost,
                                     std::optional<QString> expectedChannelID, MaySend maySend, OnRemoved onRemoved,
                                     OnPostChanged onPostChanged, OnAdded onAdded, QObject* parent)
    : QObject(parent),
      m_postId(std::move(postId)),
      m_expectedChannelID(std::move(expectedChannelID)),
      m_session(api.api().requestSession()),
      m_api(api),
      m_maySend(std::move(maySend)),
      m_onRemoved(std::move(onRemoved)),
      m_onPostChanged(std::move(onPostChanged)),
      m_onAdded(std::move(onAdded))
{
    // The session and scope captured here hold for the store's whole life. It does not follow a
    // new sign-in: the next isCurrent call after a switch resets it.
    m_owner = m_session.scope;
    try {
        const std::optional<JSONValue> remembered = m_api.api().remembered(FeedAPI::postPath(m_postId));
        // A null under the post's key is what an invalidation leaves behind, so the thread opens
        // as denied. An id that cannot form a path ends in the same state.
        if (remembered && remembered->isNull()) {
            m_accessDenied = true;
            return;
        }
    } catch (const ValidationError&) {
        m_accessDenied = true;
        return;
    }
    // The remembered post wins over the one handed in, which is used only when its id matches.
    std::optional<Post> first = m_api.savedPost(m_postId);
    if (!first && originalPost && originalPost->id == m_postId)
        first = std::move(originalPost);
    if (first && matchesExpectedChannel(*first))
        m_originalPost = std::move(first);
    // Without a post that proves the expected channel, the saved comments stay unshown; load has
    // to check the channel first.
    if (m_expectedChannelID && !m_originalPost)
        return;
    if (std::optional<std::vector<FeedComment>> saved = m_api.savedComments(m_postId))
        m_state = FetchState<std::vector<FeedComment>>::loaded(std::move(*saved));
}

FeedCommentsStore::~FeedCommentsStore()
{
    // What is still due is encoded on the worker after the store is gone and written from
    // the GUI thread: the store waits for neither. A trip on its way brings its answer to nobody.
    if (!(m_persistDue || m_persisting) || !m_active || !ownerIsCurrent())
        return;
    auto list = std::make_shared<ClosedList>();
    if (auto* loaded = std::get_if<FetchState<std::vector<FeedComment>>::Loaded>(&m_state.state))
        list->comments = std::move(loaded->value);
    APIClient& client = m_api.api();
    // Pushed and submitted in the same order on one thread, which is why writeEncodedLists needs
    // to look only at the front.
    closedWrites().push_back({list, m_postId, m_owner, m_session, &client, client.lifetime()});
    disk().submit([list] {
        try {
            list->json = encoded(list->comments);
        } catch (...) {
        }
        // The swap releases the comments on the worker; otherwise a long list might be freed on
        // the GUI thread, which can hold the last reference.
        std::vector<FeedComment>().swap(list->comments);
        list->encoded.store(true, std::memory_order_release);
        // Without an application object there is no event loop to post to, and the list then waits
        // for writeClosedThreads.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { writeEncodedLists(); }, Qt::QueuedConnection);
    });
}

// One queue serves all stores, so encodings run one at a time in the order they were submitted.
SerialQueue& FeedCommentsStore::disk()
{
    static SerialQueue queue(QStringLiteral("ru.soluvan.qelt.feed-thread"), SerialQueue::Priority::utility);
    return queue;
}

// Draining first means that each list queued so far has its flag set, so the write loop cannot
// stop early. The calls the worker has already posted then find nothing left to do. GUI thread
// only, like the queue of writes.
void FeedCommentsStore::writeClosedThreads()
{
    disk().drain();
    writeEncodedLists();
}

// MARK: Derived

std::vector<FeedComment> FeedCommentsStore::comments() const
{
    return m_state.value().value_or(std::vector<FeedComment>{});
}

// Refers into m_state or to a shared empty list, so the reference must not be kept across a change
// of the thread. comments() gives a copy for that.
const std::vector<FeedComment>& FeedCommentsStore::loadedComments() const
{
    static const std::vector<FeedComment> none;
    const auto* loaded = std::get_if<FetchState<std::vector<FeedComment>>::Loaded>(&m_state.state);
    return loaded ? loaded->value : none;
}

// The larger of the post's own count and the list's length: a count of 12 with 3 comments loaded
// gives 12, a count of 2 with 5 loaded gives 5.
qint64 FeedCommentsStore::commentsCount() const
{
    const qint64 shown = qint64(comments().size());
    return std::max(m_originalPost ? m_originalPost->commentsCount : 0, shown);
}

bool FeedCommentsStore::canSend() const
{
    if (!isLive())
        return false;
    // The post's canComment, when present, replaces the m_maySend answer in both directions. A
    // channel with comments switched off still blocks sending after either of them has allowed it.
    const bool allowed = m_originalPost && m_originalPost->canComment ? *m_originalPost->canComment : m_maySend();
    if (!allowed)
        return false;
    if (m_originalPost && m_originalPost->channel)
        return m_originalPost->channel->commentsEnabled;
    return true;
}

std::optional<FeedCommentQuote> FeedCommentsStore::replyQuote() const
{
    if (!m_replyToID)
        return std::nullopt;
    return FeedCommentQuote::resolve(m_replyToID, loadedComments(), m_hiddenIDs);
}

// With no expectation every post passes. With one, a post that has no channel is refused just like
// a post of another channel.
bool FeedCommentsStore::matchesExpectedChannel(const Post& post) const
{
    if (!m_expectedChannelID)
        return true;
    const std::optional<QString> channel = post.channelOf();
    return channel && *channel == *m_expectedChannelID;
}

bool FeedCommentsStore::ownerIsCurrent() const
{
    return m_api.api().cache().scope() == m_owner && m_api.api().isCurrent(m_session);
}

bool FeedCommentsStore::isLive() const
{
    if (!m_active || m_accessDenied || !ownerIsCurrent())
        return false;
    if (m_expectedChannelID)
        return m_originalPost && matchesExpectedChannel(*m_originalPost);
    return true;
}

// More than a query: when the sign-in has ended it resets the store, which emits signals. After
// that it is false for every generation, because reset clears m_active.
bool FeedCommentsStore::isCurrent(quint64 generation)
{
    if (!ownerIsCurrent()) {
        reset();
        return false;
    }
    return m_active && m_generation == generation;
}

// MARK: Publishing

void FeedCommentsStore::setState(FetchState<std::vector<FeedComment>> state)
{
    m_state = std::move(state);
    m_lastChange.reset();
    Q_EMIT stateChanged();
}

void FeedCommentsStore::changedAll()
{
    m_lastChange.reset();
    Q_EMIT stateChanged();
}

// The change is recorded before the signal, so a directly connected slot can update one row.
// setState and changedAll clear it, which marks a change of the whole list.
void FeedCommentsStore::changedOne(FeedThreadChange change)
{
    m_lastChange = std::move(change);
    Q_EMIT stateChanged();
}

void FeedCommentsStore::setPost(std::optional<Post> post)
{
    m_originalPost = std::move(post);
    Q_EMIT originalPostChanged();
}

void FeedCommentsStore::persistComments()
{
    // Encoding thousands of comments is not the main thread's work, nor is it done per
    // live comment: one trip at a time, and the changes made meanwhile go in the next.
    m_persistDue = true;
    // During a trip a call only raises m_persistDue. Ten comments that arrive while one list is
    // being encoded therefore cost one further trip, not ten.
    if (m_persisting)
        return;
    m_persisting = true;
    QPointer<FeedCommentsStore> self(this);
    startDetached([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->persistDue();
    });
}

QCoro::Task<void> FeedCommentsStore::persistDue()
{
    QPointer<FeedCommentsStore> self(this);
    while (m_persistDue) {
        // Lowered before the list is copied: a change made during the wait raises it again and the
        // loop goes round once more. Lowering it after the wait would lose that change.
        m_persistDue = false;
        const quint64 generation = m_generation;
        // The capture copies the list on the GUI thread, so the worker never reads m_state.
        auto encoding = awaitOnWorker(disk(), [comments = loadedComments()] { return encoded(comments); });
        JSONValue json = co_await std::move(encoding);
        if (!self)
            co_return;
        // Ended or invalidated meanwhile: what the trip read is no longer the thread.
        if (m_generation == generation && m_active)
            m_api.rememberComments(m_postId, std::move(json), m_owner, m_session);
    }
    m_persisting = false;
}

// False when there is no post or when the cache did not take it. load treats that as the end of
// the thread and resets; the other callers ignore the result.
bool FeedCommentsStore::rememberOriginal()
{
    if (!m_originalPost)
        return false;
    return m_api.rememberPost(m_postId, m_originalPost->jsonValue(), m_owner, m_session);
}

QString FeedCommentsStore::failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return QStringLiteral("Ошибка: ") + error.userMessage();
    } catch (...) {
    }
    return QStringLiteral("Ошибка: Ошибка сети. Проверьте подключение.");
}

// MARK: Loading

QCoro::Task<void> FeedCommentsStore::load()
{
    // A second load during a running one returns at once. Passing the store's own generation
    // leaves only the sign-in and m_active to be tested.
    if (!isCurrent(m_generation) || m_isLoading)
        co_return;
    QPointer<FeedCommentsStore> self(this);
    m_isLoading = true;
    m_error.reset();
    // A list already on show stays there during a reload.
    if (!m_state.value())
        setState(FetchState<std::vector<FeedComment>>::loading());
    status();
    const quint64 generation = m_generation;
    // Snapshots from before the requests. A counter that differs once the answer is in means that
    // the value changed here meanwhile, and the local value is then kept over the answer's.
    const QHash<QString, quint64> versions = m_reactionVersions;
    const quint64 interaction = m_originalInteractionVersion;
    // Copies in the coroutine's frame, because the request must not depend on members of a store
    // that may be destroyed while it runs.
    FeedAPI api = m_api;
    const APIRequestSession session = m_session;
    const QString postId = m_postId;

    std::exception_ptr failure;
    try {
        std::pair<Post, JSONValue> fetched = co_await api.fetchPost(postId, session, context());
        if (!self)
            co_return;
        if (!isCurrent(generation))
            goto finish;
        Post post = std::move(fetched.first);
        if (!matchesExpectedChannel(post)) {
            // Growing the generation makes other waiting requests drop their results. It also
            // makes the block at finish skip this load, so the flags are set by hand here.
            ++m_generation;
            m_accessDenied = true;
            setPost(std::nullopt);
            setState(FetchState<std::vector<FeedComment>>::failed(unavailableText));
            m_error = unavailableText;
            m_isLoading = false;
            m_initialLoadFinished = true;
            m_replyToID.reset();
            status();
            co_return;
        }
        // Keeps counts and reactions that moved while the post was on its way. If the counter was
        // 4 at the start and a live comment made it 5, these four fields stay local and the rest,
        // such as the text, comes from the server.
        if (m_originalInteractionVersion != interaction && m_originalPost) {
            post.commentsCount = m_originalPost->commentsCount;
            post.reactionsCount = m_originalPost->reactionsCount;
            post.reactionGroups = m_originalPost->reactionGroups;
            post.myReaction = m_originalPost->myReaction;
        }
        setPost(std::move(post));
        // A good answer lifts an earlier denial, whether it came from a null in the cache or from
        // an invalidation.
        m_accessDenied = false;
        if (!isCurrent(generation) || !rememberOriginal()) {
            reset();
            goto finish;
        }
        std::pair<std::vector<FeedComment>, JSONValue> thread =
            co_await api.fetchComments(postId, session, context());
        if (!self)
            co_return;
        if (!isCurrent(generation))
            goto finish;
        // Read after the wait, so it includes the live comments that arrived during the request.
        const std::vector<FeedComment> local = comments();
        QSet<QString> fetchedIDs;
        for (const FeedComment& c : thread.first)
            fetchedIDs.insert(c.id);
        std::vector<FeedComment> merged;
        merged.reserve(thread.first.size() + m_liveIDs.size());
        QHash<QString, qsizetype> localIndex;
        for (qsizetype i = 0; i < qsizetype(local.size()); ++i)
            localIndex.insert(local[std::size_t(i)].id, i);
        for (FeedComment& c : thread.first) {
            // The answer may have been put together before a removal or a hiding here, so those
            // ids are filtered out again.
            if (m_removedIDs.contains(c.id) || m_hiddenIDs.contains(c.id) || c.isDeleted)
                continue;
            const auto before = versions.constFind(c.id);
            const auto now = m_reactionVersions.constFind(c.id);
            // True when the comment's reaction counter appeared or changed since the snapshot:
            // absent then 1 is moved, 2 then 3 is moved, 2 then 2 is not. The presence test comes
            // first, so neither end iterator is dereferenced.
            const bool moved = (before == versions.constEnd()) != (now == m_reactionVersions.constEnd())
                || (before != versions.constEnd() && *before != *now);
            if (moved && localIndex.contains(c.id))
                merged.push_back(local[std::size_t(localIndex.value(c.id))]);
            else
                merged.push_back(std::move(c));
        }
        // A comment the answer lacks survives only if it arrived live. With A, X and B held
        // locally, B live, and A and C fetched, the result is A, C, B; X came from an older list
        // and is dropped.
        for (const FeedComment& c : local) {
            if (!fetchedIDs.contains(c.id) && m_liveIDs.contains(c.id) && !m_removedIDs.contains(c.id)
                && !m_hiddenIDs.contains(c.id))
                merged.push_back(c);
        }
        setComments(std::move(merged));
        if (isCurrent(generation))
            persistComments();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && isCurrent(generation))
        applyLoadFailure(failure);
finish:
    // After an invalidation or a reset the generation has moved on and m_isLoading is already
    // cleared, so this block leaves the newer state alone.
    if (isCurrent(generation)) {
        m_isLoading = false;
        m_initialLoadFinished = true;
        status();
    }
}

void FeedCommentsStore::applyLoadFailure(const std::exception_ptr& failure)
{
    const QString text = failureText(failure);
    // A discussion that is gone closes even when comments are on show, while other failures keep a
    // loaded list and only set m_error. The state is set after invalidate, which would otherwise
    // leave its own general text in place.
    if (FeedAPI::isDiscussionGone(failure)) {
        invalidate();
        setState(FetchState<std::vector<FeedComment>>::failed(text));
    } else if (!m_state.value()) {
        setState(FetchState<std::vector<FeedComment>>::failed(text));
    }
    m_error = text;
    status();
}

void FeedCommentsStore::invalidate()
{
    if (!m_active || !ownerIsCurrent())
        return;
    // A refused commit means that the sign-in no longer holds, so there is nothing to mark as gone
    // and the store is emptied instead.
    if (!m_api.revisions().commit(m_postId, m_owner, m_session, m_api.api())) {
        reset();
        return;
    }
    // Unlike reset, this leaves m_active set, so a later load may open the thread again. The
    // removed and hidden ids and the reaction counters are kept for that load.
    ++m_generation;
    m_accessDenied = true;
    setPost(std::nullopt);
    setState(FetchState<std::vector<FeedComment>>::failed(unavailableText));
    m_error = unavailableText;
    m_isSending = false;
    m_isLoading = false;
    m_lastSentCommentID.reset();
    m_liveIDs.clear();
    m_replyToID.reset();
    m_reactionsInFlight.clear();
    m_deletionsInFlight.clear();
    status();
}

// Ends the store's work: with m_active false, isLive and isCurrent fail from here on. The signals
// come after all fields are cleared, so a slot does not see a half-emptied thread.
void FeedCommentsStore::reset()
{
    ++m_generation;
    m_active = false;
    m_originalPost.reset();
    m_state = FetchState<std::vector<FeedComment>>::idle();
    m_isLoading = false;
    m_initialLoadFinished = false;
    m_isSending = false;
    m_lastSentCommentID.reset();
    m_error.reset();
    m_liveIDs.clear();
    m_replyToID.reset();
    m_reactionsInFlight.clear();
    m_deletionsInFlight.clear();
    m_removedIDs.clear();
    m_hiddenIDs.clear();
    m_reactionVersions.clear();
    Q_EMIT originalPostChanged();
    Q_EMIT stateChanged();
    status();
}

// MARK: Live events

void FeedCommentsStore::applyAdded(const FeedComment& comment)
{
    if (!isLive() || m_removedIDs.contains(comment.id) || m_hiddenIDs.contains(comment.id) || comment.isDeleted)
        return;
    // Marked even when the comment is already listed, so that a load whose answer lacks it still
    // keeps it.
    m_liveIDs.insert(comment.id);
    auto* loaded = std::get_if<FetchState<std::vector<FeedComment>>::Loaded>(&m_state.state);
    // send and the live event can both bring the same comment, and only the first is counted: a
    // count of 7 becomes 8 and stays 8 on the second call.
    if (!loaded || !holds(loaded->value, comment.id)) {
        // Added in place: a thread of thousands is not copied per live comment.
        if (loaded) {
            loaded->value.push_back(comment);
            changedOne({FeedThreadChange::Kind::added, comment.id});
        } else {
            // With no list yet, the thread starts from this comment alone, and a later load merges
            // it with the rest through m_liveIDs.
            setComments({comment});
        }
        if (m_originalPost) {
            m_originalPost->commentsCount += 1;
            Q_EMIT originalPostChanged();
        }
        ++m_originalInteractionVersion;
    }
    persistComments();
    rememberOriginal();
    // isLive is asked again because a slot run by the signals above may have ended the thread. The
    // callback also runs for a comment that was already listed, so its receiver must accept the
    // same id twice.
    if (isLive() && m_onAdded)
        m_onAdded(m_postId, comment);
}

void FeedCommentsStore::applyRemoved(const QString& commentId)
{
    if (!isLive() || m_removedIDs.contains(commentId))
        return;
    // Recorded even for an id that is not listed: a late live event or an answer already on its
    // way then cannot bring the comment back. It also makes a second removal return early.
    m_removedIDs.insert(commentId);
    bool held = false;
    if (auto* loaded = std::get_if<FetchState<std::vector<FeedComment>>::Loaded>(&m_state.state)) {
        held = std::erase_if(loaded->value, [&](const FeedComment& c) { return c.id == commentId; }) > 0;
        if (held)
            changedOne({FeedThreadChange::Kind::removed, commentId});
        else
            changedAll();
    } else {
        setComments({});
    }
    m_liveIDs.remove(commentId);
    if (m_replyToID == commentId) {
        m_replyToID.reset();
        status();
    }
    persistComments();
    // Only a comment that was on show lowers the count and is reported, as the post's count cannot
    // be tied to an unknown id.
    if (!held)
        return;
    if (m_originalPost) {
        m_originalPost->commentsCount = std::max<qint64>(0, m_originalPost->commentsCount - 1);
        Q_EMIT originalPostChanged();
    }
    ++m_originalInteractionVersion;
    rememberOriginal();
    if (isLive() && m_onRemoved)
        m_onRemoved(m_postId);
}

void FeedCommentsStore::applyCommentReaction(const QString& commentId, const JSONValue& payload)
{
    if (!isLive())
        return;
    const std::vector<FeedComment>& list = loadedComments();
    const auto it = std::find_if(list.begin(), list.end(), [&](const FeedComment& c) { return c.id == commentId; });
    if (it == list.end())
        return;
    try {
        // The summary is decoded in full before the thread is touched, so a payload refused with
        // an APIError changes nothing.
        applyCommentSummary(FeedReactionSummary::fromJSON(payload, it->myReaction), commentId);
    } catch (const APIError&) {
    }
}

void FeedCommentsStore::applyCommentSummary(const FeedReactionSummary& summary, const QString& commentId)
{
    auto* loaded = std::get_if<FetchState<std::vector<FeedComment>>::Loaded>(&m_state.state);
    if (!loaded)
        return;
    const auto it = std::find_if(loaded->value.begin(), loaded->value.end(),
                                 [&](const FeedComment& c) { return c.id == commentId; });
    if (it == loaded->value.end())
        return;
    summary.apply(*it);
    changedOne({FeedThreadChange::Kind::changed, commentId});
    // Tells a load in progress that its answer for this comment is older than what is held here.
    m_reactionVersions[commentId] += 1;
    persistComments();
}

void FeedCommentsStore::applyPostChange(const FeedReactionSummary& summary)
{
    if (!isLive() || !m_originalPost)
        return;
    summary.apply(*m_originalPost);
    Q_EMIT originalPostChanged();
    ++m_originalInteractionVersion;
    rememberOriginal();
    // The post is tested again because a slot of originalPostChanged may have reset the store
    // since the first check.
    if (isLive() && m_onPostChanged && m_originalPost)
        m_onPostChanged(*m_originalPost);
}

// MARK: Actions

QCoro::Task<FeedCommentSendResult> FeedCommentsStore::send(QString text, std::optional<QString> parentId)
{
    using R = FeedCommentSendResult;
    const QString body = trimmed(text);
    if (!canSend() || body.isEmpty() || m_isSending)
        co_return R::ignored();
    // An explicit parent wins over the pending reply. A parent that no longer resolves to a quote
    // fails here, before any request is made.
    const std::optional<QString> parent = parentId ? parentId : m_replyToID;
    if (parent && !FeedCommentQuote::resolve(parent, comments(), m_hiddenIDs))
        co_return R::failed(commentUnavailableText);
    QPointer<FeedCommentsStore> self(this);
    m_isSending = true;
    status();
    const quint64 generation = m_generation;
    FeedAPI api = m_api;
    std::exception_ptr failure;
    std::optional<FeedComment> created;
    try {
        created = co_await api.addComment(m_postId, body, parent, context());
    } catch (...) {
        failure = std::current_exception();
    }
    // No member may be touched before this check, since the store may have been destroyed during
    // the request.
    if (!self)
        co_return R::ignored();
    if (failure) {
        if (!isCurrent(generation))
            co_return R::ignored();
        const QString message = failureText(failure);
        const std::optional<qint64> status = httpStatusOf(failure);
        // 401 and 403 close the whole thread. A 404 stays with this one send, although the same
        // status closes the thread when it comes from load.
        if (status == 401 || status == 403)
            applyLoadFailure(failure);
        else
            m_error = message;
        m_isSending = false;
        this->status();
        co_return R::failed(message);
    }
    // The server has accepted the comment by now, but this thread has ended or is denied, so the
    // result is ignored rather than reported as a failure.
    if (!isCurrent(generation) || m_accessDenied) {
        if (isCurrent(generation)) {
            m_isSending = false;
            status();
        }
        co_return R::ignored();
    }
    if (m_state.value()) {
        applyAdded(*created);
    } else {
        // Added before the load, so that the merge finds it in m_liveIDs and keeps it even if the
        // answer lacks it. The list is checked once more afterwards, because load may fail or
        // return at once.
        applyAdded(*created);
        co_await load();
        if (!self)
            co_return R::ignored();
        if (!isCurrent(generation) || m_accessDenied) {
            if (isCurrent(generation)) {
                m_isSending = false;
                status();
            }
            co_return R::ignored();
        }
        std::vector<FeedComment> list = comments();
        if (!holds(list, created->id)) {
            list.push_back(*created);
            setComments(std::move(list));
        }
    }
    m_lastSentCommentID = created->id;
    // The viewer may have picked another comment to answer during the request, and that newer
    // choice is kept.
    if (parent && m_replyToID == parent)
        m_replyToID.reset();
    if (isCurrent(generation))
        m_isSending = false;
    status();
    co_return R::sent();
}

void FeedCommentsStore::beginReply(const FeedComment& comment)
{
    // A comment flagged deleted cannot be answered, even if it is still in the list.
    if (!isLive() || m_hiddenIDs.contains(comment.id) || !holds(comments(), comment.id, true))
        return;
    m_replyToID = comment.id;
    status();
}

void FeedCommentsStore::cancelReply()
{
    m_replyToID.reset();
    status();
}

std::optional<FeedCommentQuote> FeedCommentsStore::quote(const FeedComment& comment,
                                                         const QSet<QString>& hiddenIDs) const
{
    // Each live comment asks: no union of the two sets for it.
    if (!comment.parentId || m_hiddenIDs.contains(*comment.parentId))
        return std::nullopt;
    return FeedCommentQuote::resolve(comment.parentId, loadedComments(), hiddenIDs);
}

// Gathers the answered ids, finds their comments in one pass and then builds the quotes, so the
// cost grows with the length of the thread and not with its square. With comments 1, 2 answering
// 1, and 3 answering 9, the map holds 1 and 9; 9 stays null and only 2 gets a quote.
QHash<QString, FeedCommentQuote> FeedCommentsStore::quotes(const QSet<QString>& hiddenIDs) const
{
    QHash<QString, FeedCommentQuote> out;
    const auto* loaded = std::get_if<FetchState<std::vector<FeedComment>>::Loaded>(&m_state.state);
    if (!loaded)
        return out;
    // The first comment of each answered id that is not flagged deleted, as the one quote rule takes it.
    QHash<QString, const FeedComment*> parents;
    for (const FeedComment& comment : loaded->value)
        if (comment.parentId)
            parents.insert(*comment.parentId, nullptr);
    if (parents.isEmpty())
        return out;
    for (const FeedComment& comment : loaded->value) {
        if (comment.isDeleted)
            continue;
        if (auto it = parents.find(comment.id); it != parents.end() && !*it)
            *it = &comment;
    }
    for (const FeedComment& comment : loaded->value) {
        if (!comment.parentId || m_hiddenIDs.contains(*comment.parentId) || hiddenIDs.contains(*comment.parentId))
            continue;
        if (const FeedComment* parent = parents.value(*comment.parentId))
            out.insert(comment.id, FeedCommentQuote{*comment.parentId, parent->author.name(), parent->text});
    }
    return out;
}

void FeedCommentsStore::hideComments(const QSet<QString>& ids)
{
    if (!isLive())
        return;
    // Ids that are not listed are kept too, so later loads and live events leave them out. The
    // post's comment count is not lowered, since the comments still exist.
    m_hiddenIDs.unite(ids);
    std::vector<FeedComment> list = comments();
    std::erase_if(list, [&](const FeedComment& c) { return ids.contains(c.id); });
    setComments(std::move(list));
    if (m_replyToID && ids.contains(*m_replyToID)) {
        m_replyToID.reset();
        status();
    }
    persistComments();
}

bool FeedCommentsStore::canDelete(const FeedComment& comment, const std::optional<User>& user, bool moderator) const
{
    if (!isLive() || comment.isDeleted || !user)
        return false;
    // Authors may delete their own comments whatever the other rights say. After that the post's
    // canModerateComments, when present, decides over the moderator argument: true allows a viewer
    // who is no moderator, false refuses one who is.
    if (user->id == comment.author.id)
        return true;
    if (m_originalPost && m_originalPost->canModerateComments)
        return *m_originalPost->canModerateComments;
    return moderator;
}

// The shared end of the reactions and the deletion. inFlight refers to a member, so callers check
// that the store still exists before they come here. When apply returns false an earlier m_error
// stays, and the id leaves the set in either case.
std::optional<QString> FeedCommentsStore::finishAction(QSet<QString>& inFlight, const QString& id,
                                                       const std::exception_ptr& failure,
                                                       const std::function<bool()>& apply)
{
    std::optional<QString> text;
    if (failure) {
        text = FeedInteractionFailure::message(failure);
        m_error = text;
    } else if (apply()) {
        m_error.reset();
    }
    inFlight.remove(id);
    status();
    return text;
}

QCoro::Task<std::optional<QString>> FeedCommentsStore::react(FeedComment comment, FeedReaction type)
{
    // canReact refuses only when it is present and false; an absent value lets the reaction
    // through. The set allows one request at a time for each comment.
    if (!isLive() || (m_originalPost && m_originalPost->canReact == false) || m_reactionsInFlight.contains(comment.id))
        co_return std::nullopt;
    // A copy, so that listed stays valid whatever status() sets off before myReaction is read.
    const std::vector<FeedComment> list = comments();
    const auto listed = std::find_if(list.begin(), list.end(),
                                     [&](const FeedComment& c) { return c.id == comment.id && !c.isDeleted; });
    if (listed == list.end())
        co_return std::nullopt;
    QPointer<FeedCommentsStore> self(this);
    const quint64 generation = m_generation;
    const QString id = comment.id;
    m_reactionsInFlight.insert(id);
    status();
    // Choosing the reaction that is already set withdraws it. The listed comment is asked rather
    // than the argument, which the caller may have taken earlier.
    const std::optional<FeedReaction> chosen =
        listed->myReaction == rawValue(type) ? std::nullopt : std::optional<FeedReaction>(type);
    FeedAPI api = m_api;
    std::exception_ptr failure;
    std::optional<FeedReactionSummary> summary;
    try {
        summary = co_await api.reactComment(m_postId, id, chosen, context());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isCurrent(generation))
        co_return std::nullopt;
    co_return finishAction(m_reactionsInFlight, id, failure, [&] {
        // The comment may have been removed or hidden during the request, and its summary then has
        // nothing to apply to.
        if (!isLive() || m_removedIDs.contains(id) || m_hiddenIDs.contains(id))
            return false;
        applyCommentSummary(*summary, id);
        return true;
    });
}

QCoro::Task<std::optional<QString>> FeedCommentsStore::reactOriginal(FeedReaction type)
{
    // The post's own id shares the set with the comment ids, so reset and invalidate clear both
    // kinds together.
    if (!isLive() || !m_originalPost || m_originalPost->canReact == false || m_reactionsInFlight.contains(m_postId))
        co_return std::nullopt;
    QPointer<FeedCommentsStore> self(this);
    const quint64 generation = m_generation;
    m_reactionsInFlight.insert(m_postId);
    status();
    const std::optional<FeedReaction> chosen =
        m_originalPost->myReaction == rawValue(type) ? std::nullopt : std::optional<FeedReaction>(type);
    FeedAPI api = m_api;
    std::exception_ptr failure;
    std::optional<FeedReactionSummary> summary;
    try {
        summary = co_await api.reactPost(m_postId, chosen, context());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isCurrent(generation))
        co_return std::nullopt;
    co_return finishAction(m_reactionsInFlight, m_postId, failure, [&] {
        if (!isLive())
            return false;
        applyPostChange(*summary);
        return true;
    });
}

QCoro::Task<std::optional<QString>> FeedCommentsStore::deleteComment(FeedComment comment)
{
    const QString id = comment.id;
    if (!isLive() || m_deletionsInFlight.contains(id) || !holds(comments(), id))
        co_return std::nullopt;
    QPointer<FeedCommentsStore> self(this);
    const quint64 generation = m_generation;
    m_deletionsInFlight.insert(id);
    status();
    FeedAPI api = m_api;
    std::exception_ptr failure;
    try {
        co_await api.deleteComment(m_postId, id, context());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !isCurrent(generation))
        co_return std::nullopt;
    co_return finishAction(m_deletionsInFlight, id, failure, [&] {
        if (!isLive())
            return false;
        // Does nothing if the live event of this deletion came first, so the count falls only
        // once.
        applyRemoved(id);
        return true;
    });
}

} // namespace qelt
