/*
 * Keeps the state of one channel's screen: its record, posts, weather, bots, open comment threads
 * and error line. Loading goes through refresh and loadMore, most user actions go through
 * performGuarded, and socket events arrive in receive; each changes the state and then calls
 * changed(). Since the store can end or be destroyed while a request waits, the coroutines hold a
 * QPointer to it and compare counters noted before the wait: m_lifetime tells whether the store
 * was ended, m_refreshGeneration whether a loaded page is still wanted, and m_secretGeneration
 * whether a new bot token may be shown. invalidate raises all three, so late answers are dropped.
 */
#include "ChannelsStore/ChannelStore.h"

#include "Channels/ChannelRules.h"
#include "Feed/FeedForwardItem.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Values/Trimming.h"

#include <algorithm>

namespace qelt {

namespace {

// True only for HTTP 403 and 404. Another kind of API error leaves the status empty, and an empty
// optional equals no number, so it gives false. The pointer must hold an exception, since
// rethrowing a null one is undefined.
bool isGone(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        const std::optional<qint64> status = error.as<APIError::Http>() ? error.status() : std::nullopt;
        return status == 403 || status == 404;
    } catch (...) {
        return false;
    }
}

// A refused reaction: the feed's words for a bad request and a missing post, the
// channel's for everything else.
QString reactionFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (const APIError::Http* http = error.as<APIError::Http>(); http && (http->status == 400 || http->status == 404))
            return FeedInteractionFailure::message(failure);
    } catch (...) {
    }
    return ChannelRules::error(failure);
}

} // namespace

// The session scope is noted once here, as the sign-in this store belongs to; refresh ends the
// store when that no longer holds.
ChannelStore::ChannelStore(QString id, ChannelsAPI api, FeedAPI feed, std::optional<VamoChannel> seed,
                           OnListChanged onListChanged, QObject* parent)
    : QObject(parent), m_id(std::move(id)), m_api(api), m_feed(feed), m_onListChanged(std::move(onListChanged)),
      m_sessionScope(api.sessionScope())
{
    // A seed for another channel is ignored, and the store then starts without a record until
    // refresh brings one.
    if (seed && seed->id == m_id)
        m_channel = std::move(seed);
    // The seed's weather goes before the saved one. Either is marked as a fallback until refresh
    // gets the channel's record.
    m_weather = m_channel && m_channel->weather ? m_channel->weather : m_api.savedWeather(m_id);
    m_weatherIsFallback = m_weather.has_value();
}

ChannelStore::~ChannelStore() = default;

// Can be asked before the record has arrived; the id then has to decide without a slug.
bool ChannelStore::weatherWidgetOnly() const
{
    return ChannelWeatherRules::widgetOnly(m_id, m_channel ? std::optional<QString>(m_channel->slug) : std::nullopt);
}

// Does not call changed(), so the caller must do so once all its changes are in place.
void ChannelStore::setPosts(std::vector<Post> posts)
{
    m_state = FetchState<std::vector<Post>>::loaded(std::move(posts));
}

