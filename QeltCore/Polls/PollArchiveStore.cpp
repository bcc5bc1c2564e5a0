/*
 * Shows the archived polls through RemoteListStore, which gets one function for fetching and one
 * for the saved copy. Restoring and deleting for good share removing(), which sends the request,
 * drops the poll from the list and publishes the change.
 */
#include "Polls/PollArchiveStore.h"

namespace qelt {

// The lambdas copy api, because the base is built before m_api exists.
PollArchiveStore::PollArchiveStore(PollsAPI api, std::shared_ptr<CommunityContext> context, QObject* parent)
    : RemoteListStore<Poll>([api](TaskContext ctx) { return api.listArchived(std::move(ctx)); },
                            [api](const TaskContext& ctx) { return api.savedArchived(ctx); }, context, {}, parent)
    , m_api(api)
{
    if (!context)
        return;
    if (SocketEventRouter* events = context->events())
        reloadOnEvents(*events, {});
    reloadOn(context->bus(), [](const CommunityChange& change) { return change.is<CommunityChange::Polls>(); });
}

QCoro::Task<void> PollArchiveStore::unarchive(QString pollId) { return removing(std::move(pollId), false); }

QCoro::Task<void> PollArchiveStore::deleteForever(QString pollId) { return removing(std::move(pollId), true); }

QCoro::Task<void> PollArchiveStore::removing(QString pollId, bool forever)
{
    // A second call for the same poll returns without sending or failing.
    if (m_removing.contains(pollId))
        co_return;
    // Comes before the marks, so a throw here leaves nothing to undo.
    checkCurrent();
    QPointer<PollArchiveStore> self(this);
    m_removing.insert(pollId);
    markBusy(pollId);
    std::exception_ptr failure;
    try {
        auto sending = forever ? m_api.remove(pollId, requestContext()) : m_api.unarchive(pollId, requestContext());
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Both marks go before the rethrow, so a failed removal can be tried again.
    m_removing.remove(pollId);
    clearBusy(pollId);
    if (failure)
        std::rethrow_exception(failure);
    if (items()) {
        QList<Poll> kept = *items();
        kept.removeIf([&pollId](const Poll& poll) { return poll.id == pollId; });
        setItems(std::move(kept));
    }
    publish(CommunityChange::polls());
}

} // namespace qelt
