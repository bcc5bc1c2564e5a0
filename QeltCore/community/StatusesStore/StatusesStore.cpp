/*
 * Keeps the loaded statuses, an author viewer on top of them, the viewed marks, and separate
 * records from which avatar rings are computed. Results that arrive after a wait are compared with
 * what was captured before it: counters, cache scope, request session and user. Ring records
 * gather in m_avatarItems115; reconcileAvatarStories115 groups them by author, publishes the rings
 * and arms a timer for the next expiry. The grouping in m_avatarAuthors115 holds pointers into
 * those records, so it must be rebuilt whenever they change.
 */
#include "StatusesStore/StatusesStore.h"

#include "Account/CurrentUserSource.h"
#include "Account/ServerSettingsStore.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StatusRules.h"
#include "Stories/StoriesAPI114.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <climits>

namespace qelt {

namespace {

constexpr qint64 defaultTtlHours = 24;

// An absent id is refused too, which lets refreshBody115 dereference the session's user once this
// check has passed.
bool isStoryUserID(const std::optional<QString>& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,191}$"));
    return id && pattern.match(*id).hasMatch();
}

// Rethrowing is the way to learn the type behind an exception_ptr. 401, 403 and 404 count as the
// author's statuses being out of reach; a 500 or an error of another type gives false, and
// loadViewerAuthor075 may then keep playing its local list.
bool isHTTPGone(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        const std::optional<qint64> status = error.status();
        return error.as<APIError::Http>() && status && (*status == 401 || *status == 403 || *status == 404);
    } catch (...) {
        return false;
    }
}

// Keeps the input order; sorting is left to the caller.
std::vector<StatusItem> ofAuthor(const std::vector<StatusItem>& items, const QString& authorID)
{
    std::vector<StatusItem> own;
    for (const StatusItem& item : items) {
        if (item.author.id == authorID)
            own.push_back(item);
    }
    return own;
}

// With a and b viewed out of a, b, c the result is 2. When all are viewed it is 0, so playback
// starts over. An empty list also gives 0, which is no valid index there, so callers rule that out
// first.
int firstUnviewedIn(const std::vector<StatusItem>& items, const QSet<QString>& viewed)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!viewed.contains(items[i].id))
            return int(i);
    }
    return 0;
}

} // namespace

// An empty clock falls back to the system time, and the initial hiding rule hides nothing, so both
// can be called without a check.
StatusesStore::StatusesStore(StatusesAPI api, ServerSettingsStore* settings, CurrentUserSource& session,
                             StoriesAPI114* stories114, StoryContactSource114* contactSource114, Clock now,
                             SocketEventRouter* events, QObject* parent)
    : QObject(parent), m_api(api), m_settings(settings), m_session(session), m_stories114(stories114),
      m_contactSource114(contactSource114), m_now(now ? std::move(now) : Clock([] { return Date::now(); })),
      m_avatarHidden115([](const StatusItem&) { return false; })
{
    // One shot is enough, because each firing reconciles and that arms the timer again for the
    // next expiry.
    m_avatarExpiry115.setSingleShot(true);
    // Qt lets a coarse timer miss its interval by up to 5 percent, which on a wait of 24 hours
    // would be over an hour.
    m_avatarExpiry115.setTimerType(Qt::PreciseTimer);
    connect(&m_avatarExpiry115, &QTimer::timeout, this, [this] { reconcileAvatarStories115(m_now()); });
    m_avatarWatch115.setInterval(watchIntervalMs115);
    connect(&m_avatarWatch115, &QTimer::timeout, this, &StatusesStore::watchTick115);
    const JSONDiskCache::Scope scope = m_api.ownership075();
    const std::optional<User> user = m_session.user();
    // The scope is adopted here only if the cache owner and the signed-in user agree; otherwise
    // viewedIDs075 sets it on its first call that finds them in agreement.
    if (scope.user && user && *scope.user == user->id)
        m_viewedScope075 = scope;
    if (events) {
        events->subscribeFeed(this, [this](const SocketEvent&, const FeedEvent& event) {
            if (const auto* notification = std::get_if<FeedEvent::Notification>(&event.value))
                handleNotification(notification->type, notification->statusId);
        });
    }
    if (m_settings) {
        // The settings hold the lifetime of a status, so a change can move every expiry. The rings
        // are recomputed before listeners are told.
        connect(m_settings, &ServerSettingsStore::changed, this, [this] {
            reconcileAvatarStories115(m_now());
            Q_EMIT changed();
        });
    }
}

StatusesStore::~StatusesStore()
{
    // The refresh coroutine can outlive the store, since it holds only a QPointer to it; the token
    // tells it to stop.
    m_avatarRefreshCancel115.cancel();
}

// MARK: State

std::vector<StatusItem> StatusesStore::items() const
{
    // A state without a value reads as an empty list. The result is a copy, so changing it does
    // not change the state.
    return m_state.value().value_or(std::vector<StatusItem>());
}

// Stores the page as given, without clamping it to the current list.
void StatusesStore::setPage(int page)
{
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT changed();
}

void StatusesStore::setGrid(bool grid)
{
    if (m_isGrid == grid)
        return;
    m_isGrid = grid;
    Q_EMIT changed();
}

void StatusesStore::setState(State state)
{
    m_state = std::move(state);
    // The rings are brought up to date before the signal, so a listener that reads them on changed
    // sees them reconciled with the new state.
    reconcileAvatarStories115(m_now());
    Q_EMIT changed();
}

// With 3 items page 7 becomes 2 and page -1 becomes 0; an empty list gives 0. The signal goes out
// even if the page stays, and openFeed, toggleView and removeLocal rely on it to announce their
// other changes.
void StatusesStore::clampPage()
{
    const std::size_t n = m_viewerItems075 ? m_viewerItems075->size() : items().size();
    const int last = std::max(int(n) - 1, 0);
    m_page = std::min(std::max(m_page, 0), last);
    Q_EMIT changed();
}