// Loads the record first and then the first page of posts, since the record's slug can show that
// no posts are needed. The record is shown as soon as it arrives, and the open comment threads are
// reloaded last, only after a success.
QCoro::Task<void> ChannelStore::refresh()
{
    if (!m_active)
        co_return;
    if (!scopeHolds()) {
        invalidate();
        co_return;
    }
    // A later refresh or a guarded action raises the counter again, which makes this run's answers
    // outdated.
    const quint64 token = ++m_refreshGeneration;
    const quint64 lifetime = m_lifetime;
    // Posts already loaded stay in view during a reload; the loading state is only for a list
    // without any.
    if (!m_state.value()) {
        m_state = FetchState<std::vector<Post>>::loading();
        changed();
    }
    QPointer<ChannelStore> self(this);
    // self is tested first, because the members may be read only while the store exists. It must
    // be called again after each wait.
    auto current = [&] { return self && self->m_active && self->m_lifetime == lifetime && self->m_refreshGeneration == token; };
    bool recordArrived = false;
    std::exception_ptr failure;
    try {
        // The call is made on a copy held in the coroutine's frame, so it does not depend on m_api
        // if the store is destroyed during the wait.
        ChannelsAPI api = m_api;
        VamoChannel channel = co_await api.detail(m_id);
        if (!current())
            co_return;
        recordArrived = true;
        m_channel = channel;
        m_weather = channel.weather;
        m_weatherIsFallback = false;
        changed();
        std::vector<Post> page;
        if (!weatherWidgetOnly())
            page = co_await api.posts(m_id, std::nullopt);
        if (!current())
            co_return;
        // A page shorter than pageSize is taken as the last one. The size is read before the page
        // is moved away on the next line.
        m_reachedEnd = int(page.size()) < pageSize;
        setPosts(std::move(page));
        m_error.reset();
        // The new posts bring their own comment counts, so the ids counted on top of the old ones
        // no longer matter.
        m_countedComments.clear();
        // Bots and their token are for the owner only, so they go as soon as the record says the
        // user is not one.
        if (!m_channel->owner()) {
            forgetSecret();
            m_botsState = FetchState<std::vector<ChannelBot>>::idle();
        }
        changed();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A failure of an outdated run is dropped as well, so that it cannot put an error over
        // newer state.
        if (!current())
            co_return;
        // A sign-out or another account while the request ran: the other account's
        // channel must not stay on screen.
        if (!scopeHolds()) {
            invalidate();
            co_return;
        }
        if (isCancellation(failure))
            co_return;
        m_error = ChannelRules::error(failure);
        // If the record itself failed, the weather still shown is an older one and is marked so.
        // If only the posts failed, the weather has just arrived and keeps its standing.
        if (!recordArrived)
            m_weatherIsFallback = m_weather.has_value();
        // A channel that is gone loses everything shown, posts included, and its saved weather
        // too, or the next store for this id would start with it. After other failures a loaded
        // list stays and only the error line changes.
        if (isGone(failure)) {
            m_channel.reset();
            m_weather.reset();
            m_weatherIsFallback = false;
            m_api.forgetWeather(m_id);
            m_state = FetchState<std::vector<Post>>::failed(*m_error);
            forgetSecret();
        } else if (!m_state.value()) {
            m_state = FetchState<std::vector<Post>>::failed(*m_error);
        }
        changed();
        co_return;
    }
    // Walks over a copy, because threads can be opened or pruned in m_comments while a load waits.
    // The store may also be destroyed in that time, hence the check after each one.
    for (const QPointer<FeedCommentsStore>& thread : std::vector<QPointer<FeedCommentsStore>>(m_comments)) {
        if (thread)
            co_await thread->load();
        if (!self)
            co_return;
    }
}

