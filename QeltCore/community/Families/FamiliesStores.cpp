/*
 * Keeps the user's memberships up to date and runs the search for families to join. The first
 * store reloads its list when a matching socket event or a change on the context's bus arrives.
 * Creating or joining a family does not edit that list: it publishes a families change, which
 * triggers the reload. After each wait the code checks that its store still exists before touching
 * it.
 */
#include "Families/FamiliesStores.h"

#include "Values/Trimming.h"

namespace qelt {

// The base is built before m_api, so the two loaders capture the parameter and not the member.
MyFamiliesStore::MyFamiliesStore(FamiliesAPI api, std::shared_ptr<CommunityContext> context, QObject* parent)
    : RemoteListStore<Membership>([api](TaskContext ctx) { return api.mine(std::move(ctx)); },
                                  [api](const TaskContext& ctx) { return api.savedMine(ctx); }, context, {}, parent)
    , m_api(api)
{
    // Without a context there is nothing to follow, and the list does not reload by itself.
    if (!context)
        return;
    if (SocketEventRouter* events = context->events())
        reloadOnEvents(*events, [](const CommunityEvent& event) {
            using K = CommunityEvent::Kind;
            return event.kind == K::membershipRequest || event.kind == K::membershipDecision
                || event.kind == K::familyUpdated || event.kind == K::familyDecision;
        });
    reloadOn(context->bus(), [](const CommunityChange& change) { return change.is<CommunityChange::Families>(); });
}

// An empty result can also mean that the list has not loaded yet.
QList<Membership> MyFamiliesStore::approved() const
{
    QList<Membership> approved;
    if (items())
        for (const Membership& membership : *items())
            if (membership.isApproved())
                approved.push_back(membership);
    return approved;
}

// Finds a membership of any status, so a caller that needs an approved one must check isApproved.
std::optional<Membership> MyFamiliesStore::membership(const QString& familyId) const
{
    if (items())
        for (const Membership& membership : *items())
            if (membership.family.id == familyId)
                return membership;
    return std::nullopt;
}

QCoro::Task<void> MyFamiliesStore::create(QString name, QString description)
{
    checkCurrent();
    QPointer<MyFamiliesStore> self(this);
    // A description of spaces only is trimmed to an empty one, which the API then leaves out of
    // the request.
    auto creating = m_api.create(trimmed(name), trimmed(description), requestContext());
    co_await std::move(creating);
    if (self)
        publish(CommunityChange::families());
}

FindFamilyStore::FindFamilyStore(FamiliesAPI api, std::shared_ptr<CommunityContext> context, QObject* parent)
    : QObject(parent), m_api(api), m_context(std::move(context))
{
}

void FindFamilyStore::setSearching(bool searching)
{
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}

QCoro::Task<void> FindFamilyStore::search(QString query)
{
    const QString text = trimmed(query);
    // Measured after trimming, so " a " counts as one and sends nothing.
    if (text.size() < 2)
        co_return;
    if (m_context && !m_context->isCurrent())
        co_return;
    // The running search ends without touching the store.
    m_searchCancel.cancel();
    m_searchCancel = CancelToken();
    // A copy of this search's own token, since the member is replaced when the next search starts.
    const CancelToken cancel = m_searchCancel;
    const quint64 search = ++m_search;
    QPointer<FindFamilyStore> self(this);
    setSearching(true);
    std::optional<QList<Family>> found;
    try {
        const TaskContext ctx = m_context ? m_context->taskContext() : TaskContext();
        // The search's own cancellation, within the account's lifetime.
        TaskContext asked(ctx.session, cancel);
        asked.lifetime = ctx.lifetime;
        auto asking = m_api.search(text, asked);
        found = co_await std::move(asking);
    } catch (...) {
    }
    // The store's existence is tested first because the later tests read its members. A superseded
    // search leaves the searching flag to the newer one: if search 1 answers while 2 is running, 1
    // differs from 2 and nothing changes.
    if (!self || cancel.isCancelled() || search != m_search || (m_context && !m_context->isCurrent()))
        co_return;
    // A failure leaves this empty, so the earlier results stay and only the flag is cleared.
    if (found) {
        m_results = std::move(*found);
        Q_EMIT resultsChanged();
    }
    setSearching(false);
}

QCoro::Task<void> FindFamilyStore::join(QString familyId)
{
    if (m_context)
        m_context->check();
    QPointer<FindFamilyStore> self(this);
    // Held by the coroutine itself, so the change can be published even after the store is gone.
    const std::shared_ptr<CommunityContext> context = m_context;
    std::exception_ptr failure;
    try {
        auto joining = m_api.join(familyId, std::nullopt, context ? context->taskContext() : TaskContext());
        co_await std::move(joining);
    } catch (...) {
        // Kept for later instead of thrown on, because the store must be checked first; if it is
        // gone, the failure is dropped.
        failure = std::current_exception();
    }
    if (!self) {
        // A request the server took still reaches the families list, though its screen went.
        if (!failure && context)
            context->publish(CommunityChange::families());
        co_return;
    }
    if (failure)
        std::rethrow_exception(failure);
    // Marked as joined only once the request has succeeded.
    m_joinedIds.insert(familyId);
    Q_EMIT joinedIdsChanged();
    if (m_context)
        m_context->publish(CommunityChange::families());
}

} // namespace qelt