// Removes statuses from the ring records, the open viewer and the loaded state. The ids also go on
// the denied list, so that a later feed or author answer that still carries them does not bring
// them back.
void StatusesStore::removeLocal(const QSet<QString>& ids)
{
    // Moving the counter makes a refresh already under way discard what it collected.
    ++m_avatarMutation115;
    for (const QString& id : ids) {
        m_avatarDeniedStoryIDs115.insert(id);
        m_avatarItems115.remove(id);
    }
    reconcileAvatarStories115(m_now());

    if (m_viewerItems075 && !m_viewerItems075->empty()) {
        const std::vector<StatusItem>& old = *m_viewerItems075;
        const bool touched = std::any_of(old.begin(), old.end(), [&](const StatusItem& s) { return ids.contains(s.id); });
        if (touched) {
            std::vector<StatusItem> remaining;
            int before = 0;
            for (std::size_t i = 0; i < old.size(); ++i) {
                if (ids.contains(old[i].id))
                    continue;
                // Counts the kept items in front of the current page. With a, b, c, d on page 2,
                // removing a and c leaves b, d and a count of 1, so playback lands on d, the item
                // that followed c.
                if (int(i) < std::max(m_page, 0))
                    ++before;
                remaining.push_back(old[i]);
            }
            if (remaining.empty()) {
                closeViewer075();
            } else {
                // A fetch still running for this author would put the removed story back, so its
                // revision is made stale. That fetch then no longer clears the opening flag, which
                // is why it is cleared here.
                ++m_viewerRevision075;
                m_openingAuthor075 = false;
                m_page = std::min(int(remaining.size()) - 1, before);
                // The name old refers to the vector being replaced, so this assignment has to come
                // after the last use of it.
                m_viewerItems075 = std::move(remaining);
            }
        }
    }
    // value() yields a copy; the shortened list takes effect only through setState.
    if (std::optional<std::vector<StatusItem>> loaded = m_state.value()) {
        std::erase_if(*loaded, [&](const StatusItem& s) { return ids.contains(s.id); });
        setState(State::loaded(std::move(*loaded)));
    }
    clampPage();
}

// Asks the contact source for a selection and returns it only if the generation, the story session
// and the user are still those captured before the wait. A mismatch ends in CancellationError,
// both before and after the wait.
QCoro::Task<StoryContactSource114::Selection> StatusesStore::prepareStoryContactSource114()
{
    using Failure = StoryContactSource114::Failure;
    if (!m_stories114 || !m_contactSource114)
        throw Failure(StoryContactSource114::FailureCase::unsupportedProvider);
    const APIRequestSession session = m_stories114->requestSession();
    const std::optional<User> user = m_session.user();
    if (!session.scope.user || !user || user->id != *session.scope.user)
        throw CancellationError();
    const quint64 generation = m_generation;
    // The store may be destroyed during the wait, so after it the members are reached through this
    // pointer and not through this.
    QPointer<StatusesStore> self(this);
    StoryContactSource114* source = m_contactSource114;
    auto preparing = source->prepareSelection(session);
    StoryContactSource114::Selection selection = co_await std::move(preparing);
    // A selection of an earlier sign-in is never handed on.
    if (!self || self->m_generation != generation || !self->m_stories114->isCurrent(session))
        throw CancellationError();
    const std::optional<User> now = self->m_session.user();
    if (!now || now->id != *session.scope.user)
        throw CancellationError();
    co_return selection;
}

// Nothing of the store is touched after the wait, so no check that it still exists is needed.
QCoro::Task<void> StatusesStore::selectStoryContactSource114(StoryContactSource114::Selection selection)
{
    if (!m_contactSource114)
        throw StoryContactSource114::Failure(StoryContactSource114::FailureCase::unsupportedProvider);
    StoryContactSource114* source = m_contactSource114;
    auto selecting = source->select(std::move(selection));
    co_await std::move(selecting);
}

bool StatusesStore::isCurrentStorySource114(const StoryContactSource114::Selection& selection) const
{
    return m_contactSource114 && m_contactSource114->isCurrent(selection);
}

QCoro::Task<void> StatusesStore::reconcileStoryContactPermission114(StoryContactSource114::Selection selection)
{
    if (!m_contactSource114)
        throw StoryContactSource114::Failure(StoryContactSource114::FailureCase::unsupportedProvider);
    StoryContactSource114* source = m_contactSource114;
    auto reconciling = source->reconcilePermission(std::move(selection));
    co_await std::move(reconciling);
}

// MARK: Author viewer

std::vector<StatusItem> StatusesStore::playbackItems075() const
{
    return m_viewerItems075 ? *m_viewerItems075 : items();
}

// Own statuses are left out before grouping. This is not const because viewedIDs075 may switch the
// viewed marks to another account.
std::vector<StatusAuthorGroup075> StatusesStore::authorGroups075()
{
    std::vector<StatusItem> others;
    for (const StatusItem& item : items()) {
        if (!item.mine)
            others.push_back(item);
    }
    return StatusAuthorGroup075::groups(others, viewedIDs075());
}

// More than a getter: it ties the viewed marks to the current account, loads them on first use,
// and empties them when the scope has changed. It returns an empty set whenever the cache owner
// and the signed-in user differ.
QSet<QString> StatusesStore::viewedIDs075()
{
    const JSONDiskCache::Scope scope = m_api.ownership075();
    if (!scope.user || scope.user->isEmpty())
        return {};
    const std::optional<User> user = m_session.user();
    if (!user || user->id != *scope.user)
        return {};
    // A different scope starts with no marks: the memory is emptied and an empty set is saved
    // under the new scope, so marks of the former account do not carry over.
    if (m_viewedScope075 && !(*m_viewedScope075 == scope)) {
        m_viewedMemory075 = QSet<QString>();
        m_api.saveViewed075({}, scope);
    }
    m_viewedScope075 = scope;
    if (!m_viewedMemory075)
        m_viewedMemory075 = m_api.viewed075();
    // The owner and the user are read again after the load, and the marks are withheld if either
    // moved in the meantime.
    const JSONDiskCache::Scope again = m_api.ownership075();
    const std::optional<User> userAgain = m_session.user();
    if (!(again == scope) || !userAgain || userAgain->id != *scope.user)
        return {};
    return *m_viewedMemory075;
}

std::optional<User> StatusesStore::currentUser075() const
{
    return m_session.user();
}

QString StatusesStore::expiryText075() const
{
    const qint64 hours = ttlHours();
    // A lifetime of zero or less is worded as no expiry at all.
    if (hours <= 0)
        return QStringLiteral("Без срока исчезновения");
    return QStringLiteral("Исчезнут через ") + QString::number(hours) + QStringLiteral(" ч");
}