QCoro::Task<void> ChannelStore::loadMore()
{
    const std::vector<Post> shown = posts();
    if (!m_active || weatherWidgetOnly() || m_loadingMore || m_reachedEnd || shown.empty())
        co_return;
    // The creation time of the last post shown is the cursor, so the list must stay ordered with
    // the oldest post at the end.
    const Date cursor = shown.back().createdAt;
    m_loadingMore = true;
    changed();
    const quint64 lifetime = m_lifetime;
    const quint64 generation = m_refreshGeneration;
    QPointer<ChannelStore> self(this);
    std::exception_ptr failure;
    std::vector<Post> page;
    try {
        ChannelsAPI api = m_api;
        page = co_await api.posts(m_id, cursor);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the store was ended, invalidate has already cleared the loading flag, so nothing is left
    // to do here.
    if (!self || m_lifetime != lifetime)
        co_return;
    // A page asked for before a refresh or a guarded action belongs to an older list and is
    // dropped, though the loading flag is still cleared below.
    if (m_active && !failure && m_refreshGeneration == generation) {
        std::vector<Post> longer = posts();
        // The list may have changed during the wait, and the page may repeat posts it already has,
        // so only unknown ids are added.
        QSet<QString> ids;
        for (const Post& post : longer)
            ids.insert(post.id);
        for (Post& post : page) {
            if (!ids.contains(post.id)) {
                ids.insert(post.id);
                longer.push_back(std::move(post));
            }
        }
        // Counts the whole page, repeats included: moving single posts out does not change the
        // vector's size. A full page with three known posts adds three fewer but does not mark the
        // end.
        m_reachedEnd = int(page.size()) < pageSize;
        setPosts(std::move(longer));
    } else if (m_active && failure && !isCancellation(failure)) {
        m_error = ChannelRules::error(failure);
    }
    m_loadingMore = false;
    changed();
}

// Ends the store: from here on loading, actions and events are refused because m_active is false.
// Used when the sign-in changed and after the channel was deleted.
void ChannelStore::invalidate()
{
    m_active = false;
    ++m_lifetime;
    ++m_refreshGeneration;
    ++m_secretGeneration;
    m_botSecret.reset();
    m_state = FetchState<std::vector<Post>>::idle();
    m_channel.reset();
    m_weather.reset();
    m_weatherIsFallback = false;
    m_error.reset();
    m_botsState = FetchState<std::vector<ChannelBot>>::idle();
    // The flags are cleared here because a request still running returns early once the lifetime
    // has changed and does not clear them itself.
    m_busy = m_loadingMore = m_reachedEnd = false;
    m_likesInFlight.clear();
    // Threads are held by their users and can live on, so each is reset before the store lets go
    // of it.
    for (const QPointer<FeedCommentsStore>& thread : m_comments) {
        if (thread)
            thread->reset();
    }
    m_comments.clear();
    m_countedComments.clear();
    changed();
}

void ChannelStore::clearError()
{
    m_error.reset();
    changed();
}

void ChannelStore::forgetSecret()
{
    // Raised even when no token is held: a createBot still running noted the old value and will
    // then not show its token.
    ++m_secretGeneration;
    if (m_botSecret) {
        m_botSecret.reset();
        changed();
    }
}

// Runs one user action at a time: the request is awaited, and apply changes the state only if the
// store is still there and active. While another action runs it returns false without an error
// text. The request is taken by value, so the lambda's captures, which its coroutine reads, live
// in this frame until the answer is in.
QCoro::Task<bool> ChannelStore::performGuarded(Request request, Apply apply)
{
    if (!m_active || m_busy)
        co_return false;
    m_busy = true;
    const quint64 lifetime = m_lifetime;
    // A refresh or page already on its way may show the state before this action, so its answer
    // must not overwrite the result.
    ++m_refreshGeneration;
    changed();
    QPointer<ChannelStore> self(this);
    std::exception_ptr failure;
    JSONValue answer;
    try {
        answer = co_await request();
    } catch (...) {
        failure = std::current_exception();
    }
    // The answer is dropped here even if the request succeeded, so false does not prove that the
    // server did nothing.
    if (!self || m_lifetime != lifetime || !m_active)
        co_return false;
    m_busy = false;
    if (failure) {
        // A cancelled action ends quietly and leaves any earlier error in place.
        if (!isCancellation(failure))
            m_error = ChannelRules::error(failure);
        changed();
        co_return false;
    }
    // No wait lies between the check above and this call, which is why the apply lambdas may
    // capture this while the request lambdas capture copies.
    apply(answer);
    m_error.reset();
    changed();
    co_return true;
}

// Switches the subscription to the opposite of the current record. The owner cannot subscribe, so
// nothing is sent for one.
QCoro::Task<bool> ChannelStore::subscribe()
{
    if (!m_channel || m_channel->owner())
        co_return false;
    const bool enable = !m_channel->subscribed;
    // A request can return only a JSONValue, so the typed answer travels from the request to apply
    // in this shared object. The actions below that need an answer do the same.
    auto channel = std::make_shared<VamoChannel>();
    Request request = [api = m_api, id = m_id, enable, channel]() mutable -> QCoro::Task<JSONValue> {
        *channel = co_await api.subscribe(id, enable);
        co_return JSONValue();
    };
    Apply apply = [this, channel](const JSONValue&) {
        m_channel = *channel;
        if (m_onListChanged)
            m_onListChanged();
    };
    QCoro::Task<bool> guarded = performGuarded(std::move(request), std::move(apply));
    co_return co_await std::move(guarded);
}

QCoro::Task<bool> ChannelStore::toggleMute()
{
    if (!m_channel || !m_channel->subscribed)
        co_return false;
    const bool mute = !m_channel->muted;
    auto update = std::make_shared<ChannelMembershipUpdate>();
    Request request = [api = m_api, id = m_id, mute, update]() mutable -> QCoro::Task<JSONValue> {
        *update = co_await api.mute(id, mute);
        co_return JSONValue();
    };
    Apply apply = [this, update](const JSONValue&) {
        // The answer holds only the membership, so it is laid over the record as it is now. The
        // record can be missing: a refresh started during the request may have found the channel
        // gone.
        if (m_channel)
            m_channel = update->applying(*m_channel);
        if (m_onListChanged)
            m_onListChanged();
    };
    QCoro::Task<bool> guarded = performGuarded(std::move(request), std::move(apply));
    co_return co_await std::move(guarded);
}

QCoro::Task<bool> ChannelStore::saveSettings(QString name, QString description, bool likesEnabled,
                                             bool commentsEnabled)
{
    // Trimming only tests for a blank name; the name is counted and sent as typed. A text of
    // exactly the limit passes.
    if (!m_channel || !m_channel->owner() || trimmed(name).isEmpty()
        || ChannelRules::graphemes(name) > ChannelRules::nameLimit
        || ChannelRules::graphemes(description) > ChannelRules::descriptionLimit)
        co_return false;
    auto channel = std::make_shared<VamoChannel>();
    Request request = [api = m_api, id = m_id, name, description, likesEnabled, commentsEnabled,
                       channel]() mutable -> QCoro::Task<JSONValue> {
        *channel = co_await api.update(id, name, description, likesEnabled, commentsEnabled);
        co_return JSONValue();
    };
    Apply apply = [this, channel](const JSONValue&) {
        m_channel = *channel;
        if (m_onListChanged)
            m_onListChanged();
    };
    QCoro::Task<bool> guarded = performGuarded(std::move(request), std::move(apply));
    co_return co_await std::move(guarded);
}

QCoro::Task<bool> ChannelStore::deleteChannel()
{
    if (!m_channel || !m_channel->owner())
        co_return false;
    Request request = [api = m_api, id = m_id]() mutable -> QCoro::Task<JSONValue> {
        co_await api.remove(id);
        co_return JSONValue();
    };
    QPointer<ChannelStore> self(this);
    // apply does nothing here, because the store may be ended only after performGuarded has
    // finished its own changes.
    QCoro::Task<bool> guarded = performGuarded(std::move(request), Apply([](const JSONValue&) {}));
    const bool done = co_await std::move(guarded);
    // The list's owner is told first, then the store ends itself, which also closes the open
    // threads.
    if (done && self) {
        if (m_onListChanged)
            m_onListChanged();
        invalidate();
    }
    co_return done;
}

// MARK: Posts

bool ChannelStore::canDeletePost(const Post& post) const
{
    if (!m_active)
        return false;
    // The post's own flag decides in both directions: a false there refuses even a user who may
    // publish in the channel.
    if (post.canDeletePost)
        return *post.canDeletePost;
    return m_channel && m_channel->canPublish();
}

QCoro::Task<bool> ChannelStore::deletePost(Post post)
{
    // Without the right (an ended store has none) nothing is sent, and the store says so.
    if (!canDeletePost(post)) {
        m_error = deleteRefusedText;
        changed();
        co_return false;
    }
    const QString postId = post.id;
    Request request = [feed = m_feed, postId]() mutable -> QCoro::Task<JSONValue> {
        co_await feed.deletePost(postId);
        co_return JSONValue();
    };
    Apply apply = [this, postId](const JSONValue&) {
        // The list is read after the answer, not before the request, so posts that arrived in
        // between are kept.
        std::vector<Post> rest = posts();
        std::erase_if(rest, [&](const Post& p) { return p.id == postId; });
        setPosts(std::move(rest));
        for (const QPointer<FeedCommentsStore>& thread : threadsOf(postId))
            thread->invalidate();
        if (m_onListChanged)
            m_onListChanged();
    };
    QCoro::Task<bool> guarded = performGuarded(std::move(request), std::move(apply));
    co_return co_await std::move(guarded);
}

// Returns the text of a refusal or failure. Nothing is returned on success, but also when the tap
// was ignored, the request was cancelled or the store ended meanwhile.
QCoro::Task<std::optional<QString>> ChannelStore::react(Post post, FeedReaction type)
{
    const QString postId = post.id;
    // Reactions do not go through performGuarded: one may run per post, and those on different
    // posts do not block each other or the other actions.
    if (!m_active || m_likesInFlight.contains(postId))
        co_return std::nullopt;
    // The post's own word decides; without one, the channel's likes and the subscription.
    if (!(post.canReact ? *post.canReact : m_channel && m_channel->canLike(post))) {
        m_error = reactRefusedText;
        changed();
        co_return reactRefusedText;
    }
    const std::vector<Post> shown = posts();
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const Post& p) { return p.id == postId; });
    // The caller's copy may be older than the list, so the listed post tells the current reaction
    // and the given one serves only if it is not listed.
    const Post& current = found != shown.end() ? *found : post;
    // Choosing the reaction already set takes it back: the request then carries none. Any other
    // choice replaces it.
    const std::optional<FeedReaction> wanted =
        current.myReaction == rawValue(type) ? std::nullopt : std::optional<FeedReaction>(type);
    m_likesInFlight.insert(postId);
    changed();
    const quint64 lifetime = m_lifetime;
    QPointer<ChannelStore> self(this);
    std::exception_ptr failure;
    FeedReactionSummary summary;
    try {
        FeedAPI feed = m_feed;
        summary = co_await feed.reactPost(postId, wanted);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_lifetime != lifetime || !m_active)
        co_return std::nullopt;
    m_likesInFlight.remove(postId);
    if (failure) {
        if (isCancellation(failure)) {
            changed();
            co_return std::nullopt;
        }
        const QString text = reactionFailureText(failure);
        m_error = text;
        changed();
        co_return text;
    }
    // Read again after the wait. If the post has left the list meanwhile, nothing in the list
    // changes, but its open threads still get the summary.
    std::vector<Post> list = posts();
    for (Post& listed : list) {
        if (listed.id == postId)
            summary.apply(listed);
    }
    setPosts(std::move(list));
    for (const QPointer<FeedCommentsStore>& thread : threadsOf(postId))
        thread->applyPostChange(summary);
    m_error.reset();
    changed();
    co_return std::nullopt;
}

