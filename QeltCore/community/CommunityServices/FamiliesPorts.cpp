/*
 * Puts each families store behind a port that forwards its state, folds its change signals into
 * one, and runs most operations as jobs in the port's own TaskOwner. A job captures the store and
 * its arguments but not the port, which is handed to the end handler when the outcome is to be
 * worded and emitted. The memberships port only watches a store the account owns and copes with
 * its absence; the other ports share ownership of theirs and need one that is not null.
 * FamiliesPagesPort makes the ports from the account's container.
 */
#include "CommunityServices/FamiliesPorts.h"

#include "CommunityServices/CommunityServices.h"
#include "CommunityKit/PortJobs.h"
#include "Families/FamiliesText.h"

#include <QtCore/QFile>

namespace qelt {

// The memberships.

MyFamiliesPort::MyFamiliesPort(MyFamiliesStore* store) : m_store(store), m_tasks(std::make_unique<TaskOwner>())
{
    // A null store is allowed: the port then reports no items and no error, and load and refresh
    // do nothing.
    if (!store)
        return;
    connect(store, &RemoteListStoreBase::itemsChanged, this, &MyFamiliesPort::changed);
    connect(store, &RemoteListStoreBase::loadErrorChanged, this, &MyFamiliesPort::changed);
}

// Defined here because destroying the unique_ptr needs the whole TaskOwner type, which the header
// only declares.
MyFamiliesPort::~MyFamiliesPort() = default;

const std::optional<QList<Membership>>& MyFamiliesPort::items() const
{
    // Static because a reference to it is returned. It holds no list at all, which a page can tell
    // from a loaded list with no memberships.
    static const std::optional<QList<Membership>> none;
    return m_store ? m_store->items() : none;
}

const std::optional<QString>& MyFamiliesPort::loadError() const
{
    static const std::optional<QString> none;
    return m_store ? m_store->loadError() : none;
}

void MyFamiliesPort::load()
{
    if (m_store)
        m_store->load();
}

void MyFamiliesPort::refresh()
{
    if (m_store)
        m_store->refreshSoon();
}

void MyFamiliesPort::create(const QString& name, const QString& description)
{
    // A weak pointer goes into the job, so a running creation does not keep the account's store
    // alive.
    QPointer<MyFamiliesStore> store = m_store;
    runPortJob<MyFamiliesPort>(
        this, *m_tasks,
        [store, name, description]() -> QCoro::Task<void> {
            // The store may have gone before the job's body runs; this ends the job as a
            // cancellation, with no error text.
            if (!store)
                throw CancellationError();
            co_await store->create(name, description);
        },
        [](MyFamiliesPort& port, const std::exception_ptr& failure) {
            // Success gives (true, ""), a cancellation (false, "") and a refusal (false, its
            // text), so an empty error alone does not mean the family was created.
            const bool quiet = !failure || CommunityText::isCancellation(failure);
            Q_EMIT port.createEnded(!failure, quiet ? QString() : FamiliesText::createError(failure));
        });
}

// The search.

FindFamilyPort::FindFamilyPort(std::shared_ptr<FindFamilyStore> store)
    : m_store(std::move(store)), m_tasks(std::make_unique<TaskOwner>())
{
    // The parameter is empty after the move, so the connections go through m_store. Qt drops them
    // with the port, even if a running job still holds the store.
    connect(m_store.get(), &FindFamilyStore::resultsChanged, this, &FindFamilyPort::changed);
    connect(m_store.get(), &FindFamilyStore::joinedIdsChanged, this, &FindFamilyPort::changed);
    connect(m_store.get(), &FindFamilyStore::isSearchingChanged, this, &FindFamilyPort::changed);
}

FindFamilyPort::~FindFamilyPort() = default;

const QList<Family>& FindFamilyPort::results() const { return m_store->results(); }
bool FindFamilyPort::isSearching() const { return m_store->isSearching(); }
const QSet<QString>& FindFamilyPort::joinedIds() const { return m_store->joinedIds(); }

void FindFamilyPort::search(const QString& query)
{
    // The store keeps the newest answer and its own progress; a failed search shows none.
    runPortJob<FindFamilyPort>(this, *m_tasks, [store = m_store, query] { return store->search(query); }, {});
}

void FindFamilyPort::join(const QString& familyId)
{
    // The captured shared pointer keeps the store alive until the job lets go of it. The family's
    // id is captured twice, for the request and for the signal, so that a page with several joins
    // running can match each ending to its family.
    runPortJob<FindFamilyPort>(
        this, *m_tasks, [store = m_store, familyId] { return store->join(familyId); },
        [familyId](FindFamilyPort& port, const std::exception_ptr& failure) {
            if (failure && CommunityText::isCancellation(failure)) {
                Q_EMIT port.joinEnded(familyId, QString());
                return;
            }
            // Success and refusal both arrive as a text to show; only a cancellation gives an
            // empty one.
            Q_EMIT port.joinEnded(familyId, failure ? CommunityText::error(failure) : FamiliesText::joinSentMessage);
        });
}

// One family.

FamilyDetailPort::FamilyDetailPort(std::shared_ptr<FamilyDetailStore> store)
    : m_store(std::move(store)), m_tasks(std::make_unique<TaskOwner>())
{
    connect(m_store.get(), &RemoteDetailsStoreBase::stateChanged, this, &FamilyDetailPort::changed);
}

FamilyDetailPort::~FamilyDetailPort() = default;

const std::optional<FamilyDetail>& FamilyDetailPort::detail() const { return m_store->detail(); }
bool FamilyDetailPort::isLoading() const { return m_store->isLoading(); }
const std::optional<QString>& FamilyDetailPort::loadError() const { return m_store->loadError(); }
bool FamilyDetailPort::isUploadingCrest() const { return m_store->isUploadingCrest(); }
void FamilyDetailPort::load() { m_store->load(); }

void FamilyDetailPort::refresh()
{
    // With no end handler the port emits nothing of its own when this ends; the page learns of the
    // result through the store's state and changed.
    runPortJob<FamilyDetailPort>(this, *m_tasks, [store = m_store] { return store->refresh(); }, {});
}

void FamilyDetailPort::uploadCrest(const QString& path)
{
    // The path must name a file this job may delete, not the user's original. The captures live in
    // the closure rather than in the coroutine's frame, and path is read after the await, so the
    // closure has to last until the task ends.
    runPortJob<FamilyDetailPort>(
        this, *m_tasks,
        [store = m_store, path]() -> QCoro::Task<void> {
            std::exception_ptr failure;
            try {
                co_await store->uploadCrest(path);
            } catch (...) {
                // Caught whatever its type, a cancellation included, so the removal below runs
                // before the failure goes on to the end handler.
                failure = std::current_exception();
            }
            // The prepared copy is a private picture: it goes once the upload has ended either way.
            QFile::remove(path);
            if (failure)
                std::rethrow_exception(failure);
        },
        [](FamilyDetailPort& port, const std::exception_ptr& failure) {
            if (failure && CommunityText::isCancellation(failure))
                return;
            Q_EMIT port.crestEnded(failure ? CommunityText::error(failure) : FamiliesText::crestUpdated);
        });
}

// A moderator's queues.

FamilyModerationPort::FamilyModerationPort(std::shared_ptr<FamilyModerationStore> store)
    : m_store(std::move(store)), m_tasks(std::make_unique<TaskOwner>())
{
    connect(m_store.get(), &FamilyModerationStore::changed, this, &FamilyModerationPort::changed);
}

FamilyModerationPort::~FamilyModerationPort() = default;

const std::optional<QList<JoinRequest>>& FamilyModerationPort::joinRequests() const { return m_store->joinRequests(); }
const std::optional<QList<TreeChangeRequest>>& FamilyModerationPort::treeRequests() const
{
    return m_store->treeRequests();
}
const std::optional<QString>& FamilyModerationPort::joinError() const { return m_store->joinError(); }
const std::optional<QString>& FamilyModerationPort::treeError() const { return m_store->treeError(); }
bool FamilyModerationPort::isBusy(const QString& id) const { return m_store->isBusy(id); }
void FamilyModerationPort::load() { m_store->load(); }

void FamilyModerationPort::refresh(Queue queue)
{
    runPortJob<FamilyModerationPort>(
        this, *m_tasks,
        [store = m_store, queue] { return queue == Queue::joins ? store->refreshJoins() : store->refreshTree(); }, {});
}

void FamilyModerationPort::decide(Queue queue, const QString& requestId, bool approve)
{
    runPortJob<FamilyModerationPort>(
        this, *m_tasks,
        [store = m_store, queue, requestId, approve] {
            // The queue picks the request: (Queue::tree, id, false) calls decideTree(id, false).
            // An id is therefore meaningful only together with its queue.
            return queue == Queue::joins ? store->decideJoin(requestId, approve) : store->decideTree(requestId, approve);
        },
        [](FamilyModerationPort& port, const std::exception_ptr& failure) {
            // An empty text emits nothing, so a decision that succeeds is not announced by notice.
            if (const QString error = wordedFailure(failure); !error.isEmpty())
                Q_EMIT port.notice(error);
        });
}

// The account's families.

FamiliesPagesPort::FamiliesPagesPort() = default;
// The container is watched, not owned, and copies of this object watch the same one.
FamiliesPagesPort::FamiliesPagesPort(CommunityServices* community) : m_community(community) {}
FamiliesPagesPort::~FamiliesPagesPort() = default;
FamiliesPagesPort::FamiliesPagesPort(const FamiliesPagesPort&) = default;
FamiliesPagesPort& FamiliesPagesPort::operator=(const FamiliesPagesPort&) = default;

std::shared_ptr<MyFamiliesPort> FamiliesPagesPort::myFamilies() const
{
    // Unlike its siblings this never returns null: without a container the page gets a port whose
    // isAvailable() is false. Each call makes a new port over the account's one list.
    return std::make_shared<MyFamiliesPort>(m_community ? &m_community->myFamilies() : nullptr);
}

std::shared_ptr<FindFamilyPort> FamiliesPagesPort::findFamily() const
{
    if (!m_community)
        return nullptr;
    // The new store passes from the factory's unique_ptr into the port's shared one, so each page
    // searches with results of its own.
    return std::make_shared<FindFamilyPort>(m_community->findFamilyStore());
}

std::shared_ptr<FamilyDetailPort> FamiliesPagesPort::familyDetail(const QString& familyId) const
{
    if (!m_community)
        return nullptr;
    return std::make_shared<FamilyDetailPort>(m_community->familyDetailStore(familyId));
}

std::shared_ptr<FamilyModerationPort> FamiliesPagesPort::familyModeration(const QString& familyId) const
{
    if (!m_community)
        return nullptr;
    return std::make_shared<FamilyModerationPort>(m_community->familyModerationStore(familyId));
}

} // namespace qelt
