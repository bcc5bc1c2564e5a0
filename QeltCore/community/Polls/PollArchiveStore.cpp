/*
 * Feeds the shared list store with the archived polls and sends both ways of taking one out,
 * restoring and deleting, through a single helper that differs only in the request made.
 */
#include "Polls/PollArchiveStore.h"

namespace qelt {

PollArchiveStore::PollArchiveStore(PollsAPI api, std::shared_ptr<CommunityContext> context, QObject* parent)
    : RemoteListStore<Poll>([api](TaskContext ctx) { return api.listArchived(std::move(ctx)); },
                            [api](const TaskContext& ctx) { return api.savedArchived(ctx); }, context, {}, parent)
    , m_api(api)
{
    // Without a context there is nothing to subscribe to, so the store never reloads by itself.
    // The base received a copy of the pointer because it is still read here.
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
    // The lambda copies pollId, which is why the original can be moved into removeOnce afterwards.
    std::function<QCoro::Task<void>()> send = [this, pollId, forever] {
        return forever ? m_api.remove(pollId, requestContext()) : m_api.unarchive(pollId, requestContext());
    };
    return removeOnce(std::move(pollId), std::move(send), CommunityChange::polls());
}

} // namespace qelt
