/*
 * Loads the feed page by page and keeps the held copies of each status in step. load, refresh and
 * selectPublicFeed114 fetch a first page, loadMore appends the next one, and notifications lead to
 * refreshLive, which only updates counters and the like mark. m_generation ties these together:
 * work notes it before waiting and drops its result if it has moved on since. The stories feed
 * follows server cursors under one session per chain of pages, while the classic feed asks for
 * what comes after the last id it holds.
 */
#include "StatusesStore/StatusesStore.h"

#include "Account/CurrentUserSource.h"
#include "Statuses/StatusRules.h"
#include "Statuses/StatusTexts.h"
#include "Stories/StoriesAPI114.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace qelt {

namespace {

const QString networkFailure = QStringLiteral("Ошибка сети. Проверьте подключение.");

bool isIdentifier(const std::optional<QString>& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,191}$"));
    return id && pattern.match(*id).hasMatch();
}

std::optional<QString> userIdOf(const CurrentUserSource& session)
{
    const std::optional<User> user = session.user();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

} // namespace

// The failure must not be null, as rethrowing a null exception pointer is undefined. Only an
// APIError brings its own text; anything else reads as a network failure.
QString StatusesStore::failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.userMessage();
    } catch (...) {
        return networkFailure;
    }
}

APIRequestSession StatusesStore::requestSession114() const
{
    return m_api.api().requestSession();
}

bool StatusesStore::isCurrent114(const APIRequestSession& session) const
{
    return m_api.api().isCurrent(session);
}

void StatusesStore::setTabVisible(bool visible)
{
    m_isTabVisible = visible;
    Q_EMIT changed();
    // Only the first showing starts a load. Later ones just report the change.
    if (!visible || m_openedOnce)
        return;
    m_openedOnce = true;
    showSavedFeed();
    m_loadCancel = CancelToken();
    // The lambda captures nothing and takes its data as parameters, because a coroutine copies
    // parameters into its frame, while captures would die with the temporary lambda at its first
    // suspension. The task runs on after its handle is dropped.
    [](QPointer<StatusesStore> self, CancelToken cancel) -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto loading = self->load(std::move(cancel));
        co_await std::move(loading);
    }(QPointer<StatusesStore>(this), m_loadCancel);
}

// Fills the classic feed from the saved copy until the server answers. It never replaces items
// already shown, and the stories feed does not use it.
void StatusesStore::showSavedFeed()
{
    if (m_stories114 || m_state.value())
        return;
    if (std::optional<std::vector<StatusItem>> saved = m_api.savedFeed(StatusRules::feedPageSize)) {
        setState(State::loaded(std::move(*saved)));
        clampPage();
    }
}

QCoro::Task<std::vector<StatusItem>> StatusesStore::fetchFirstPage(quint64 generation, CancelToken cancel)
{
    if (m_stories114) {
        // A first page starts a new chain: the session is fixed here for the pages that follow,
        // and the cursors of the former chain are forgotten. This must come before
        // fetchStoriesPage, which refuses to run without a session.
        m_storiesSession114 = m_stories114->requestSession();
        m_storiesCursors114.clear();
        m_storiesCursor114.reset();
        auto reading = fetchStoriesPage(std::nullopt, generation, std::move(cancel));
        co_return co_await std::move(reading);
    }
    const StatusesAPI api = m_api;
    auto reading = api.feed(std::nullopt, StatusRules::feedPageSize, TaskContext(std::nullopt, std::move(cancel)));
    co_return co_await std::move(reading);
}

