/*
 * Connects the administration pages to their stores: reads pass straight through, and the stores'
 * change signals are re-emitted as the ports' own. Work that has to be awaited runs as a coroutine
 * started on the port's m_tasks. Such a task captures its store and, when it has an answer to
 * give, a QPointer to the port instead of `this`; after the await it asks the cancel token and
 * that pointer before it emits. Three of the ports hold their store by shared_ptr, which the tasks
 * copy, while the reports port only watches its store and answers with empty values once it is
 * gone.
 */
#include "AdminStorePorts/AdminStorePorts.h"

#include "Announcements/AnnouncementsStore.h"
#include "SafetyStores/AdminConsole.h"
#include "SafetyStores/AdminReportsStore.h"
#include "CommunityKit/CommunityText.h"
#include "Moderation/ModerationStore.h"
#include "Moderation/ModerationText.h"
#include "Support/Error.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace qelt {

// The store comes in as a unique_ptr but is kept as a shared_ptr, so that a running task can own
// it together with the port.
StoreAnnouncements::StoreAnnouncements(std::unique_ptr<AnnouncementsStore> store, QObject* parent)
    : AnnouncementsPort(parent), m_store(std::move(store))
{
    // Signal to signal: the port adds no state of its own, so a page that hears the change reads
    // the new values through the getters below.
    connect(m_store.get(), &AnnouncementsStore::stateChanged, this, &AnnouncementsPort::stateChanged);
    connect(m_store.get(), &AnnouncementsStore::itemsChanged, this, &AnnouncementsPort::itemsChanged);
}

StoreAnnouncements::~StoreAnnouncements() = default;

// A reference into the store, not a snapshot: copy the list if it must outlast a later change. An
// absent list is a different answer from an empty one.
const std::optional<QList<Announcement>>& StoreAnnouncements::items() const { return m_store->items(); }
bool StoreAnnouncements::isLoading() const { return m_store->isLoading(); }
std::optional<QString> StoreAnnouncements::loadError() const { return m_store->loadError(); }

void StoreAnnouncements::load()
{
    m_store->load();
}

void StoreAnnouncements::refreshSoon()
{
    m_store->refreshSoon();
}

void StoreAnnouncements::markSeen()
{
    // Only the store is captured, since nothing is reported back to the page when the marking
    // ends.
    std::shared_ptr<AnnouncementsStore> store = m_store;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        auto marking = store->markSeen();
        co_await std::move(marking);
    });
}

// Answers through signals, not a return value. A failure carries the text back with its message,
// so the page can keep it as a draft.
void StoreAnnouncements::publish(QString text)
{
    QPointer<StoreAnnouncements> self(this);
    std::shared_ptr<AnnouncementsStore> store = m_store;
    m_tasks.start([self, store, text](CancelToken cancel) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            auto publishing = store->publish(text);
            co_await std::move(publishing);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!CommunityText::isCancellation(error))
                failure = CommunityText::error(error);
        }
        // The page may have closed during the await, so both are asked before `self` is used; a
        // null QPointer must not be emitted through.
        if (cancel.isCancelled() || !self)
            co_return;
        if (failure)
            Q_EMIT self->publishFailed(text, *failure);
        else
            Q_EMIT self->published();
    });
}

StoreModeration::StoreModeration(std::unique_ptr<ModerationStore> store, QObject* parent)
    : ModerationPort(parent), m_store(std::move(store))
{
    connect(m_store.get(), &ModerationStore::stateChanged, this, &ModerationPort::stateChanged);
    connect(m_store.get(), &ModerationStore::itemsChanged, this, &ModerationPort::itemsChanged);
    connect(m_store.get(), &ModerationStore::busyIdsChanged, this, &ModerationPort::busyIdsChanged);
}

StoreModeration::~StoreModeration() = default;

const QList<PendingFamily>& StoreModeration::families() const { return m_store->families(); }
const QList<PendingContent>& StoreModeration::content() const { return m_store->content(); }
bool StoreModeration::isFamilyBusy(const QString& familyId) const { return m_store->isFamilyBusy(familyId); }
bool StoreModeration::isBusy(const PendingContent& content) const { return m_store->isBusy(content); }
bool StoreModeration::loaded() const { return m_store->loaded(); }
bool StoreModeration::isEmpty() const { return m_store->isEmpty(); }
bool StoreModeration::showsSpinner() const { return m_store->showsSpinner(); }

void StoreModeration::load()
{
    m_store->load();
}

