#pragma once
// The user's archived events (the server's list, no family named): restored or deleted for
// good, each removal changing the list only once the server confirmed it and telling the
// account's other stores. Reloads on "event:updated", reconnection and the "events" change.

#include "CommunityKit/RemoteListStore.h"
#include "Events/EventsAPI.h"

#include <QtCore/QSet>

namespace qelt {

class EventArchiveStore final : public RemoteListStore<FamilyEvent> {
    Q_OBJECT
public:
    EventArchiveStore(EventsAPI api, std::shared_ptr<CommunityContext> context, QObject* parent = nullptr);

    // Each ends at once, without a request, while a restore or deletion of the event runs.
    QCoro::Task<void> unarchive(QString eventId);
    QCoro::Task<void> deleteForever(QString eventId);
    // "5 мар 2026, 18:30": the start in the zone.
    static QString dateText(const FamilyEvent& event, const QTimeZone& timeZone);

private:
    QCoro::Task<void> removing(QString eventId, bool forever);

    EventsAPI m_api;
};

} // namespace qelt
