/*
 * Adapts the statuses store, the seen book and the settings to the interface of the statuses
 * section, and a comments store to that of a thread. Getters pass the question on, and the
 * section's fall back to neutral answers when there is no store. Most actions start a coroutine in
 * m_tasks that awaits the store; those with something to tell then send a signal such as notice or
 * removed, if the job was not cancelled and the model still exists. Publishing runs outside
 * m_tasks and can outlast the model.
 */
#include "StatusesStore/StatusesSectionModel.h"

#include "Account/LocalSettingsStore.h"
#include "Api/APIError.h"
#include "SafetyStores/SafetyTexts.h"
#include "Statuses/StatusPlaybackGate.h"
#include "Statuses/StatusTexts.h"
#include "StatusesStore/StatusCommentsStore.h"
#include "StatusesStore/StatusGroups.h"
#include "StatusesStore/StatusesStore.h"
#include "Support/Error.h"

namespace qelt {

namespace {

// state() returns a reference, so the fallback has to be an object that outlives the call.
const StatusesSection::State& idleState()
{
    static const StatusesSection::State idle = StatusesSection::State::idle();
    return idle;
}

const QSet<QString>& noIDs()
{
    static const QSet<QString> none;
    return none;
}

} // namespace

// The store is required. The book and the settings may be null: then no id comes from the book,
// and the section counts as not muted.
StatusesSectionModel::StatusesSectionModel(StatusesStore& store, StatusSeenBook* seen, LocalSettingsStore* settings,
                                           QObject* parent)
    : StatusesSection(parent), m_store(&store), m_seen(seen), m_settings(settings)
{
    connect(&store, &StatusesStore::changed, this, &StatusesSection::changed);
    connect(&store, &QObject::destroyed, this, &StatusesSectionModel::storeGone);
    if (seen)
        connect(seen, &StatusSeenBook::idsChanged, this, &StatusesSection::changed);
    if (settings)
        connect(settings, &LocalSettingsStore::statusesMutedChanged, this, &StatusesSection::changed);
}

StatusesSectionModel::~StatusesSectionModel() = default;

// The order matters: the jobs end before changed() makes the views read the getters again.
void StatusesSectionModel::storeGone()
{
    // The account ended: what still runs for it says nothing more.
    m_tasks.end();
    Q_EMIT changed();
}

const StatusesSection::State& StatusesSectionModel::state() const
{
    return m_store ? m_store->state() : idleState();
}

std::vector<StatusItem> StatusesSectionModel::items() const
{
    return m_store ? m_store->items() : std::vector<StatusItem>();
}

// Joins the device's book with the ids the store itself holds as viewed. The set is a copy, so the
// book stays unchanged.
QSet<QString> StatusesSectionModel::seenIDs() const
{
    QSet<QString> seen = m_seen ? m_seen->ids() : QSet<QString>();
    if (m_store)
        seen.unite(m_store->viewedIDs075());
    return seen;
}

bool StatusesSectionModel::isLoadingMore() const
{
    return m_store && m_store->isLoadingMore();
}

// Without a store the list counts as finished, so there is no further page to ask for.
bool StatusesSectionModel::reachedEnd() const
{
    return !m_store || m_store->reachedEnd();
}

bool StatusesSectionModel::isPublishing() const
{
    return m_store && m_store->isPublishing();
}

bool StatusesSectionModel::isPublicFeed() const
{
    return m_store && m_store->isPublicFeed114();
}

QString StatusesSectionModel::photoHint() const
{
    return m_store ? m_store->photoHint() : QString();
}

bool StatusesSectionModel::canDelete(const StatusItem& item) const
{
    return m_store && m_store->canDelete(item);
}

const QSet<QString>& StatusesSectionModel::likesInFlight() const
{
    return m_store ? m_store->likesInFlight() : noIDs();
}

bool StatusesSectionModel::isMuted() const
{
    return m_settings && m_settings->statusesMuted();
}

int StatusesSectionModel::photoSeconds() const
{
    return m_store ? m_store->photoSeconds() : 5;
}

std::optional<QString> StatusesSectionModel::lifeLabel(const StatusItem& item, Date now) const
{
    return m_store ? m_store->lifeLabel(item, now) : std::nullopt;
}

// Wraps the gate's own onViewed so that a viewed status is also marked in the book. The user is
// noted now and compared when the mark arrives: a gate made for one user adds nothing to the book
// after a switch to another, and one made while signed out adds nothing at all.
std::unique_ptr<StatusPlaybackGate> StatusesSectionModel::makePlaybackGate(const StatusItem& item)
{
    if (!m_store)
        return nullptr;
    std::unique_ptr<StatusPlaybackGate> gate = m_store->makePlaybackGate(item);
    // The book takes the mark only for the sign-in the gate was made under.
    const std::optional<User> me = m_store->currentUser075();
    const std::optional<QString> owner = me ? std::optional<QString>(me->id) : std::nullopt;
    const auto kept = gate->onViewed;
    QPointer<StatusSeenBook> seen = m_seen;
    // Captures no pointer to the model, so the gate may outlive it; the book is held weakly and
    // tested before use.
    gate->onViewed = [seen, kept, owner](const QString& id) {
        if (kept)
            kept(id);
        if (seen && owner && seen->user() == owner)
            seen->markSeen(id);
    };
    return gate;
}

void StatusesSectionModel::setTabVisible(bool visible)
{
    if (m_store)
        m_store->setTabVisible(visible);
}

void StatusesSectionModel::setMuted(bool muted)
{
    if (m_settings)
        m_settings->setStatusesMuted(muted);
}

// Success sends no signal from here, since the store's own changed() is passed on. A failure shows
// as a notice while the job is not cancelled and the model exists.
void StatusesSectionModel::refresh()
{
    QPointer<StatusesSectionModel> self(this);
    QPointer<StatusesStore> store = m_store;
    m_tasks.start([self, store](CancelToken token) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto refreshing = store->refresh();
        const std::optional<QString> failure = co_await std::move(refreshing);
        if (!token.isCancelled() && self && failure)
            Q_EMIT self->notice(*failure);
    });
}