// Unlike load(), this tells the page when the work is over. The signal carries no result: the
// lists are read from the getters.
void StoreModeration::refresh()
{
    QPointer<StoreModeration> self(this);
    std::shared_ptr<ModerationStore> store = m_store;
    m_tasks.start([self, store](CancelToken cancel) -> QCoro::Task<void> {
        auto refreshing = store->refresh();
        co_await std::move(refreshing);
        if (!cancel.isCancelled() && self)
            Q_EMIT self->refreshEnded();
    });
}

namespace {

// A decision and the notice it ends with; none when nothing was sent or it was cancelled.
QCoro::Task<std::optional<QString>> decided(QCoro::Task<bool> deciding, QString done)
{
    // Folds the outcomes into one optional text, so the two callers need no try of their own. The
    // co_await rethrows what the decision failed with, which is why it stands inside the try. True
    // gives `done`, false gives none, and an error gives its message.
    try {
        const bool sent = co_await std::move(deciding);
        co_return sent ? std::optional<QString>(done) : std::nullopt;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (CommunityText::isCancellation(failure))
            co_return std::nullopt;
        co_return CommunityText::error(failure);
    }
}

} // namespace

void StoreModeration::decideFamily(QString familyId, bool approve)
{
    // The task keeps the store: a decision started here still lands after the page closes.
    QPointer<StoreModeration> self(this);
    std::shared_ptr<ModerationStore> store = m_store;
    m_tasks.start([self, store, familyId, approve](CancelToken cancel) -> QCoro::Task<void> {
        // The success wording is passed in beforehand and comes back only if the decision was
        // sent. With approve false and a sent decision, the notice is familyDecision(false); with
        // nothing sent, `text` is empty and the page hears nothing.
        auto deciding = decided(store->decideFamily(familyId, approve), ModerationText::familyDecision(approve));
        const std::optional<QString> text = co_await std::move(deciding);
        if (!cancel.isCancelled() && self && text)
            Q_EMIT self->notice(*text);
    });
}

// `content` is taken and captured by value: the task may outlast the list entry it was started
// from.
void StoreModeration::decideContent(PendingContent content, bool approve)
{
    QPointer<StoreModeration> self(this);
    std::shared_ptr<ModerationStore> store = m_store;
    m_tasks.start([self, store, content, approve](CancelToken cancel) -> QCoro::Task<void> {
        auto deciding = decided(store->decideContent(content, approve), ModerationText::contentDecision(approve));
        const std::optional<QString> text = co_await std::move(deciding);
        if (!cancel.isCancelled() && self && text)
            Q_EMIT self->notice(*text);
    });
}

// The store is not owned here. The QPointer turns null by itself when the store is destroyed, so
// the methods below test it before use.
StoreAdminReports::StoreAdminReports(AdminReportsStore& store, QObject* parent)
    : AdminReportsPort(parent), m_store(&store)
{
    connect(&store, &AdminReportsStore::stateChanged, this, &AdminReportsPort::stateChanged);
    connect(&store, &AdminReportsStore::busyChanged, this, &AdminReportsPort::busyChanged);
}

StoreAdminReports::~StoreAdminReports() = default;

// False once the store has been destroyed, which tells a page that the empty answers below do not
// come from a live queue.
bool StoreAdminReports::present() const { return bool(m_store); }

const AdminReportsPort::State& StoreAdminReports::state() const
{
    // Static because the method returns a reference: the fallback has to outlive the call. The
    // same holds for the empty list and the empty set below.
    static const State idle = State::idle();
    return m_store ? m_store->state() : idle;
}

const std::vector<AdminReport>& StoreAdminReports::items() const
{
    static const std::vector<AdminReport> none;
    return m_store ? m_store->items() : none;
}

bool StoreAdminReports::loadingMore() const { return m_store && m_store->loadingMore(); }
std::optional<QString> StoreAdminReports::nextBefore() const { return m_store ? m_store->nextBefore() : std::nullopt; }

const QSet<QString>& StoreAdminReports::busy() const
{
    static const QSet<QString> none;
    return m_store ? m_store->busy() : none;
}


void StoreAdminReports::refreshSoon()
{
    if (m_store)
        m_store->refreshSoon();
}

