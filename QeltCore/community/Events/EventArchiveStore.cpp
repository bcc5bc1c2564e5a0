/*
 * Supplies the base list store with two readers of the archived list, one that fetches it and one
 * that returns the remembered answer, and names the news that makes it load again. Restoring and
 * deleting share one helper, which hands the base class the request to send and the change to
 * announce.
 */
#include "Events/EventArchiveStore.h"

#include "Dates/RuDateFormat.h"

namespace qelt {

EventArchiveStore::EventArchiveStore(EventsAPI api, std::shared_ptr<CommunityContext> context, QObject* parent)
    : RemoteListStore<FamilyEvent>([api](TaskContext ctx) { return api.listArchived(std::move(ctx)); },
                                   [api](const TaskContext& ctx) { return api.savedArchived(ctx); }, context, {},
                                   parent)
    , m_api(api)
{
    // Without a context there is no socket or bus to follow, so no reload is subscribed.
    if (!context)
        return;
    if (SocketEventRouter* events = context->events())
        reloadOnEvents(*events,
                       [](const CommunityEvent& event) { return event.kind == CommunityEvent::Kind::eventUpdated; });
    reloadOn(context->bus(), [](const CommunityChange& change) { return change.is<CommunityChange::Events>(); });
}

QCoro::Task<void> EventArchiveStore::unarchive(QString eventId) { return removing(std::move(eventId), false); }

QCoro::Task<void> EventArchiveStore::deleteForever(QString eventId) { return removing(std::move(eventId), true); }

QCoro::Task<void> EventArchiveStore::removing(QString eventId, bool forever)
{
    // The lambda takes its own copy of the id before the next statement moves it away.
    std::function<QCoro::Task<void>()> send = [this, eventId, forever] {
        return forever ? m_api.remove(eventId, requestContext()) : m_api.unarchive(eventId, requestContext());
    };
    return removeOnce(std::move(eventId), std::move(send), CommunityChange::events());
}

QString EventArchiveStore::dateText(const FamilyEvent& event, const QTimeZone& timeZone)
{
    return RuDateFormat::format(event.startsAt, u"d MMM yyyy, HH:mm", timeZone);
}

} // namespace qelt