QCoro::Task<void> StatusesStore::openAuthor075(StatusAuthorGroup075 group, APIRequestSession expectedSession)
{
    if (!m_api.api().isCurrent(expectedSession))
        co_return;
    // The session is handed over through a member that the other overload takes out again. QCoro
    // tasks start running at once, so it is consumed before this coroutine can suspend.
    m_viewerSessionBinding = expectedSession;
    auto opening = openAuthor075(std::move(group));
    co_await std::move(opening);
}

// Prepares the run of authors for the viewer, pins it to a scope and session, and loads the first
// author. advanceStory114 later walks the same run and refuses to move once the pinned scope or
// session no longer holds.
QCoro::Task<void> StatusesStore::openAuthor075(StatusAuthorGroup075 group)
{
    const std::vector<StatusAuthorGroup075> groups = authorGroups075();
    std::vector<StatusAuthorGroup075> authors{group};
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&](const StatusAuthorGroup075& g) { return g.id() == group.id(); });
    // The run is the chosen group followed by those after it: opening B out of A, B, C, D gives B,
    // C, D. A group that is not found, such as the user's own, plays alone.
    if (found != groups.end())
        authors.insert(authors.end(), found + 1, groups.end());
    m_viewerAuthors114 = std::move(authors);
    m_viewerScope114 = m_api.ownership075();
    // The exchange empties the binding, so it serves one opening; the next one without a session
    // of its own takes the current session.
    m_viewerSession114 = std::exchange(m_viewerSessionBinding, std::nullopt).value_or(m_api.api().requestSession());
    auto loading = loadViewerAuthor075(std::move(group), true);
    co_await std::move(loading);
}

void StatusesStore::setViewerList(std::vector<StatusItem> items)
{
    m_viewerItems075 = std::move(items);
}