// Ends with refreshEnded() even when the store is already gone, so a caller waiting for the end is
// not left waiting. loadMore() and resolve() differ: without a store they return with no signal.
void StoreAdminReports::refresh()
{
    QPointer<StoreAdminReports> self(this);
    QPointer<AdminReportsStore> store = m_store;
    m_tasks.start([self, store](CancelToken cancel) -> QCoro::Task<void> {
        // The store may go first: awaited only while it lasts.
        if (store) {
            // The pointer does not keep the store alive, so nothing after the await touches the
            // store again.
            auto refreshing = store->refresh();
            co_await std::move(refreshing);
        }
        if (!cancel.isCancelled() && self)
            Q_EMIT self->refreshEnded();
    });
}

void StoreAdminReports::loadMore()
{
    QPointer<AdminReportsStore> store = m_store;
    if (!store)
        return;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        auto loading = store->loadMore();
        co_await std::move(loading);
    });
}

void StoreAdminReports::resolve(AdminReport report, AdminReportAction action)
{
    QPointer<StoreAdminReports> self(this);
    QPointer<AdminReportsStore> store = m_store;
    if (!store)
        return;
    m_tasks.start([self, store, report, action](CancelToken cancel) -> QCoro::Task<void> {
        auto resolving = store->resolve(report, action);
        const std::optional<QString> failure = co_await std::move(resolving);
        // One signal serves both outcomes: the failure's message if there is one, otherwise the
        // done text for the action taken.
        if (!cancel.isCancelled() && self)
            Q_EMIT self->resolved(failure ? *failure : qelt::doneText(action));
    });
}

StoreAdminConsole::StoreAdminConsole(std::shared_ptr<AdminStore> store, Picture picture, QObject* parent)
    : AdminConsolePort(parent), m_store(std::move(store)), m_picture(std::move(picture))
{
    // Read from the member, because the `store` parameter was moved from above and is now empty.
    AdminStore* s = m_store.get();
    // The shared store can outlive this port. Qt drops these connections when the port is
    // destroyed, so a later change does not reach it.
    connect(s, &AdminStore::statsChanged, this, &AdminConsolePort::statsChanged);
    connect(s, &AdminStore::usersChanged, this, &AdminConsolePort::usersChanged);
    connect(s, &AdminStore::busyChanged, this, &AdminConsolePort::busyChanged);
    connect(s, &AdminStore::heritageChanged, this, &AdminConsolePort::heritageChanged);
    connect(s, &AdminStore::diskChanged, this, &AdminConsolePort::diskChanged);
    connect(s, &AdminStore::cleanupChanged, this, &AdminConsolePort::cleanupChanged);
}

StoreAdminConsole::~StoreAdminConsole() = default;

const FetchState<AdminStats>& StoreAdminConsole::stats() const { return m_store->stats(); }
const FetchState<std::vector<AdminUser>>& StoreAdminConsole::users() const { return m_store->users(); }
const QSet<QString>& StoreAdminConsole::busyUsers() const { return m_store->busyUsers(); }
bool StoreAdminConsole::isUploadingHeritage() const { return m_store->isUploadingHeritage(); }
std::optional<QString> StoreAdminConsole::heritageImageURL() const { return m_store->heritageImageURL(); }
QString StoreAdminConsole::heritageButtonTitle() const { return m_store->heritageButtonTitle(); }
// False with the default Picture, which has no picker; replaceHeritage() then returns without
// doing anything.
bool StoreAdminConsole::canPickHeritage() const { return bool(m_picture.pick); }
const FetchState<DiskUsageReport>& StoreAdminConsole::disk() const { return m_store->disk(); }
const FetchState<CleanupReport>& StoreAdminConsole::cleanup() const { return m_store->cleanup(); }

void StoreAdminConsole::load()
{
    std::shared_ptr<AdminStore> store = m_store;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        auto loading = store->load();
        co_await std::move(loading);
    });
}

// The same store call as load(), but followed by a signal for a caller that waits for the end.
void StoreAdminConsole::reload()
{
    QPointer<StoreAdminConsole> self(this);
    std::shared_ptr<AdminStore> store = m_store;
    m_tasks.start([self, store](CancelToken cancel) -> QCoro::Task<void> {
        auto loading = store->load();
        co_await std::move(loading);
        if (!cancel.isCancelled() && self)
            Q_EMIT self->reloaded();
    });
}

// Runs at once, without a task. It only hands the text on; loadUsers() is a separate call.
void StoreAdminConsole::setQuery(QString query)
{
    m_store->setQuery(std::move(query));
}

void StoreAdminConsole::loadUsers()
{
    std::shared_ptr<AdminStore> store = m_store;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        auto loading = store->loadUsers();
        co_await std::move(loading);
    });
}

