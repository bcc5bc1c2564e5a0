/*
 * An event, load(), a refresh or a decision schedules the queue's Coalescer, whose work runs
 * fetchJoins or fetchTree. Both hand their own members to fetchInto, which keeps the answer or the
 * error and emits changed(). Decisions of either kind pass through decide, which marks the id
 * busy, sends, takes the request out of the local list and schedules a refetch. A coroutine here
 * may outlive the store, so one that uses members after an await looks at a QPointer first.
 */
#include "Families/FamilyModerationStore.h"

#include "CommunityKit/CommunityText.h"
#include "SocketRouting/RoutedEvent.h"
#include "SocketRouting/SocketEventRouter.h"

#include <algorithm>

namespace qelt {

FamilyModerationStore::FamilyModerationStore(QString familyId, FamiliesAPI families, TreeAPI tree,
                                             std::shared_ptr<CommunityContext> context, QObject* parent)
    : QObject(parent)
    , m_familyId(std::move(familyId))
    , m_families(families)
    , m_tree(tree)
    , m_context(std::move(context))
{
    // Without a context nothing is subscribed, yet loading and deciding still work, with a default
    // TaskContext.
    if (!m_context)
        return;
    if (SocketEventRouter* events = m_context->events()) {
        // Every family's events count: the server names no family on some of them.
        m_subscriptions.push_back(events->subscribeCommunity(this, [this](const SocketEvent&, const CommunityEvent& event) {
            // An event fetches its queue even when that queue was never loaded, unlike a
            // reconnection below.
            if (event.name.startsWith(u"membership:"))
                refresher(Queue::joins).schedule();
            else if (event.name.startsWith(u"tree:"))
                refresher(Queue::tree).schedule();
        }));
        m_subscriptions.push_back(events->subscribeConnection(this, [this](const SocketEvent&, const ConnectionEvent& link) {
            if (link.kind != ConnectionEvent::Kind::connected)
                return;
            // Only a queue that already holds an answer is refetched. One whose first fetch failed
            // stays empty until load(), a refresh, an event or a decision.
            if (m_joinRequests)
                refresher(Queue::joins).schedule();
            if (m_treeRequests)
                refresher(Queue::tree).schedule();
        }));
    }
    m_subscriptions.push_back(connect(m_context.get(), &CommunityContext::ended, this, [this] {
        // The members are tested directly because refresher() would create a Coalescer just to
        // cancel it.
        if (m_joinsRefresher)
            m_joinsRefresher->cancel();
        if (m_treeRefresher)
            m_treeRefresher->cancel();
    }));
}

FamilyModerationStore::~FamilyModerationStore()
{
    // The handlers use the refreshers and the loaded lists. QObject's own destructor would cut
    // connections bound to this object only after those members are gone.
    for (const QMetaObject::Connection& connection : m_subscriptions)
        disconnect(connection);
}

TaskContext FamilyModerationStore::requestContext() const
{
    return m_context ? m_context->taskContext() : TaskContext();
}

Coalescer& FamilyModerationStore::refresher(Queue queue)
{
    // Each Coalescer is made on first use and then kept, so the returned reference stays good for
    // the store's life.
    std::unique_ptr<Coalescer>& slot = queue == Queue::joins ? m_joinsRefresher : m_treeRefresher;
    if (!slot) {
        // The work holds a QPointer and not a bare this, so a run that begins after the store is
        // gone ends quietly in work().
        QPointer<FamilyModerationStore> self(this);
        slot = std::make_unique<Coalescer>(Coalescer::Work([self, queue](CancelToken) { return work(self, queue); }));
    }
    return *slot;
}

// Static and with its arguments by value: the coroutine frame owns the guarded pointer, and no
// member is reached before the check.
QCoro::Task<void> FamilyModerationStore::work(QPointer<FamilyModerationStore> self, Queue queue)
{
    if (!self)
        co_return;
    if (queue == Queue::joins)
        co_await self->fetchJoins();
    else
        co_await self->fetchTree();
}

// Success replaces the value and clears the error. A failure sets the error but keeps the earlier
// value: with 3 requests loaded, a failed refetch still shows those 3 beside the error. A
// cancellation leaves both as they were.
template<typename T>
QCoro::Task<void> FamilyModerationStore::fetchInto(std::function<QCoro::Task<T>()> ask, std::optional<T>& value,
                                                   std::optional<QString>& error, bool& loading)
{
    QPointer<FamilyModerationStore> self(this);
    loading = true;
    Q_EMIT changed();
    std::optional<T> answer;
    std::exception_ptr failure;
    try {
        auto asking = ask();
        answer = co_await std::move(asking);
    } catch (...) {
        // Kept for later, because whether the store still lives must be settled before the error
        // can be written to it.
        failure = std::current_exception();
    }
    // The references are this store's members: touched only while it lives.
    if (!self)
        co_return;
    if (answer) {
        value = std::move(answer);
        error.reset();
    } else if (!CommunityText::isCancellation(failure)) {
        error = CommunityText::error(failure);
    }
    // Reached after success, failure and cancellation alike, so the flag cannot stay set while the
    // store lives.
    loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> FamilyModerationStore::fetchJoins()
{
    // The lambda asks for the context when the request starts, so each refetch uses the one
    // current at that moment.
    auto fetching = fetchInto<QList<JoinRequest>>(
        [this] { return m_families.joinRequests(m_familyId, requestContext()); }, m_joinRequests, m_joinError,
        m_isLoadingJoins);
    co_await std::move(fetching);
}

QCoro::Task<void> FamilyModerationStore::fetchTree()
{
    auto fetching = fetchInto<std::vector<TreeChangeRequest>>(
        [this] { return m_tree.pending(m_familyId, requestContext()); }, m_treeRequests, m_treeError,
        m_isLoadingTree);
    co_await std::move(fetching);
}

void FamilyModerationStore::load()
{
    // An empty list counts as loaded. A queue whose fetch failed before any answer has no value
    // and is asked again.
    if (!m_joinRequests && !refresher(Queue::joins).isRunning())
        refresher(Queue::joins).schedule();
    if (!m_treeRequests && !refresher(Queue::tree).isRunning())
        refresher(Queue::tree).schedule();
}

QCoro::Task<void> FamilyModerationStore::refreshJoins()
{
    // Scheduled even when the queue is loaded, and before idle() is asked for, so that the wait
    // covers this run. A failed fetch does not throw here: it ends up in joinError().
    refresher(Queue::joins).schedule();
    auto waiting = refresher(Queue::joins).idle();
    co_await std::move(waiting);
}

QCoro::Task<void> FamilyModerationStore::refreshTree()
{
    refresher(Queue::tree).schedule();
    auto waiting = refresher(Queue::tree).idle();
    co_await std::move(waiting);
}

// Tests and marks in one step with no await between, so of two calls for the same id only the
// first gets true.
bool FamilyModerationStore::markBusy(const QString& id)
{
    if (m_busyIds.contains(id))
        return false;
    m_busyIds.insert(id);
    Q_EMIT busyIdsChanged();
    Q_EMIT changed();
    return true;
}

void FamilyModerationStore::clearBusy(const QString& id)
{
    if (!m_busyIds.remove(id))
        return;
    Q_EMIT busyIdsChanged();
    Q_EMIT changed();
}

QCoro::Task<void> FamilyModerationStore::decideJoin(QString requestId, bool approve)
{
    return decide(Queue::joins, std::move(requestId), approve);
}

QCoro::Task<void> FamilyModerationStore::decideTree(QString requestId, bool approve)
{
    return decide(Queue::tree, std::move(requestId), approve);
}

// The busy ids are shared by both queues, so a join request and a tree request with equal ids
// would hold each other back.
QCoro::Task<void> FamilyModerationStore::decide(Queue queue, QString requestId, bool approve)
{
    // One decision per request at a time: a second one could follow an approve with a reject.
    if (!markBusy(requestId))
        co_return;
    QPointer<FamilyModerationStore> self(this);
    // A copy of its own keeps the context alive across the await, whatever becomes of the store.
    const std::shared_ptr<CommunityContext> context = m_context;
    std::exception_ptr failure;
    try {
        // Inside the try, so that a throw from check() also clears the busy mark.
        if (context)
            context->check();
        const TaskContext ctx = requestContext();
        if (queue == Queue::joins) {
            auto deciding = approve ? m_families.approveMembership(requestId, ctx)
                                    : m_families.rejectMembership(requestId, ctx);
            co_await std::move(deciding);
        } else {
            auto deciding = approve ? m_tree.approve(requestId, std::nullopt, ctx)
                                    : m_tree.reject(requestId, std::nullopt, ctx);
            co_await std::move(deciding);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // With the store gone there is no state to restore, but the caller still learns of a failure.
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (failure) {
        // The request stays in its list and is free again, so the decision can be repeated.
        clearBusy(requestId);
        std::rethrow_exception(failure);
    }
    // A queue that was never loaded stays unset. Making an empty list here would pass for a loaded
    // one.
    if (queue == Queue::joins) {
        if (m_joinRequests)
            m_joinRequests->removeIf([&](const JoinRequest& r) { return r.id == requestId; });
    } else if (m_treeRequests) {
        std::erase_if(*m_treeRequests, [&](const TreeChangeRequest& r) { return r.id == requestId; });
    }
    Q_EMIT changed();
    refresher(queue).schedule();
    if (context)
        context->publish(CommunityChange::familyModeration(m_familyId));
    // Freed only after the request has left the list. In the other order a listener could find it
    // listed and free, and decide it again.
    clearBusy(requestId);
}

} // namespace qelt