// The caller owns the thread; the store keeps only a weak pointer, so a thread closes when its
// last user lets go. Entries of closed threads are pruned at each opening.
std::shared_ptr<FeedCommentsStore> ChannelStore::openComments(const QString& threadPostId)
{
    std::erase_if(m_comments, [](const QPointer<FeedCommentsStore>& t) { return t.isNull(); });
    // The thread starts from the list's own copy of the post: none when the list lacks it.
    std::optional<Post> original;
    for (const Post& p : posts()) {
        if (p.id == threadPostId) {
            original = p;
            break;
        }
    }
    // A thread can outlive the store, so its callbacks hold a weak pointer and do nothing once the
    // store is destroyed or ended.
    QPointer<ChannelStore> self(this);
    auto thread = std::make_shared<FeedCommentsStore>(
        threadPostId, m_feed, std::move(original), m_id,
        // Asked when the post does not say: subscribers of a channel open to comments.
        [self] { return self && self->m_active && self->m_channel && self->m_channel->canComment(); },
        // A comment left the thread: the post keeps its place, its count follows the
        // remembered copy (or drops by one).
        [self](const QString& postId) {
            if (!self || !self->m_active)
                return;
            const std::optional<Post> saved = self->m_feed.savedPost(postId);
            std::vector<Post> list = self->posts();
            for (Post& p : list) {
                // Without a saved copy the count drops from 5 to 4, and from 0 it stays at 0.
                if (p.id == postId)
                    p.commentsCount = saved ? saved->commentsCount : std::max<qint64>(0, p.commentsCount - 1);
            }
            self->setPosts(std::move(list));
            self->changed();
        },
        [self](const Post& changedPost) {
            if (!self || !self->m_active)
                return;
            std::vector<Post> list = self->posts();
            for (Post& p : list) {
                if (p.id == changedPost.id)
                    p = changedPost;
            }
            self->setPosts(std::move(list));
            self->changed();
        },
        [self](const QString& postId, const FeedComment& comment) {
            // A comment raises the count once, by its id. The same set is used in receive, so a
            // comment counted there is not counted again here.
            if (!self || !self->m_active || self->m_countedComments.contains(comment.id))
                return;
            self->m_countedComments.insert(comment.id);
            std::vector<Post> list = self->posts();
            for (Post& p : list) {
                if (p.id == postId)
                    ++p.commentsCount;
            }
            self->setPosts(std::move(list));
            self->changed();
        });
    // Registered so that refresh, invalidate and the socket events can reach the thread.
    m_comments.emplace_back(thread.get());
    return thread;
}