// Asks for a page when none is being loaded and the end is not reached. The outcome is not looked
// at, so nothing here turns a failed page into a notice.
void StatusesSectionModel::loadMore()
{
    QPointer<StatusesStore> store = m_store;
    if (!store || store->isLoadingMore() || store->reachedEnd())
        return;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto loading = store->loadMore();
        co_await std::move(loading);
    });
}

void StatusesSectionModel::selectPublicFeed(bool isPublic)
{
    QPointer<StatusesStore> store = m_store;
    m_tasks.start([store, isPublic](CancelToken) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto selecting = store->selectPublicFeed114(isPublic);
        co_await std::move(selecting);
    });
}

// Holds a copy of the item, because the feed it came from may be replaced during the request.
void StatusesSectionModel::like(const StatusItem& item)
{
    QPointer<StatusesSectionModel> self(this);
    QPointer<StatusesStore> store = m_store;
    m_tasks.start([self, store, item](CancelToken token) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto liking = store->toggleLike(item);
        const std::optional<QString> failure = co_await std::move(liking);
        if (!token.isCancelled() && self && failure)
            Q_EMIT self->notice(*failure);
    });
}

// Sends removed with the id after a success or a notice after a failure, one or the other; a
// cancelled job sends neither.
void StatusesSectionModel::remove(const StatusItem& item)
{
    QPointer<StatusesSectionModel> self(this);
    QPointer<StatusesStore> store = m_store;
    m_tasks.start([self, store, item](CancelToken token) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto deleting = store->deleteStatus(item);
        const std::optional<QString> failure = co_await std::move(deleting);
        if (token.isCancelled() || !self)
            co_return;
        if (failure)
            Q_EMIT self->notice(*failure);
        else
            Q_EMIT self->removed(item.id);
    });
}

