#pragma once
// One family's events (or the user's, without a family): the list store with the answer
// given at once and undone on failure, archiving, deletion and creation, the calendar's
// per-day views and the section marked seen. Every success tells the account's other
// community stores through the bus; the list itself refreshes through the bus too.

#include "CommunityKit/RemoteListStore.h"
#include "Events/EventDraft.h"
#include "Events/EventsAPI.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <unordered_map>

namespace qelt {

class SectionUnreadStore;

class EventsStore final : public RemoteListStore<FamilyEvent> {
    Q_OBJECT
public:
    // Follows "event:new", "event:updated", reconnection and the "events" change.
    EventsStore(std::optional<QString> familyId, EventsAPI api, std::shared_ptr<CommunityContext> context,
                SectionUnreadStore* sectionUnread = nullptr, QObject* parent = nullptr);

    const std::optional<QString>& familyId() const { return m_familyId; }

    QCoro::Task<void> markSeen();
    QList<FamilyEvent> eventsOn(const CalendarMonth::Day& day, const QTimeZone& timeZone) const;
    std::unordered_map<CalendarMonth::Day, qint64> countsByDay(const QTimeZone& timeZone) const;

    // Shown at once; on failure the earlier answer comes back, unless the event's answer
    // changed meanwhile (a newer answer or a refreshed list is kept).
    QCoro::Task<void> rsvp(QString eventId, EventRSVP rsvp);
    // Each ends at once, without a request, while an archiving or deletion of the event runs.
    QCoro::Task<void> archive(QString eventId);
    QCoro::Task<void> deleteForever(QString eventId);
    // The list shows the new event only after the refresh the change causes.
    QCoro::Task<FamilyEvent> create(EventDraft draft);

private:
    // The first event with the id, or null.
    FamilyEvent* first(const QString& id);
    void setAnswer(const QString& id, std::optional<QString> answer);
    QCoro::Task<void> removing(QString eventId, bool forever);

    std::optional<QString> m_familyId;
    EventsAPI m_api;
    QPointer<SectionUnreadStore> m_sectionUnread;
};

} // namespace qelt