// MARK: Publishing and bots

QCoro::Task<bool> ChannelStore::publish(QString text, std::vector<ChannelMedia> media)
{
    if (!m_channel || !m_channel->canPublish() || !ChannelRules::validPost(text, int(media.size())))
        co_return false;
    auto post = std::make_shared<Post>();
    Request request = [api = m_api, id = m_id, text, media, post]() mutable -> QCoro::Task<JSONValue> {
        *post = co_await api.publish(id, text, media);
        co_return JSONValue();
    };
    Apply apply = [this, post](const JSONValue&) {
        std::vector<Post> list = posts();
        // A refresh started during the request may already have listed the new post, so it is
        // removed before being put on top; otherwise it would appear twice.
        std::erase_if(list, [&](const Post& p) { return p.id == post->id; });
        list.insert(list.begin(), *post);
        setPosts(std::move(list));
        if (m_onListChanged)
            m_onListChanged();
    };
    QCoro::Task<bool> guarded = performGuarded(std::move(request), std::move(apply));
    co_return co_await std::move(guarded);
}

// Not guarded by m_busy, so several files can upload at once. Failures other than cancellation are
// thrown to the caller and do not reach the error line.
QCoro::Task<std::optional<ChannelMedia>> ChannelStore::upload(QString file, QString name, QString mime, QString kind)
{
    if (!m_active || !m_channel || !m_channel->canPublish())
        co_return std::nullopt;
    const quint64 lifetime = m_lifetime;
    QPointer<ChannelStore> self(this);
    ChannelsAPI api = m_api;
    try {
        ChannelMedia media = co_await api.upload(file, name, mime, kind);
        // Media that arrives after the store was ended is not handed out.
        if (!self || m_lifetime != lifetime || !m_active)
            co_return std::nullopt;
        co_return media;
    } catch (const CancellationError&) {
        co_return std::nullopt;
    }
}