// Reads one stories page and moves the cursor on. Throws CancellationError when the user, the
// session, the generation or the chosen feed no longer matches, so a caller never gets items of
// another feed.
QCoro::Task<std::vector<StatusItem>> StatusesStore::fetchStoriesPage(std::optional<StoryRead114::Cursor> cursor,
                                                                     quint64 generation, CancelToken cancel)
{
    if (!m_stories114 || !m_storiesSession114)
        throw CancellationError();
    const APIRequestSession session = *m_storiesSession114;
    if (userIdOf(m_session) != session.scope.user || !m_stories114->isCurrent(session) || m_generation != generation)
        throw CancellationError();
    // Noted before the wait and compared after it, so that a switch between public and contacts
    // discards the page.
    const bool isPublic = m_isPublicFeed114;
    const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
    QPointer<StatusesStore> self(this);
    auto reading = stories->feed(isPublic ? StoryRead114::Scope::public_ : StoryRead114::Scope::contacts, cursor,
                                 StatusRules::feedPageSize, session, TaskContext(std::nullopt, std::move(cancel)));
    const StoryRead114::Page page = co_await std::move(reading);
    if (!self || !isIdentifier(session.scope.user) || self->m_generation != generation
        || userIdOf(self->m_session) != session.scope.user || self->m_isPublicFeed114 != isPublic)
        throw CancellationError();
    // Each next cursor may appear once in a chain. If the pages name A, then B, then A again, the
    // third throws instead of letting the feed loop for ever.
    if (page.nextCursor) {
        if (self->m_storiesCursors114.contains(page.nextCursor->rawValue))
            throw StoryReadError114(StoryReadError114::Case::paginationCycle);
        self->m_storiesCursors114.insert(page.nextCursor->rawValue);
    }
    self->m_storiesCursor114 = page.nextCursor;
    // For stories the end is known from the page itself: no next cursor means nothing follows. The
    // classic feed learns it only from an empty page.
    self->m_reachedEnd = !page.nextCursor;
    std::vector<StatusItem> items;
    items.reserve(page.items.size());
    for (const StoryRead114::Item& item : page.items)
        items.push_back(StatusItem::fromStory114(item));
    co_return items;
}

// A failed stories load takes the list away and closes the viewer. The classic feed keeps what it
// shows, and the failure replaces it only when there was nothing to show.
void StatusesStore::applyFirstPageFailure(const std::exception_ptr& failure)
{
    const QString text = failureText(failure);
    if (m_stories114) {
        closeViewer075();
        setState(State::failed(text));
    } else if (!m_state.value()) {
        setState(State::failed(text));
    }
}

// First load of the feed. Unlike refresh it gives no text back, and a failure shows only through
// the state.
QCoro::Task<void> StatusesStore::load(CancelToken cancel)
{
    // Both are read before the request, so that recordAvatarFeed115 gets the values that held when
    // the page was asked for, not when it came.
    const APIRequestSession session = requestSession114();
    const quint64 mutation = m_avatarMutation115;
    // The classic load does not raise the generation, but a refresh started later does, and this
    // load's page is then dropped.
    if (m_stories114)
        ++m_generation;
    m_reachedEnd = false;
    showSavedFeed();
    if (!m_state.value())
        setState(State::loading());
    const quint64 generation = m_generation;
    QPointer<StatusesStore> self(this);
    std::vector<StatusItem> page;
    std::exception_ptr failure;
    try {
        auto fetching = fetchFirstPage(generation, std::move(cancel));
        page = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->m_generation != generation)
        co_return;
    if (failure) {
        self->applyFirstPageFailure(failure);
        co_return;
    }
    // An empty first page of the classic feed proves that the whole feed is empty. For stories,
    // and for a page with items, no such claim is made.
    const bool complete = !m_stories114 && page.empty();
    setState(State::loaded(page));
    recordAvatarFeed115(page, session, mutation, complete);
    clampPage();
}

// Starts a new generation, which overtakes whatever is still loading. If one refresh runs as 5 and
// another starts as 6, the first finds 5 != 6 on its return and ends without a text, even if it
// failed.
QCoro::Task<std::optional<QString>> StatusesStore::refresh()
{
    const quint64 generation = ++m_generation;
    const APIRequestSession session = requestSession114();
    const quint64 mutation = m_avatarMutation115;
    m_reachedEnd = false;
    // A loadMore of the old generation will no longer clear this flag itself, so it is cleared
    // here.
    m_isLoadingMore = false;
    if (!m_state.value())
        setState(State::loading());
    QPointer<StatusesStore> self(this);
    std::vector<StatusItem> page;
    std::exception_ptr failure;
    try {
        auto fetching = fetchFirstPage(generation);
        page = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->m_generation != generation)
        co_return std::nullopt;
    if (failure) {
        self->applyFirstPageFailure(failure);
        co_return StatusTexts::loadFailed(failureText(failure));
    }
    const bool complete = !m_stories114 && page.empty();
    setState(State::loaded(page));
    recordAvatarFeed115(page, session, mutation, complete);
    clampPage();
    co_return std::nullopt;
}