StatusReportSubmit StatusesSectionModel::reportSubmit(const StatusItem& item)
{
    QPointer<StatusesStore> store = m_store;
    // On the stories contract a story is reported under the sign-in it was shown in.
    if (!store || !store->usesStories114())
        return {};
    // Read when the submit is made, not when it is run, so a later sign-in does not take its
    // place.
    const APIRequestSession session = store->requestSession114();
    return [store, item, session](ReportReason reason, std::optional<QString> comment)
               -> QCoro::Task<std::optional<QString>> {
        // None would read as success, so a vanished store answers with a text.
        if (!store)
            co_return std::optional<QString>(SafetyTexts::offline);
        auto reporting = store->report114(item, reason, std::move(comment), session);
        co_return co_await std::move(reporting);
    };
}

// Fetches one author's statuses and hands them over through authorFetched. A call takes a new run
// number, and its answer counts while that number is the latest: with run 1 waiting, a call for
// another author starts run 2, and the answer to run 1 finds 2 and is dropped.
void StatusesSectionModel::fetchAuthor(const QString& authorId)
{
    QPointer<StatusesStore> store = m_store;
    if (!store)
        return;
    const quint64 run = ++m_authorRun;
    QPointer<StatusesSectionModel> self(this);
    m_tasks.start([self, store, authorId, run](CancelToken token) -> QCoro::Task<void> {
        const auto current = [&] { return !token.isCancelled() && self && self->m_authorRun == run; };
        if (!store)
            co_return;
        const APIRequestSession session = store->requestSession114();
        std::vector<StatusItem> items;
        try {
            auto fetching = store->avatarAuthorItems115(authorId, session);
            items = co_await std::move(fetching);
        } catch (const CancellationError&) {
            // A cancelled fetch ends without a word; the catch-all below gives errors of other
            // types the network text.
            co_return;
        } catch (const APIError& error) {
            if (current())
                Q_EMIT self->notice(error.userMessage());
            co_return;
        } catch (...) {
            if (current())
                Q_EMIT self->notice(StatusTexts::networkError);
            co_return;
        }
        // The items belong to the sign-in they were asked under, so a changed session drops them
        // without a notice.
        if (!current() || !store || !store->isCurrent114(session))
            co_return;
        if (items.empty()) {
            Q_EMIT self->notice(StatusTexts::storiesGone);
            co_return;
        }
        Q_EMIT self->authorFetched(authorId, items);
    });
}

// Makes the waiting run outdated. The request itself goes on, and its answer is dropped.
void StatusesSectionModel::cancelAuthor()
{
    ++m_authorRun;
}

// Takes the caption and audience already chosen and feeds them to the store as ready answers to
// its questions. Without a store nothing is sent, the result stays Cancelled and `finished` is
// still called.
void StatusesSectionModel::publish(bool video, const QString& file, const QString& caption,
                                   StoryContract114::Audience audience, std::function<void()> finished)
{
    QPointer<StatusesSectionModel> self(this);
    QPointer<StatusesStore> store = m_store;
    // Not one of the section's jobs: a publish goes on after the views, and `finished`
    // lets its file go whatever happens.
    startDetached([self, store, video, file, caption, audience, finished]() -> QCoro::Task<void> {
        // The sheet asked both already: the questions answer at once.
        StatusesStore::CaptionQuestion askCaption = [caption]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(caption);
        };
        StatusesStore::AudienceQuestion askAudience =
            [audience]() -> QCoro::Task<std::optional<StoryContract114::Audience>> {
            co_return std::optional<StoryContract114::Audience>(audience);
        };
        StatusPublishResult result{StatusPublishResult::Cancelled{}};
        if (store) {
            if (video) {
                // A notice into a section already gone goes nowhere.
                StatusesStore::PublishNotice notice = [self](const QString& text) {
                    if (self)
                        Q_EMIT self->notice(text);
                };
                auto publishing = store->publishVideo(file, std::move(askCaption), std::move(notice),
                                                      std::move(askAudience));
                result = co_await std::move(publishing);
            } else {
                auto publishing = store->publishPhoto(file, std::move(askCaption), std::move(askAudience));
                result = co_await std::move(publishing);
            }
        }
        // Comes before the notice and does not depend on the model, so the file is let go even
        // when the section has closed.
        if (finished)
            finished();
        if (self) {
            if (const std::optional<QString> text = result.message())
                Q_EMIT self->notice(*text);
        }
    });
}