// For the owner only. It does not use m_busy, so it can run beside a guarded action.
QCoro::Task<void> ChannelStore::loadBots()
{
    if (!m_active || !m_channel || !m_channel->owner())
        co_return;
    const quint64 lifetime = m_lifetime;
    // Only a list with bots stays on screen while it reloads.
    if (bots().empty()) {
        m_botsState = FetchState<std::vector<ChannelBot>>::loading();
        changed();
    }
    QPointer<ChannelStore> self(this);
    try {
        ChannelsAPI api = m_api;
        std::vector<ChannelBot> bots = co_await api.bots(m_id);
        if (!self || m_lifetime != lifetime || !m_active)
            co_return;
        m_botsState = FetchState<std::vector<ChannelBot>>::loaded(std::move(bots));
        changed();
    } catch (const CancellationError&) {
    } catch (...) {
        if (self && m_lifetime == lifetime && m_active) {
            // Also in the error line: the settings sheet shows the list only, and a
            // failed one would read as a channel without bots.
            m_error = ChannelRules::error(std::current_exception());
            m_botsState = FetchState<std::vector<ChannelBot>>::failed(*m_error);
            changed();
        }
    }
}

bool ChannelStore::validBotName(const QString& name)
{
    return ChannelRules::validBotName(name);
}