QCoro::Task<void> StatusesStore::loadMore()
{
    const APIRequestSession session = requestSession114();
    const quint64 mutation = m_avatarMutation115;
    if (m_isLoadingMore || m_reachedEnd || !m_state.value())
        co_return;
    m_isLoadingMore = true;
    Q_EMIT changed();
    const quint64 generation = m_generation;
    QPointer<StatusesStore> self(this);
    // Ends the loading state only for the generation that began it; a stale call must not clear
    // the flag of a newer loadMore. It is safe on a null self, and the references it captures live
    // in this coroutine's frame.
    const auto done = [&] {
        if (self && self->m_generation == generation) {
            self->m_isLoadingMore = false;
            Q_EMIT self->changed();
        }
    };
    const std::vector<StatusItem> before = items();
    if (m_stories114) {
        // No cursor after a loaded page means the chain has ended.
        if (!m_storiesCursor114) {
            m_reachedEnd = true;
            done();
            co_return;
        }
        std::vector<StatusItem> page;
        std::exception_ptr failure;
        try {
            auto fetching = fetchStoriesPage(m_storiesCursor114, generation);
            page = co_await std::move(fetching);
            // Compared with the list as it is now, not as it was before the wait. One id already
            // held is enough to fail the whole page.
            if (self && self->m_generation == generation && self->m_state.value()) {
                QSet<QString> loaded;
                for (const StatusItem& item : self->items())
                    loaded.insert(item.id);
                if (std::any_of(page.begin(), page.end(), [&](const StatusItem& s) { return loaded.contains(s.id); }))
                    throw StoryReadError114(StoryReadError114::Case::paginationCycle);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || self->m_generation != generation) {
            done();
            co_return;
        }
        // A stories page that fails brings down the whole feed, not just the next page, since the
        // chain of cursors can no longer be relied on.
        if (failure) {
            closeViewer075();
            setState(State::failed(failureText(failure)));
        } else if (std::optional<std::vector<StatusItem>> loaded = m_state.value()) {
            loaded->insert(loaded->end(), page.begin(), page.end());
            setState(State::loaded(std::move(*loaded)));
            recordAvatarFeed115(page, session, mutation, false);
        }
        done();
        co_return;
    }
    if (before.empty()) {
        done();
        co_return;
    }
    const StatusesAPI api = m_api;
    try {
        auto fetching = api.feed(before.back().id, StatusRules::feedPageSize);
        const std::vector<StatusItem> page = co_await std::move(fetching);
        if (self && self->m_generation == generation) {
            // The list is read again after the wait, so changes made to its items meanwhile, such
            // as a like, are kept.
            if (std::optional<std::vector<StatusItem>> loaded = self->m_state.value()) {
                if (page.empty()) {
                    self->m_reachedEnd = true;
                    self->recordAvatarFeed115(*loaded, session, mutation, true);
                } else {
                    // Ids already held are skipped here, not treated as an error: with a, b, c
                    // held, a page of c, d adds only d.
                    QSet<QString> ids;
                    for (const StatusItem& item : before)
                        ids.insert(item.id);
                    for (const StatusItem& item : page) {
                        if (!ids.contains(item.id))
                            loaded->push_back(item);
                    }
                    self->setState(State::loaded(std::move(*loaded)));
                    self->recordAvatarFeed115(page, session, mutation, false);
                }
            }
        }
    } catch (...) {
        // A next page that did not come is tried again at the next scroll.
    }
    done();
}

QCoro::Task<void> StatusesStore::selectPublicFeed114(bool isPublic)
{
    if (!m_stories114 || m_isPublicFeed114 == isPublic)
        co_return;
    // The viewer is closed and the old list dropped before the refresh, so items of one feed are
    // never shown under the other. The loading state also means a failure has no old list to fall
    // back on.
    closeViewer075();
    m_isPublicFeed114 = isPublic;
    setState(State::loading());
    m_page = 0;
    m_isGrid = false;
    Q_EMIT changed();
    auto refreshing = refresh();
    co_await std::move(refreshing);
}

// Applies the change to up to three separate copies of the status: the avatar items, the viewer's
// list and the feed. The change may therefore run three times for one call and should set values,
// not add to them: a change doing likes = 5 is right, and each copy must get the same result.
void StatusesStore::updateItem(const QString& id, const std::function<void(StatusItem&)>& change)
{
    if (const auto found = m_avatarItems115.find(id); found != m_avatarItems115.end()) {
        m_avatarAuthors115.clear();
        change(found.value());
        reconcileAvatarStories115(m_now());
    }
    if (m_viewerItems075) {
        const auto at = std::find_if(m_viewerItems075->begin(), m_viewerItems075->end(),
                                     [&](const StatusItem& s) { return s.id == id; });
        if (at != m_viewerItems075->end()) {
            change(*at);
            Q_EMIT changed();
        }
    }
    if (std::optional<std::vector<StatusItem>> loaded = m_state.value()) {
        const auto at = std::find_if(loaded->begin(), loaded->end(), [&](const StatusItem& s) { return s.id == id; });
        if (at != loaded->end()) {
            change(*at);
            // The list is a copy taken from the state, so the change takes effect only when it is
            // set back.
            setState(State::loaded(std::move(*loaded)));
        }
    }
}

void StatusesStore::patch(const StatusItem& item)
{
    updateItem(item.id, [&item](StatusItem& held) { held = item; });
}

// Puts the item first and drops an older copy with the same id: prepending b to a, b, c gives b,
// a, c.
void StatusesStore::prepend(const StatusItem& item)
{
    std::vector<StatusItem> list = items();
    std::erase_if(list, [&](const StatusItem& s) { return s.id == item.id; });
    list.insert(list.begin(), item);
    setState(State::loaded(std::move(list)));
    recordAvatarFeed115({item}, requestSession114(), std::nullopt, false);
}

// Only likes and comments on a status matter here, and both parts must be present. A comment is
// also passed on to statusCommentNotified, before the counters are fetched again.
void StatusesStore::handleNotification(const std::optional<QString>& type, const std::optional<QString>& statusId)
{
    if (!type || !statusId || (*type != u"status_like" && *type != u"status_comment"))
        return;
    if (*type == u"status_comment")
        statusCommentNotified(*statusId);
    scheduleLiveRefresh();
}

// Keeps at most one refresh running and one more waiting. Five notifications during a run lead to
// a single further run, which starts after the last of them and so covers them all.
void StatusesStore::scheduleLiveRefresh()
{
    if (m_liveRunning) {
        m_liveAgain = true;
        return;
    }
    // Set before the coroutine starts, because it runs at once up to its first real wait. If it
    // finished without waiting, setting the flag afterwards would leave it on and block later
    // refreshes.
    m_liveRunning = true;
    [](QPointer<StatusesStore> self) -> QCoro::Task<void> {
        for (;;) {
            if (!self)
                co_return;
            auto refreshing = self->refreshLive();
            co_await std::move(refreshing);
            if (!self)
                co_return;
            // Reads and clears the request in one step; the running flag falls only when nobody
            // asked again meanwhile.
            if (!std::exchange(self->m_liveAgain, false)) {
                self->m_liveRunning = false;
                co_return;
            }
        }
    }(QPointer<StatusesStore>(this));
}

// Fetches the user's own statuses and copies their numbers into the held items. It does not raise
// the generation, so it never overtakes a load. Request failures end it quietly, which the loop
// above counts on to reach the point where it clears its running flag.
QCoro::Task<void> StatusesStore::refreshLive()
{
    const std::optional<QString> me = userIdOf(m_session);
    if (!me || !m_state.value())
        co_return;
    const quint64 generation = m_generation;
    QPointer<StatusesStore> self(this);
    std::vector<StatusItem> mine;
    try {
        if (m_stories114) {
            const APIRequestSession session = m_stories114->requestSession();
            if (!session.scope.user || *session.scope.user != *me)
                co_return;
            const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
            auto reading = stories->byAuthor(*me, session);
            const std::vector<StoryRead114::Item> read = co_await std::move(reading);
            if (!self || userIdOf(self->m_session) != me)
                co_return;
            for (const StoryRead114::Item& item : read)
                mine.push_back(StatusItem::fromStory114(item));
        } else {
            const StatusesAPI api = m_api;
            auto reading = api.byAuthor(*me, std::nullopt);
            mine = co_await std::move(reading);
        }
    } catch (...) {
        co_return;
    }
    if (!self || self->m_generation != generation)
        co_return;
    for (const StatusItem& fresh : mine) {
        // Only these four fields are taken over; the rest of the held item stays. A status that is
        // not held is passed over, so this never adds one to the feed.
        self->updateItem(fresh.id, [&fresh](StatusItem& held) {
            held.views = fresh.views;
            held.likes = fresh.likes;
            held.comments = fresh.comments;
            held.likedByMe = fresh.likedByMe;
        });
    }
}

} // namespace qelt
