/*
 * Binds one event id into the base store's fetch and asks for a refresh when the socket reports an
 * update of that same id.
 */
#include "Events/EventDetailsStore.h"

#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

// Bases are initialised before members, so the lambda copies eventId before m_eventId takes it.
EventDetailsStore::EventDetailsStore(EventsAPI api, QString eventId, std::shared_ptr<CommunityContext> context,
                                     QObject* parent)
    : RemoteDetailsStore<EventDetails>(
          [api, eventId](TaskContext ctx) { return api.details(eventId, std::move(ctx)); }, context, parent)
    , m_eventId(std::move(eventId))
{
    if (!context || !context->events())
        return;
    m_events = context->events()->subscribeCommunity(this, [this](const SocketEvent&, const CommunityEvent& event) {
        if (event.kind == CommunityEvent::Kind::eventUpdated && event.eventId == m_eventId)
            refreshSoon();
    });
}

} // namespace qelt