// The new thread owns its comments store, and the caller owns the thread.
std::unique_ptr<StatusThread> StatusesSectionModel::thread(const StatusItem& item)
{
    if (!m_store)
        return nullptr;
    return std::make_unique<StatusThreadModel>(m_store->commentsStore(item));
}

// The store must not be null: the getters below use it without a test, unlike the section's,
// because the model owns it for its whole life.
StatusThreadModel::StatusThreadModel(std::unique_ptr<StatusCommentsStore> store, QObject* parent)
    : StatusThread(parent), m_store(std::move(store))
{
    connect(m_store.get(), &StatusCommentsStore::changed, this, &StatusThread::changed);
}

StatusThreadModel::~StatusThreadModel()
{
    // Runs before the members are destroyed, so the jobs are ended while the store still exists.
    m_tasks.end();
}

const QString& StatusThreadModel::statusId() const
{
    return m_store->statusId();
}

const std::vector<StatusComment>& StatusThreadModel::items() const
{
    return m_store->items();
}

bool StatusThreadModel::isLoading() const
{
    return m_store->isLoading();
}

bool StatusThreadModel::isSending() const
{
    return m_store->isSending();
}

bool StatusThreadModel::canDelete(const StatusComment& comment) const
{
    return m_store->canDelete(comment);
}

// The ticket goes up by one with each call and comes back in loadFailed, so a caller holding 2 can
// tell that a failure for 1 belongs to an earlier load. Older loads are not cancelled here.
quint64 StatusThreadModel::load()
{
    const quint64 ticket = ++m_loads;
    QPointer<StatusThreadModel> self(this);
    QPointer<StatusCommentsStore> store = m_store.get();
    m_tasks.start([self, store, ticket](CancelToken token) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto loading = store->load();
        const std::optional<QString> failure = co_await std::move(loading);
        if (!token.isCancelled() && self && failure)
            Q_EMIT self->loadFailed(ticket, *failure);
    });
    return ticket;
}

// On success the signal carries the text as it was given, though the store posts it trimmed. A
// failure becomes a notice, and an ignored send gives no signal.
void StatusThreadModel::send(const QString& text)
{
    QPointer<StatusThreadModel> self(this);
    QPointer<StatusCommentsStore> store = m_store.get();
    m_tasks.start([self, store, text](CancelToken token) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto sending = store->send(text);
        const StatusCommentSendResult result = co_await std::move(sending);
        if (token.isCancelled() || !self)
            co_return;
        if (std::holds_alternative<StatusCommentSendResult::Sent>(result.value))
            Q_EMIT self->sent(text);
        else if (const auto* failed = std::get_if<StatusCommentSendResult::Failed>(&result.value))
            Q_EMIT self->notice(failed->message);
    });
}

// A success needs no signal of its own: the store drops the comment and its changed() is passed
// on.
void StatusThreadModel::remove(const StatusComment& comment)
{
    QPointer<StatusThreadModel> self(this);
    QPointer<StatusCommentsStore> store = m_store.get();
    m_tasks.start([self, store, comment](CancelToken token) -> QCoro::Task<void> {
        if (!store)
            co_return;
        auto removing = store->remove(comment);
        const std::optional<QString> failure = co_await std::move(removing);
        if (!token.isCancelled() && self && failure)
            Q_EMIT self->notice(*failure);
    });
}

StatusReportSubmit StatusThreadModel::reportSubmit(const StatusComment& comment)
{
    // A story's comments are reported on the stories contract.
    if (!m_store->usesProtectedReports114())
        return {};
    QPointer<StatusCommentsStore> store = m_store.get();
    // Holds the store weakly, as the submit may be run after the thread has closed.
    return [store, comment](ReportReason reason, std::optional<QString> detail) -> QCoro::Task<std::optional<QString>> {
        if (!store)
            co_return std::optional<QString>(SafetyTexts::offline);
        auto reporting = store->report114(comment, reason, std::move(detail));
        co_return co_await std::move(reporting);
    };
}

} // namespace qelt