// Shows the statuses already at hand at once, then fetches the author's list and swaps it in while
// holding on to the story on screen. The group is taken by value because closing the viewer clears
// the vector it may come from.
QCoro::Task<void> StatusesStore::loadViewerAuthor075(StatusAuthorGroup075 group, bool startAtUnviewed)
{
    if (!m_viewerSession114 || !m_api.api().isCurrent(*m_viewerSession114)) {
        closeViewer075();
        co_return;
    }
    // The revision acts as a ticket for this load. Another load, a close or a removal from the
    // viewer moves it on, and the answer to this one is then ignored.
    const quint64 revision = ++m_viewerRevision075;
    const quint64 generation = m_generation;
    const JSONDiskCache::Scope scope = m_api.ownership075();
    const APIRequestSession session = *m_viewerSession114;
    if (!scope.user || scope.user->isEmpty())
        co_return;
    const std::optional<User> user = m_session.user();
    if (!user || user->id != *scope.user)
        co_return;
    std::vector<StatusItem> local = StatusAuthorGroup075::chronological(ofAuthor(group.statuses, group.id()));
    if (local.empty()) {
        closeViewer075();
        co_return;
    }
    // The page is set before the list and neither step signals, so listeners see the two together.
    m_page = startAtUnviewed ? firstUnviewedIn(local, viewedIDs075()) : 0;
    setViewerList(std::move(local));
    m_openingAuthor075 = true;
    Q_EMIT changed();

    const QString authorID = group.id();
    QPointer<StatusesStore> self(this);
    const bool stories = m_stories114 != nullptr;
    std::vector<StatusItem> fetched;
    std::exception_ptr failure;
    try {
        auto fetching = fetchAuthor(authorID, session);
        fetched = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    // The store may be gone after the wait, and the lambda below reads members through this, so
    // nothing may come before this check.
    if (!self)
        co_return;
    const auto sameAccount = [&] {
        const JSONDiskCache::Scope now = m_api.ownership075();
        return m_viewerRevision075 == revision && m_generation == generation && now == scope;
    };
    if (failure) {
        // With stories any failure closes the viewer; otherwise only 401, 403 or 404 does. After
        // other failures, such as a dropped connection, the local list keeps playing.
        if (sameAccount() && (stories || isHTTPGone(failure))) {
            // An empty answer marked complete erases this author's ring records, so the ring goes
            // out along with the viewer.
            recordAvatarAuthor115({}, authorID, session, true);
            closeViewer075();
        }
        // After the close above the revision has moved, so this runs only when the viewer stays
        // open and still belongs to this load.
        if (m_viewerRevision075 == revision) {
            m_openingAuthor075 = false;
            Q_EMIT changed();
        }
        co_return;
    }
    const std::optional<User> userNow = m_session.user();
    const bool applies = sameAccount() && userNow && userNow->id == *scope.user && m_api.api().isCurrent(session)
        && m_viewerItems075;
    if (applies) {
        const std::vector<StatusItem> playing = playbackItems075();
        std::optional<QString> current;
        if (m_page >= 0 && m_page < int(playing.size()))
            current = playing[std::size_t(m_page)].id;
        // Without stories an answer counts as the author's whole list only when it is shorter than
        // the threshold; a longer one may have been cut off.
        const bool complete = stories || int(fetched.size()) < authorCompleteBelow115;
        recordAvatarAuthor115(fetched, authorID, session, complete);
        std::vector<StatusItem> list = StatusAuthorGroup075::chronological(ofAuthor(fetched, authorID));
        if (list.empty()) {
            closeViewer075();
        } else {
            // The story on screen is found again by id: playing b in a, b, c with b, c, d fetched
            // gives page 0. If it is no longer in the list, the page is chosen as at opening.
            int page = -1;
            if (current) {
                for (std::size_t i = 0; i < list.size(); ++i) {
                    if (list[i].id == *current)
                        page = int(i);
                }
            }
            if (page < 0)
                page = startAtUnviewed ? firstUnviewedIn(list, viewedIDs075()) : 0;
            m_page = page;
            setViewerList(std::move(list));
        }
    }
    // Also reached when the answer was not applied, so that a load that is still the latest one
    // does not leave the flag set.
    if (m_viewerRevision075 == revision)
        m_openingAuthor075 = false;
    Q_EMIT changed();
}

// Moving the revision makes a running author fetch stale. The page goes back to 0, so a caller
// that wants to keep its page saves it first or sets it afterwards.
void StatusesStore::closeViewer075()
{
    ++m_viewerRevision075;
    m_viewerItems075.reset();
    m_viewerAuthors114.clear();
    m_viewerScope114.reset();
    m_viewerSession114.reset();
    m_openingAuthor075 = false;
    m_page = 0;
    Q_EMIT changed();
}

// Gives both sources one result type: with stories each item is converted to a StatusItem,
// otherwise the statuses API answers directly. The arguments are taken by value because they must
// last through the wait.
QCoro::Task<std::vector<StatusItem>> StatusesStore::fetchAuthor(QString authorID, APIRequestSession session)
{
    if (m_stories114) {
        const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
        auto fetching = stories->byAuthor(authorID, session, TaskContext(session, CancelToken()));
        const std::vector<StoryRead114::Item> read = co_await std::move(fetching);
        std::vector<StatusItem> items;
        items.reserve(read.size());
        for (const StoryRead114::Item& story : read)
            items.push_back(StatusItem::fromStory114(story));
        co_return items;
    }
    // The copy lives in the coroutine frame, so the running request does not depend on the store's
    // own member.
    const StatusesAPI api = m_api;
    auto fetching = api.byAuthor(authorID, session);
    co_return co_await std::move(fetching);
}

// Builds the gate for one item and ties its two view callbacks to the account, session and counter
// of this moment. The caller owns the gate and may keep it longer than the store, hence the
// QPointer in the callbacks.
std::unique_ptr<StatusPlaybackGate> StatusesStore::makePlaybackGate(const StatusItem& item,
                                                                    std::shared_ptr<CallClock> clock)
{
    QPointer<StatusesStore> self(this);
    const bool isProtected = item.protectedMedia114;
    // Passed as a function and not as a number, so each call reads the settings as they are then.
    // Protected media gets 5 seconds whatever the settings say, as does a gate whose store or
    // settings are gone.
    auto photoSeconds = [self, isProtected] {
        if (isProtected || !self || !self->m_settings)
            return 5;
        return StatusRules::photoSeconds(self->m_settings->statusPhotoSeconds());
    };
    auto gate = std::make_unique<StatusPlaybackGate>(item, std::move(photoSeconds), std::move(clock), true);
    // Brings the viewed bookkeeping onto the account signed in now.
    viewedIDs075();
    const JSONDiskCache::Scope scope = m_api.ownership075();
    const quint64 viewGeneration = m_viewAccountGeneration075;
    const APIRequestSession session = m_api.api().requestSession();
    // A gate made for one sign-in never marks anything for the next.
    const auto stillSame = [self, scope, viewGeneration, session](const QString& id) {
        if (!self || !scope.user || scope.user->isEmpty())
            return false;
        const std::optional<User> now = self->m_session.user();
        return now && now->id == *scope.user && self->m_viewAccountGeneration075 == viewGeneration
            && self->m_api.ownership075() == scope && self->m_api.api().isCurrent(session)
            && !self->m_avatarDeniedStoryIDs115.contains(id);
    };
    // The local mark is made for own statuses too, unlike the report to the server below.
    gate->onLocallyViewed = [self, stillSame](const QString& id) {
        if (stillSame(id))
            self->markLocallyViewed075(id);
    };
    const bool mine = item.mine;
    const QString authorID = item.author.id;
    // Own statuses are not reported as viewed. They are recognised by the flag or by the author
    // id, so either one alone is enough.
    gate->onViewed = [self, stillSame, mine, authorID, scope](const QString& id) {
        if (!mine && authorID != scope.user && stillSame(id))
            self->markViewed(id);
    };
    return gate;
}

// Reports a view to the server without waiting for the answer. The account is checked here and
// again inside the task, and a failed request is swallowed.
void StatusesStore::markViewed(const QString& id)
{
    const JSONDiskCache::Scope scope = m_api.ownership075();
    const std::optional<User> user = m_session.user();
    if (!scope.user || !user || *scope.user != user->id)
        return;
    const quint64 viewGeneration = m_viewAccountGeneration075;
    std::optional<APIRequestSession> session;
    // The session is fixed now, so the request goes out under the sign-in that saw the story.
    if (m_stories114)
        session = m_stories114->requestSession();
    // Fire and forget: a lost view count is nobody's concern.
    [](QPointer<StatusesStore> self, QString id, JSONDiskCache::Scope scope, quint64 viewGeneration,
       std::optional<APIRequestSession> session) -> QCoro::Task<void> {
        if (!self || self->m_viewAccountGeneration075 != viewGeneration || !(self->m_api.ownership075() == scope))
            co_return;
        const std::optional<User> user = self->m_session.user();
        if (!user || user->id != *scope.user)
            co_return;
        try {
            if (self->m_stories114 && session) {
                const StoriesAPI114 stories = *self->m_stories114;
                auto viewing = stories.view(id, *session);
                co_await std::move(viewing);
            } else {
                const StatusesAPI api = self->m_api;
                auto viewing = api.view(id);
                co_await std::move(viewing);
            }
        } catch (...) {
        }
    }(QPointer<StatusesStore>(this), id, scope, viewGeneration, session);
}

void StatusesStore::markLocallyViewed075(const QString& id)
{
    // This call comes first because it settles m_viewedScope075 for the current account, and the
    // checks below compare against that.
    QSet<QString> viewed = viewedIDs075();
    if (!m_viewedScope075)
        return;
    const JSONDiskCache::Scope scope = m_api.ownership075();
    if (!(scope == *m_viewedScope075))
        return;
    viewed.insert(id);
    // The memory has to hold the new id before the rings are reconciled, since that step reads the
    // marks back through viewedIDs075.
    m_viewedMemory075 = viewed;
    m_api.saveViewed075(viewed, scope);
    ++m_viewedRevision075;
    reconcileAvatarStories115(m_now());
    Q_EMIT changed();
}

// The caller owns the returned store; only a tracking pointer to the latest one is kept, for
// statusCommentNotified. Count changes come back through the callback to setCommentCount.
std::unique_ptr<StatusCommentsStore> StatusesStore::commentsStore(const StatusItem& item)
{
    QPointer<StatusesStore> self(this);
    std::optional<APIRequestSession> captured;
    if (m_stories114)
        captured = m_stories114->requestSession();
    auto store = std::make_unique<StatusCommentsStore>(
        item, m_api, m_stories114, captured, m_session, [self](const QString& statusId, qint64 count) {
            if (self)
                self->setCommentCount(statusId, count);
        });
    m_openComments = store.get();
    return store;
}

void StatusesStore::statusCommentNotified(const QString& statusId)
{
    // A notice about a status whose comments are not open needs no refresh.
    if (!m_openComments || m_openComments->statusId() != statusId)
        return;
    StatusCommentsStore* comments = m_openComments.data();
    [](QPointer<StatusCommentsStore> comments) -> QCoro::Task<void> {
        if (comments) {
            auto refreshing = comments->refresh();
            co_await std::move(refreshing);
        }
    }(QPointer<StatusCommentsStore>(comments));
}

// Writes the count into both the viewer's list and the loaded state, since each holds its own copy
// of the item.
void StatusesStore::setCommentCount(const QString& statusId, qint64 count)
{
    const auto counted = [&](std::vector<StatusItem>& list) {
        bool touched = false;
        for (StatusItem& item : list) {
            if (item.id == statusId && item.comments != count) {
                item.comments = count;
                touched = true;
            }
        }
        return touched;
    };
    // The result is not needed here, because changed is emitted on either path below.
    if (m_viewerItems075)
        counted(*m_viewerItems075);
    // The loaded list is a copy, so it goes back through setState, which also signals; the return
    // avoids a second signal.
    if (std::optional<std::vector<StatusItem>> loaded = m_state.value(); loaded && counted(*loaded)) {
        setState(State::loaded(std::move(*loaded)));
        return;
    }
    Q_EMIT changed();
}

// MARK: Avatar rings

qint64 StatusesStore::ttlHours() const
{
    return m_settings ? m_settings->statusTtlHours() : defaultTtlHours;
}

// Optionals are compared, so a session without a user matches when nobody is signed in.
// recordsSessionValid is stricter and requires a user.
bool StatusesStore::matchesSignIn(const APIRequestSession& session) const
{
    if (!m_api.api().isCurrent(session))
        return false;
    const std::optional<User> user = m_session.user();
    const std::optional<QString> id = user ? std::optional<QString>(user->id) : std::nullopt;
    return session.scope.user == id;
}

// Asks whether the ring records still belong to the current sign-in. Until they do, no ring is
// shown, even if the records are still in memory.
bool StatusesStore::recordsSessionValid() const
{
    if (!m_avatarSession115 || !m_api.api().isCurrent(*m_avatarSession115) || !m_avatarSession115->scope.user)
        return false;
    const std::optional<User> user = m_session.user();
    return user && user->id == *m_avatarSession115->scope.user;
}

// Unless forced, an equal map is dropped without a signal. Reconciling runs on every state change,
// and most listeners' work would otherwise be repeated for nothing.
void StatusesStore::setAvatarStories(QHash<QString, AvatarStoryState115> map, bool always)
{
    if (!always && map == m_avatarStories115)
        return;
    m_avatarStories115 = std::move(map);
    Q_EMIT avatarStories115Changed();
    Q_EMIT changed();
}

// The same session keeps its records. Any other one starts empty, including the denied ids, so a
// caller that wants to deny an id must adopt the session first.
void StatusesStore::adoptAvatarSession115(const APIRequestSession& session)
{
    if (m_avatarSession115 && *m_avatarSession115 == session)
        return;
    m_avatarItems115.clear();
    m_avatarAuthors115.clear();
    setAvatarStories({}, true);
    m_avatarExpiry115.stop();
    m_avatarSession115 = session;
    m_avatarCompleteAuthors115.clear();
    m_avatarDeniedStoryIDs115.clear();
    startAvatarSessionWatch115();
}

// Rebuilds the grouping from the records, resolves one ring for each author, publishes the map and
// arms the timer for the nearest expiry. Call it after any change to the records, the viewed
// marks, the lifetime or the hiding rule.
void StatusesStore::reconcileAvatarStories115(Date now)
{
    // Stopped first, so the early returns below leave no timer from an older state.
    m_avatarExpiry115.stop();
    if (!recordsSessionValid()) {
        // The grouping points into the records, which may change while the sign-in is stale.
        m_avatarAuthors115.clear();
        if (!m_avatarStories115.isEmpty())
            setAvatarStories({}, true);
        return;
    }
    const qint64 ttl = ttlHours();
    m_avatarAuthors115.clear();
    std::optional<Date> next;
    for (auto it = m_avatarItems115.cbegin(); it != m_avatarItems115.cend(); ++it) {
        const StatusItem& item = it.value();
        if (m_avatarHidden115(item))
            continue;
        // Stores a pointer into the hash, which stays valid only as long as the hash is not
        // modified.
        m_avatarAuthors115[item.author.id].push_back(&item);
        // Items already expired do not count towards the next firing; otherwise the timer would
        // keep firing for an expiry in the past.
        if (const std::optional<Date> end = AvatarStory115::expiry(item, ttl); end && *end > now && (!next || *end < *next))
            next = end;
    }
    // Kept as a member because avatarStory115 is const and cannot call viewedIDs075, which may
    // change state.
    m_avatarSeen115 = viewedIDs075();
    QHash<QString, AvatarStoryState115> map;
    map.reserve(m_avatarAuthors115.size());
    for (auto it = m_avatarAuthors115.cbegin(); it != m_avatarAuthors115.cend(); ++it) {
        const AvatarStoryState115 ring = AvatarStory115::resolve(it.value(), it.key(), m_avatarSeen115, ttl, now,
                                                                 m_avatarCompleteAuthors115.contains(it.key()));
        if (ring != AvatarStoryState115::none)
            map.insert(it.key(), ring);
    }
    setAvatarStories(std::move(map), false);
    if (!next)
        return;
    // Qt's timers take int milliseconds: a farther expiry is reached in steps, each
    // firing reconciling (and so re-arming) again.
    const qint64 delayMs = std::max<qint64>((next->microsecondsSinceEpoch - now.microsecondsSinceEpoch + 999) / 1000, 10);
    // The wait is rounded up so that it does not end before the expiry: 25,300 microseconds become
    // 26 ms, not 25. The floor of 10 ms prevents a rapid series of firings. An expiry 30 days away
    // exceeds INT_MAX milliseconds, about 24.8 days, so it takes two steps.
    m_avatarExpiry115.start(int(std::min<qint64>(delayMs, INT_MAX)));
}

// Gives the interval the timer was started with, not the time that remains.
std::optional<int> StatusesStore::avatarExpiryInterval115() const
{
    if (!m_avatarExpiry115.isActive())
        return std::nullopt;
    return m_avatarExpiry115.interval();
}

// Resolves the ring afresh for the caller's time instead of reading the published map, using the
// grouping and viewed marks of the last reconcile. No id, an empty id and the system account have
// no ring.
AvatarStoryState115 StatusesStore::avatarStory115(const std::optional<QString>& userID, Date now) const
{
    if (!userID || userID->isEmpty() || *userID == User::systemAccountId)
        return AvatarStoryState115::none;
    // This check comes before the grouping is read, so a stale sign-in shows nothing even before
    // the next reconcile has cleared it.
    if (!recordsSessionValid())
        return AvatarStoryState115::none;
    const auto found = m_avatarAuthors115.constFind(*userID);
    if (found == m_avatarAuthors115.cend())
        return AvatarStoryState115::none;
    return AvatarStory115::resolve(found.value(), *userID, m_avatarSeen115, ttlHours(), now,
                                   m_avatarCompleteAuthors115.contains(*userID));
}

void StatusesStore::setAvatarVisibility115(std::function<bool(const StatusItem&)> hidden)
{
    // An empty function is replaced by one that hides nothing, so reconciling can call the rule
    // without a check.
    m_avatarHidden115 = hidden ? std::move(hidden) : [](const StatusItem&) { return false; };
    reconcileAvatarStories115(m_now());
}

// Takes an author's fetched statuses into the ring records. A complete answer replaces what was
// known of the author, even with nothing; a partial one is merged in and leaves the author marked
// as not complete.
void StatusesStore::recordAvatarAuthor115(const std::vector<StatusItem>& items, const QString& authorID,
                                          const APIRequestSession& expectedSession, bool complete)
{
    if (!matchesSignIn(expectedSession))
        return;
    adoptAvatarSession115(expectedSession);
    // A refresh that started earlier may hold older data for this author, so it must not overwrite
    // what is recorded now.
    ++m_avatarMutation115;
    if (complete) {
        // The grouping points into the records erased below, so it is emptied before them.
        m_avatarAuthors115.clear();
        for (auto it = m_avatarItems115.begin(); it != m_avatarItems115.end();) {
            if (it.value().author.id == authorID)
                it = m_avatarItems115.erase(it);
            else
                ++it;
        }
    }
    for (const StatusItem& item : items) {
        // Statuses of other authors and denied ids are passed over, so a removed status stays out
        // even if the server still returns it.
        if (item.author.id != authorID || m_avatarDeniedStoryIDs115.contains(item.id))
            continue;
        m_avatarAuthors115.clear();
        m_avatarItems115.insert(item.id, item);
    }
    if (complete)
        m_avatarCompleteAuthors115.insert(authorID);
    else
        m_avatarCompleteAuthors115.remove(authorID);
    reconcileAvatarStories115(m_now());
}

void StatusesStore::invalidateAvatarAuthor115(const QString& authorID, const APIRequestSession& expectedSession)
{
    recordAvatarAuthor115({}, authorID, expectedSession, true);
}

// Takes a piece of the feed into the ring records. With replace it becomes the whole content and
// its authors count as complete; without it the items are merged.
void StatusesStore::recordAvatarFeed115(const std::vector<StatusItem>& items, const APIRequestSession& expectedSession,
                                        std::optional<quint64> expectedMutation, bool replace)
{
    // A caller may pass the counter it read before fetching; if the records were touched since
    // then, the answer is dropped.
    if (expectedMutation && *expectedMutation != m_avatarMutation115)
        return;
    if (!matchesSignIn(expectedSession))
        return;
    adoptAvatarSession115(expectedSession);
    m_avatarAuthors115.clear();
    if (replace) {
        m_avatarItems115.clear();
        m_avatarCompleteAuthors115.clear();
    }
    for (const StatusItem& item : items) {
        if (m_avatarDeniedStoryIDs115.contains(item.id))
            continue;
        m_avatarItems115.insert(item.id, item);
        // Feed items merged into older records do not show that the author has no others, so
        // completeness is withdrawn.
        if (replace)
            m_avatarCompleteAuthors115.insert(item.author.id);
        else
            m_avatarCompleteAuthors115.remove(item.author.id);
    }
    reconcileAvatarStories115(m_now());
}

// Fetches an author's statuses, records them for the rings and returns them. If the store or the
// sign-in has gone meanwhile, the caller gets CancellationError and not another account's items.
QCoro::Task<std::vector<StatusItem>> StatusesStore::avatarAuthorItems115(QString authorID,
                                                                         APIRequestSession expectedSession)
{
    QPointer<StatusesStore> self(this);
    const bool stories = m_stories114 != nullptr;
    auto fetching = fetchAuthor(authorID, expectedSession);
    std::vector<StatusItem> items = co_await std::move(fetching);
    if (!self || !self->matchesSignIn(expectedSession))
        throw CancellationError();
    const bool complete = stories || int(items.size()) < authorCompleteBelow115;
    self->recordAvatarAuthor115(items, authorID, expectedSession, complete);
    co_return items;
}

void StatusesStore::invalidateAvatarStory115(const QString& statusID, const APIRequestSession& expectedSession)
{
    if (statusID.isEmpty() || !matchesSignIn(expectedSession))
        return;
    // Adopting comes before the removal, because a change of session clears the denied ids and
    // would lose the one just added.
    adoptAvatarSession115(expectedSession);
    removeLocal(QSet<QString>{statusID});
}

// Takes back a denial once the item turns out to be available again. It does nothing for an id
// that was not denied, or for an item that is hidden or expired.
void StatusesStore::confirmAvatarMedia115(const StatusItem& item, const APIRequestSession& expectedSession)
{
    if (!matchesSignIn(expectedSession) || !m_avatarDeniedStoryIDs115.contains(item.id) || m_avatarHidden115(item))
        return;
    if (!AvatarStory115::isAvailable(item, ttlHours(), m_now()))
        return;
    // The bound limits growth only: an id already among the records may still be replaced when
    // they are full.
    if (m_avatarItems115.size() >= avatarItemsBound115 && !m_avatarItems115.contains(item.id))
        return;
    adoptAvatarSession115(expectedSession);
    ++m_avatarMutation115;
    m_avatarDeniedStoryIDs115.remove(item.id);
    m_avatarAuthors115.clear();
    m_avatarItems115.insert(item.id, item);
    // One confirmed item says nothing about the author's others, so the author no longer counts as
    // complete.
    m_avatarCompleteAuthors115.remove(item.author.id);
    reconcileAvatarStories115(m_now());
}

void StatusesStore::resetAvatarStories115()
{
    m_avatarWatch115.stop();
    m_avatarCompleteAuthors115.clear();
    m_avatarDeniedStoryIDs115.clear();
    // Cancelling asks the running refresh to stop. Clearing its identity and moving the counter
    // below also make it fail the checks before it writes anything.
    m_avatarRefreshCancel115.cancel();
    m_avatarRefresh115.reset();
    m_avatarRefreshID115.reset();
    ++m_avatarMutation115;
    m_avatarAuthors115.clear();
    m_avatarItems115.clear();
    m_avatarSession115.reset();
    m_avatarExpiry115.stop();
    setAvatarStories({}, true);
}

// MARK: Refresh and the sign-in watch

QCoro::Task<void> StatusesStore::refreshAvatarStories115()
{
    // A second caller joins the refresh under way instead of starting another feed walk.
    if (m_avatarRefresh115) {
        const SharedTask running = *m_avatarRefresh115;
        co_await running;
        co_return;
    }
    const APIRequestSession session = m_api.api().requestSession();
    const std::optional<User> user = m_session.user();
    if (!user || !session.scope.user || *session.scope.user != user->id || !m_api.api().isCurrent(session))
        co_return;
    adoptAvatarSession115(session);
    const QUuid identity = QUuid::createUuid();
    // Read after adopting the session and before the first request, so any record made during the
    // walk shows up as a difference.
    const quint64 mutation = m_avatarMutation115;
    // The identity has to be in place before the run starts, because the body compares itself with
    // it when it applies or fails.
    m_avatarRefreshID115 = identity;
    m_avatarRefreshCancel115 = CancelToken();
    QPointer<StatusesStore> self(this);
    const SharedTask run = SharedTask::run(refreshBody115(session, identity, mutation, m_avatarRefreshCancel115));
    // A run that finished without suspending is not stored, so that no later caller joins a task
    // that is already over.
    if (!run.isDone())
        m_avatarRefresh115 = run;
    co_await run;
    // After a reset another refresh may have taken these members, and its entries must be left
    // alone.
    if (self && self->m_avatarRefreshID115 == identity) {
        self->m_avatarRefresh115.reset();
        self->m_avatarRefreshID115.reset();
    }
}

// Walks the whole feed into a local hash and puts it in place of the ring records in one step at
// the end, so the rings do not show a half-read feed. With stories it reads contacts, then public,
// then the user's own; otherwise it pages the statuses feed.
QCoro::Task<void> StatusesStore::refreshBody115(APIRequestSession session, QUuid identity, quint64 mutation,
                                                CancelToken cancel)
{
    QPointer<StatusesStore> self(this);
    const TaskContext ctx(session, cancel);
    const std::optional<StoriesAPI114> stories = m_stories114 ? std::optional<StoriesAPI114>(*m_stories114) : std::nullopt;
    const StatusesAPI api = m_api;
    QHash<QString, StatusItem> collected;
    // With 7 places left it asks for at most 7 items. At the bound it still asks for 1, because
    // only another read can tell a feed that ends exactly there from one that goes on.
    const auto limit = [&collected] {
        const qsizetype count = collected.size();
        return count < avatarItemsBound115 ? int(std::min<qsizetype>(avatarPageLimit115, avatarItemsBound115 - count)) : 1;
    };
    const auto collect = [&collected](StatusItem item) {
        const QString id = item.id;
        // Keyed by id, so a story met in both passes takes one place. Going over the bound ends
        // the whole refresh.
        collected.insert(id, std::move(item));
        if (collected.size() > avatarItemsBound115)
            throw StoryReadError114(StoryReadError114::Case::paginationLimit);
    };
    bool apply = false;
    try {
        if (stories) {
            if (cancel.isCancelled())
                throw StoryReadError114(StoryReadError114::Case::paginationLimit);
            StoryRead114::Scope pass = StoryRead114::Scope::contacts;
            std::optional<StoryRead114::Cursor> cursor;
            QSet<QString> ids;
            QSet<QString> cursors;
            int pages = 0;
            for (;;) {
                auto reading = stories->feed(pass, cursor, limit(), session, ctx);
                const StoryRead114::Page page = co_await std::move(reading);
                // Checked after each wait, before the page is used. Throwing leads to the handler
                // below, which returns at once if the store is gone.
                if (!self || cancel.isCancelled() || !isStoryUserID(session.scope.user))
                    throw CancellationError();
                for (const StoryRead114::Item& item : page.items) {
                    // An id seen twice within one pass means the paging is going round, and the
                    // walk would not end by itself.
                    if (ids.contains(item.id))
                        throw StoryReadError114(StoryReadError114::Case::paginationCycle);
                    ids.insert(item.id);
                }
                for (const StoryRead114::Item& item : page.items)
                    collect(StatusItem::fromStory114(item));
                if (page.nextCursor) {
                    if (cursors.contains(page.nextCursor->rawValue))
                        throw StoryReadError114(StoryReadError114::Case::paginationCycle);
                    cursors.insert(page.nextCursor->rawValue);
                    cursor = page.nextCursor;
                } else if (pass == StoryRead114::Scope::contacts) {
                    // The public pass starts with empty sets, because a story already met among
                    // the contacts is no sign of a cycle there.
                    pass = StoryRead114::Scope::public_;
                    ids.clear();
                    cursors.clear();
                    cursor.reset();
                } else {
                    break;
                }
                // The count runs across both passes and is tested before it is raised, so page
                // 2002 is the last one read if the feed still goes on.
                if (pages >= 2001 || cancel.isCancelled())
                    throw StoryReadError114(StoryReadError114::Case::paginationLimit);
                ++pages;
            }
            // The user's own stories are read by author as well; an item already collected from
            // the feed is replaced under its id.
            auto own = stories->byAuthor(*session.scope.user, session, ctx);
            const std::vector<StoryRead114::Item> mine = co_await std::move(own);
            if (!self)
                co_return;
            for (const StoryRead114::Item& item : mine)
                collect(StatusItem::fromStory114(item));
            // A cancel noticed only here leaves the records as they were, while an exception goes
            // through the failure step below.
            apply = !cancel.isCancelled();
        } else {
            if (cancel.isCancelled())
                throw CancellationError();
            std::optional<QString> cursor;
            QSet<QString> used;
            for (;;) {
                auto reading = api.feed(cursor, limit(), ctx);
                const std::vector<StatusItem> page = co_await std::move(reading);
                if (!self)
                    co_return;
                // In this feed an empty page marks the end; a short page does not.
                if (page.empty()) {
                    apply = !cancel.isCancelled();
                    break;
                }
                // A page without a single new id means the cursor did not move the feed forward,
                // so asking again would repeat it.
                if (std::all_of(page.begin(), page.end(), [&](const StatusItem& s) { return collected.contains(s.id); }))
                    throw StoryReadError114(StoryReadError114::Case::paginationCycle);
                // The last id of a page serves as the cursor for the next one.
                const QString next = page.back().id;
                if (used.contains(next))
                    throw StoryReadError114(StoryReadError114::Case::paginationCycle);
                used.insert(next);
                for (const StatusItem& item : page)
                    collect(item);
                if (cancel.isCancelled())
                    throw CancellationError();
                cursor = next;
            }
        }
    } catch (...) {
        if (!self)
            co_return;
        // The failure step: the records go when nothing newer touched them and the
        // sign-in they were read for still holds.
        if (self->m_avatarRefreshID115 == identity && self->m_avatarMutation115 == mutation
            && self->m_api.api().isCurrent(session)) {
            // The grouping is emptied before the records it points into.
            self->m_avatarAuthors115.clear();
            self->m_avatarItems115.clear();
            self->m_avatarCompleteAuthors115.clear();
            self->reconcileAvatarStories115(self->m_now());
        }
        co_return;
    }
    if (!self || !apply)
        co_return;
    const std::optional<User> user = self->m_session.user();
    // The same conditions as at the start are tested again, since a reset, another record or a
    // change of account may have come during the waits.
    if (self->m_avatarRefreshID115 != identity || self->m_avatarMutation115 != mutation
        || !self->m_api.api().isCurrent(session) || !user || !session.scope.user || user->id != *session.scope.user)
        co_return;
    self->m_avatarAuthors115.clear();
    self->m_avatarItems115.clear();
    self->m_avatarCompleteAuthors115.clear();
    for (auto it = collected.begin(); it != collected.end(); ++it) {
        // Denials made before this run still hold; a later one has moved the counter and ended it
        // above.
        if (self->m_avatarDeniedStoryIDs115.contains(it.key()))
            continue;
        // The author id is read before the next line moves the item out of the hash.
        self->m_avatarCompleteAuthors115.insert(it.value().author.id);
        self->m_avatarItems115.insert(it.key(), std::move(it.value()));
    }
    self->reconcileAvatarStories115(self->m_now());
}

void StatusesStore::setAvatarSessionWatch115(bool active)
{
    m_avatarWatchActive115 = active;
    if (active)
        startAvatarSessionWatch115();
    else
        m_avatarWatch115.stop();
}

// Called both when the watch is switched on and when a session is adopted. The timer starts once
// both are present, whichever came first, and is not restarted if it already runs.
void StatusesStore::startAvatarSessionWatch115()
{
    if (!m_avatarWatchActive115 || m_avatarWatch115.isActive() || !m_avatarSession115)
        return;
    m_avatarWatch115.start();
}

// Looks at the sign-in on each interval. Without a user, or when the request session names another
// one, the rings are cleared. If only the session was renewed, they are cleared and read again
// under the new one.
void StatusesStore::watchTick115()
{
    if (!m_avatarWatchActive115 || !m_avatarSession115) {
        m_avatarWatch115.stop();
        return;
    }
    const std::optional<User> user = m_session.user();
    if (!user) {
        resetAvatarStories115();
        return;
    }
    const APIRequestSession current = m_api.api().requestSession();
    if (!current.scope.user || *current.scope.user != user->id) {
        resetAvatarStories115();
        return;
    }
    if (m_api.api().isCurrent(*m_avatarSession115))
        return;
    // The reset stops the watch and forgets the session; adopting the current session starts the
    // watch again.
    resetAvatarStories115();
    adoptAvatarSession115(m_api.api().requestSession());
    QPointer<StatusesStore> self(this);
    // The task runs on without being awaited, so the store is passed as a QPointer parameter kept
    // in the coroutine frame.
    SharedTask::run([](QPointer<StatusesStore> store) -> QCoro::Task<void> {
        if (store) {
            auto refreshing = store->refreshAvatarStories115();
            co_await std::move(refreshing);
        }
    }(self));
}

// MARK: Sign-out

void StatusesStore::reset()
{
    // Ends what belongs to the sign-in: ring records first, then the saved viewed marks, the
    // viewer, the loaded state and the paging fields.
    resetAvatarStories115();
    if (m_viewedScope075)
        m_api.saveViewed075({}, *m_viewedScope075);
    // The counters move before the first changed signal of the viewer's close, so author loads,
    // gates and view reports made earlier are already stale by then.
    ++m_generation;
    ++m_viewAccountGeneration075;
    closeViewer075();
    m_viewedMemory075.reset();
    m_avatarSeen115.clear();
    ++m_viewedRevision075;
    m_state = State::idle();
    reconcileAvatarStories115(m_now());
    m_isPublicFeed114 = false;
    m_storiesCursor114.reset();
    m_storiesSession114.reset();
    m_storiesCursors114.clear();
    m_isLoadingMore = false;
    m_reachedEnd = false;
    m_page = 0;
    m_isGrid = false;
    m_openedOnce = false;
    m_likesInFlight.clear();
    m_shareIds.clear();
    m_openComments.clear();
    // The first load's answer would be dropped anyway (the generation moved); its request ends now.
    m_loadCancel.cancel();
    // A cancelled token stays cancelled, so the next load needs a new one.
    m_loadCancel = CancelToken();
    m_isTabVisible = false;
    Q_EMIT changed();
}

} // namespace qelt