QCoro::Task<bool> ChannelStore::createBot(QString name)
{
    if (!m_channel || !m_channel->owner() || !validBotName(name))
        co_return false;
    // Noted before the request, so that apply can tell whether forgetSecret ran in between.
    const quint64 secretGeneration = m_secretGeneration;
    auto created = std::make_shared<std::pair<ChannelBot, QString>>();
    Request request = [api = m_api, id = m_id, name, created]() mutable -> QCoro::Task<JSONValue> {
        *created = co_await api.createBot(id, name);
        co_return JSONValue();
    };
    Apply apply = [this, created, secretGeneration](const JSONValue&) {
        std::vector<ChannelBot> list = bots();
        list.insert(list.begin(), created->first);
        m_botsState = FetchState<std::vector<ChannelBot>>::loaded(std::move(list));
        // A token forgotten while the request ran (the pane went away) is not shown.
        if (m_secretGeneration == secretGeneration)
            m_botSecret = created->second;
    };
    QCoro::Task<bool> guarded = performGuarded(std::move(request), std::move(apply));
    co_return co_await std::move(guarded);
}

QCoro::Task<bool> ChannelStore::revokeBot(QString botId)
{
    if (!m_channel || !m_channel->owner())
        co_return false;
    Request request = [api = m_api, id = m_id, botId]() mutable -> QCoro::Task<JSONValue> {
        co_await api.revokeBot(id, botId);
        co_return JSONValue();
    };
    Apply apply = [this, botId](const JSONValue&) {
        std::vector<ChannelBot> list = bots();
        std::erase_if(list, [&](const ChannelBot& b) { return b.id == botId; });
        m_botsState = FetchState<std::vector<ChannelBot>>::loaded(std::move(list));
        // Any token still shown is dropped, whichever bot it belongs to, since it may be the
        // revoked one's.
        forgetSecret();
    };
    QCoro::Task<bool> guarded = performGuarded(std::move(request), std::move(apply));
    co_return co_await std::move(guarded);
}

// MARK: Live events

std::vector<QPointer<FeedCommentsStore>> ChannelStore::threadsOf(const QString& postId) const
{
    // Returns a separate list of the threads still alive, so callers can loop over it even if a
    // call changes m_comments.
    std::vector<QPointer<FeedCommentsStore>> threads;
    for (const QPointer<FeedCommentsStore>& thread : m_comments) {
        if (thread && thread->postId() == postId)
            threads.push_back(thread);
    }
    return threads;
}

