/*
 * Runs the two moderation queues of one family side by side. Each queue fetches through a lambda
 * owning copies of its API and the family's id, and both report through this store's two signals.
 * A decision first checks that its request is not busy in either queue, then packs the API call
 * with the queue's current request context and hands it to decideIn, which lets the queue send it
 * and asks for a refetch afterwards.
 */
#include "Families/FamilyModerationStore.h"

#include "SocketRouting/RoutedEvent.h"
#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

namespace {

// Bridges the API's std::vector to the QList the queue stores; the id and context are taken by
// value so they live in the coroutine's frame during the wait.
QCoro::Task<QList<TreeChangeRequest>> pendingOf(TreeAPI tree, QString familyId, TaskContext ctx)
{
    auto asking = tree.pending(std::move(familyId), std::move(ctx));
    const std::vector<TreeChangeRequest> pending = co_await std::move(asking);
    co_return QList<TreeChangeRequest>(pending.begin(), pending.end());
}

// The queue's decision, then its refetch; the queue may go while the request runs.
template<typename T>
QCoro::Task<void> decideIn(ModerationQueue<T>* queue, QString requestId, std::function<QCoro::Task<void>()> send,
                           CommunityChange change)
{
    QPointer<RemoteListStoreBase> alive(queue);
    auto deciding = queue->removeOnce(std::move(requestId), std::move(send), std::move(change));
    // A refused or failed decision leaves the function here as an exception, so the refetch
    // follows only a decision that went through.
    co_await std::move(deciding);
    if (alive)
        alive->refreshSoon();
}

} // namespace

// The lambdas copy m_familyId and not the parameter, which has been moved from by then. This
// relies on m_familyId being declared before both queues.
FamilyModerationStore::FamilyModerationStore(QString familyId, FamiliesAPI families, TreeAPI tree,
                                             std::shared_ptr<CommunityContext> context, QObject* parent)
    : QObject(parent)
    , m_familyId(std::move(familyId))
    , m_families(families)
    , m_treeAPI(tree)
    , m_joins(std::make_unique<ModerationQueue<JoinRequest>>(
          [families, id = m_familyId](TaskContext ctx) { return families.joinRequests(id, std::move(ctx)); },
          ModerationQueue<JoinRequest>::Saved(), context))
    , m_tree(std::make_unique<ModerationQueue<TreeChangeRequest>>(
          [tree, id = m_familyId](TaskContext ctx) { return pendingOf(tree, id, std::move(ctx)); },
          ModerationQueue<TreeChangeRequest>::Saved(), context))
{
    // The queues are different template instances, so they are cast to their common base to be
    // wired in one loop.
    for (RemoteListStoreBase* queue : {static_cast<RemoteListStoreBase*>(m_joins.get()),
                                       static_cast<RemoteListStoreBase*>(m_tree.get())}) {
        connect(queue, &RemoteListStoreBase::stateChanged, this, &FamilyModerationStore::changed);
        connect(queue, &RemoteListStoreBase::busyIdsChanged, this, &FamilyModerationStore::busyIdsChanged);
    }
    // Every family's events count: the server names no family on some of them.
    if (SocketEventRouter* events = context ? context->events() : nullptr) {
        // Events are matched by the start of their name, so one beginning with "family:" reloads
        // neither queue.
        m_joins->reloadOnEvents(*events, [](const CommunityEvent& event) { return event.name.startsWith(u"membership:"); });
        m_tree->reloadOnEvents(*events, [](const CommunityEvent& event) { return event.name.startsWith(u"tree:"); });
    }
}

FamilyModerationStore::~FamilyModerationStore() = default;

void FamilyModerationStore::load()
{
    m_joins->load();
    m_tree->load();
}

QCoro::Task<void> FamilyModerationStore::refreshJoins() { return m_joins->refresh(); }

QCoro::Task<void> FamilyModerationStore::refreshTree() { return m_tree->refresh(); }

// Not a coroutine itself: the busy check and the capture of the context happen during the call,
// before any task is awaited. That is why the early exit must build an already finished task
// instead of simply returning.
QCoro::Task<void> FamilyModerationStore::decideJoin(QString requestId, bool approve)
{
    // One decision per request at a time: a second one could follow an approve with a reject.
    if (isBusy(requestId))
        return []() -> QCoro::Task<void> { co_return; }();
    // The id is copied into the request because requestId itself is moved into decideIn below,
    // where it marks the entry to take off the list.
    std::function<QCoro::Task<void>()> send = [api = m_families, id = requestId, approve,
                                               ctx = m_joins->requestContext()] {
        return approve ? api.approveMembership(id, ctx) : api.rejectMembership(id, ctx);
    };
    return decideIn(m_joins.get(), std::move(requestId), std::move(send), CommunityChange::familyModeration(m_familyId));
}

// The tree's counterpart of decideJoin. isBusy looks in both queues, so an id being decided among
// the joins also returns here without a request.
QCoro::Task<void> FamilyModerationStore::decideTree(QString requestId, bool approve)
{
    if (isBusy(requestId))
        return []() -> QCoro::Task<void> { co_return; }();
    std::function<QCoro::Task<void>()> send = [api = m_treeAPI, id = requestId, approve,
                                               ctx = m_tree->requestContext()] {
        return approve ? api.approve(id, std::nullopt, ctx) : api.reject(id, std::nullopt, ctx);
    };
    return decideIn(m_tree.get(), std::move(requestId), std::move(send), CommunityChange::familyModeration(m_familyId));
}

} // namespace qelt
