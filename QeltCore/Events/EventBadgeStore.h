#pragma once
// The counts of the user's upcoming events for the second badge on the events button:
// today, tomorrow, the day after and within the window of days set on the device. Follows
// the user's events (no family named) through the socket, reconnection and the "events"
// change, one fetch at a time; a change of the window only recounts. One per account's
// community container, reset with it.

#include "CommunityKit/Coalescer.h"
#include "CommunityKit/CommunityContext.h"
#include "Events/EventDraft.h"
#include "Events/EventsAPI.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>
#include <vector>

namespace qelt {

class LocalSettingsStore;

class EventBadgeStore final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 defaultWindowDays = 14;

    // Without local settings, or once they are gone, the window is 14 days.
    EventBadgeStore(EventsAPI api, std::shared_ptr<CommunityContext> context,
                    LocalSettingsStore* localSettings = nullptr, QObject* parent = nullptr);
    ~EventBadgeStore() override;

    const EventDayCounts& counts() const { return m_counts; }
    const std::optional<QList<FamilyEvent>>& events() const { return m_events; }
    qint64 windowDays() const;

    // Shows the remembered answer at once while nothing is held, and asks for a refresh.
    void refreshSoon();
    QCoro::Task<void> refresh();
    void recount(Date now, const QTimeZone& timeZone);
    // Forgets everything; a refresh still running lands nowhere.
    void reset();

Q_SIGNALS:
    void countsChanged();
    void eventsChanged();

private:
    Coalescer& refresher();
    static QCoro::Task<void> work(QPointer<EventBadgeStore> self);
    void recount(qint64 windowDays, Date now, const QTimeZone& timeZone);
    void setEvents(std::optional<QList<FamilyEvent>> events);

    EventsAPI m_api;
    std::shared_ptr<CommunityContext> m_context;
    QPointer<LocalSettingsStore> m_localSettings;
    EventDayCounts m_counts;
    std::optional<QList<FamilyEvent>> m_events;
    std::unique_ptr<Coalescer> m_refresher;
    // Moves at reset: a fetch started before it lands nowhere.
    quint64 m_generation = 0;
    std::vector<QMetaObject::Connection> m_subscriptions;
};

} // namespace qelt
