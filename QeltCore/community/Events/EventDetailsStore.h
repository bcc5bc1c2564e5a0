#pragma once
// One event's details with its members' answers, for the details page: read once when
// first asked, again on refresh and whenever the server says this event changed.

#include "CommunityKit/RemoteDetailsStore.h"
#include "Events/EventsAPI.h"

namespace qelt {

class EventDetailsStore final : public RemoteDetailsStore<EventDetails> {
    Q_OBJECT
public:
    EventDetailsStore(EventsAPI api, QString eventId, std::shared_ptr<CommunityContext> context,
                      QObject* parent = nullptr);
    const QString& eventId() const { return m_eventId; }

private:
    QString m_eventId;
    QMetaObject::Connection m_events;
};

} // namespace qelt