// Applies one socket event to the list and the open threads. The kind comes from the parsed value,
// while the post id and most details are read from the raw data; an event without a text postId is
// ignored.
void ChannelStore::receive(const SocketEvent& event, const FeedEvent& value)
{
    if (!m_active || !event.data.object() || event.data.object()->size() == 0)
        return;
    const JSONValue& postIdValue = event.data["postId"];
    if (postIdValue.kind() != JSONValue::Kind::String)
        return;
    const QString postId = *postIdValue.stringValue();
    const std::optional<std::vector<Post>> loaded = m_state.value();
    const bool listed = loaded && std::any_of(loaded->begin(), loaded->end(), [&](const Post& p) { return p.id == postId; });
    const std::vector<QPointer<FeedCommentsStore>> threads = threadsOf(postId);
    // An event for a post that is neither listed nor open in a thread has nothing to change here.
    if (!listed && threads.empty())
        return;

    if (std::holds_alternative<FeedEvent::PostDeleted>(value.value)) {
        // A list not loaded keeps its state; only the threads close.
        if (loaded) {
            std::vector<Post> rest = *loaded;
            std::erase_if(rest, [&](const Post& p) { return p.id == postId; });
            setPosts(std::move(rest));
        }
        // The remembered copy goes too, so that a deleted post cannot come back from it.
        m_feed.forgetPost(postId, m_api.sessionScope());
        for (const QPointer<FeedCommentsStore>& thread : threads)
            thread->invalidate();
        changed();
    } else if (std::holds_alternative<FeedEvent::PostReaction>(value.value)) {
        if (!listed)
            return;
        std::vector<Post> list = *loaded;
        // Cannot miss: listed was worked out from the same loaded posts.
        auto post = std::find_if(list.begin(), list.end(), [&](const Post& p) { return p.id == postId; });
        FeedReactionSummary summary;
        try {
            // The post's present reaction is passed in as the starting point for reading the data.
            // Data that cannot be read throws, and the event is dropped before anything has
            // changed.
            summary = FeedReactionSummary::fromJSON(event.data, post->myReaction);
        } catch (...) {
            return;
        }
        post->reactionsCount = summary.count;
        // A summary without groups clears the old ones, so they cannot disagree with the new
        // count.
        post->reactionGroups = summary.groups.value_or(std::vector<FeedReactionGroup>());
        post->myReaction = summary.myReaction;
        setPosts(std::move(list));
        for (const QPointer<FeedCommentsStore>& thread : threads)
            thread->applyPostChange(summary);
        changed();
    } else if (const auto* added = std::get_if<FeedEvent::CommentNew>(&value.value)) {
        if (!added->comment)
            return;
        // With a thread open, the comment goes to the thread, and the list's count is left to the
        // callback given in openComments.
        if (!threads.empty()) {
            for (const QPointer<FeedCommentsStore>& thread : threads)
                thread->applyAdded(*added->comment);
            return;
        }
        // With no thread open the count is raised here, once per comment id: the same event
        // received twice takes 4 to 5, not to 6.
        if (m_countedComments.contains(added->comment->id) || !loaded)
            return;
        m_countedComments.insert(added->comment->id);
        std::vector<Post> list = *loaded;
        for (Post& p : list) {
            if (p.id == postId)
                ++p.commentsCount;
        }
        setPosts(std::move(list));
        changed();
    } else if (std::holds_alternative<FeedEvent::CommentDeleted>(value.value)) {
        const JSONValue& commentId = event.data["commentId"];
        if (commentId.kind() != JSONValue::Kind::String)
            return;
        // Only open threads react to a removed comment; the count in the list then follows through
        // their callback.
        for (const QPointer<FeedCommentsStore>& thread : threads)
            thread->applyRemoved(*commentId.stringValue());
    } else if (std::holds_alternative<FeedEvent::CommentReaction>(value.value)) {
        const JSONValue& commentId = event.data["commentId"];
        if (commentId.kind() != JSONValue::Kind::String)
            return;
        // The raw data is handed on, because reading the reaction is left to the thread that holds
        // the comment.
        for (const QPointer<FeedCommentsStore>& thread : threads)
            thread->applyCommentReaction(*commentId.stringValue(), event.data);
    }
}

} // namespace qelt