void StoreAdminConsole::toggleAdmin(AdminUser user)
{
    toggle(std::move(user), true);
}

void StoreAdminConsole::toggleActive(AdminUser user)
{
    toggle(std::move(user), false);
}

// `admin` picks which right is toggled and is not the new value: toggleActive(user) arrives here
// with false and runs the store's toggleActive. Success gives no notice; only a failure text is
// shown.
void StoreAdminConsole::toggle(AdminUser user, bool admin)
{
    // The task keeps the store: a toggle started here lands also after the page closed.
    QPointer<StoreAdminConsole> self(this);
    std::shared_ptr<AdminStore> store = m_store;
    m_tasks.start([self, store, user, admin](CancelToken cancel) -> QCoro::Task<void> {
        // The task made first: a temporary awaited inside the condition is destroyed twice.
        auto toggling = admin ? store->toggleAdmin(user) : store->toggleActive(user);
        const std::optional<QString> failure = co_await std::move(toggling);
        if (!cancel.isCancelled() && self && failure)
            Q_EMIT self->notice(*failure);
    });
}

void StoreAdminConsole::replaceHeritage(QWidget* over)
{
    // Nothing starts without a picker, or while the store is already uploading a picture.
    if (!m_picture.pick || m_store->isUploadingHeritage())
        return;
    QPointer<StoreAdminConsole> self(this);
    // The widget can be destroyed while the task lives; the picker is then given null instead of a
    // dangling pointer.
    QPointer<QWidget> window(over);
    std::shared_ptr<AdminStore> store = m_store;
    // The picture functions are copied into the task, because `remove` is needed after the upload,
    // when the port and its m_picture may be gone.
    m_tasks.start([self, store, picture = m_picture, window](CancelToken cancel) -> QCoro::Task<void> {
        std::optional<QString> path;
        std::optional<QString> failure;
        try {
            auto picking = picture.pick(window, heritageMaxSide);
            path = co_await std::move(picking);
        } catch (const Error& error) {
            // An Error brings its own description; anything else thrown gets the fixed text below.
            failure = AdminTexts::error(error.description());
        } catch (...) {
            failure = AdminTexts::error(QStringLiteral("картинка не открылась"));
        }
        // Both handlers only record their text, so the check before emitting is written once here.
        if (failure) {
            if (!cancel.isCancelled() && self)
                Q_EMIT self->notice(*failure);
            co_return;
        }
        // No path and no failure means the panel was cancelled: end quietly.
        if (!path)
            co_return;
        // The cancel token is not asked between the pick and the upload; only the notice
        // afterwards depends on it.
        auto uploading = store->uploadHeritage(*path);
        const std::optional<QString> message = co_await std::move(uploading);
        // The prepared copy is not left behind, whatever the answer.
        if (picture.remove)
            picture.remove(*path);
        if (!cancel.isCancelled() && self && message)
            Q_EMIT self->notice(*message);
    });
}

void StoreAdminConsole::loadDiskUsage()
{
    std::shared_ptr<AdminStore> store = m_store;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        auto loading = store->loadDiskUsage();
        co_await std::move(loading);
    });
}

// Reads the same figures as loadDiskUsage() and then announces the end with diskReloaded().
void StoreAdminConsole::reloadDiskUsage()
{
    QPointer<StoreAdminConsole> self(this);
    std::shared_ptr<AdminStore> store = m_store;
    m_tasks.start([self, store](CancelToken cancel) -> QCoro::Task<void> {
        auto loading = store->loadDiskUsage();
        co_await std::move(loading);
        if (!cancel.isCancelled() && self)
            Q_EMIT self->diskReloaded();
    });
}

void StoreAdminConsole::previewCleanup()
{
    std::shared_ptr<AdminStore> store = m_store;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        auto previewing = store->previewCleanup();
        co_await std::move(previewing);
    });
}

// Two steps in strict order: the figures are read again only after the cleanup has ended, or they
// could still count what it removes. The port is not captured, since the results reach the page
// through the store's signals.
void StoreAdminConsole::runCleanup()
{
    std::shared_ptr<AdminStore> store = m_store;
    m_tasks.start([store](CancelToken cancel) -> QCoro::Task<void> {
        auto running = store->runCleanup(false);
        co_await std::move(running);
        // What was removed shows in the figures too, while the pages are there to show them.
        if (cancel.isCancelled())
            co_return;
        auto reading = store->loadDiskUsage();
        co_await std::move(reading);
    });
}

} // namespace qelt
