#pragma once
// The counts of the user's upcoming events for the second badge on the events button:
// today, tomorrow, the day after and within the window of days set on the device. The
// user's events (no family named) are a list store of their own that follows the events'
// socket news, every reconnection and the "events" change; a failed fetch keeps the
// earlier counts, and a change of the window only recounts. One per account's community
// container, reset with it.

#include "CommunityKit/RemoteListStore.h"
#include "Events/EventDraft.h"
#include "Events/EventsAPI.h"

#include <QtCore/QPointer>

namespace qelt {

class LocalSettingsStore;

class EventBadgeStore final : public RemoteListStore<FamilyEvent> {
    Q_OBJECT
public:
    static constexpr qint64 defaultWindowDays = 14;

    // Without local settings, or once they are gone, the window is 14 days.
    EventBadgeStore(EventsAPI api, std::shared_ptr<CommunityContext> context,
                    LocalSettingsStore* localSettings = nullptr, QObject* parent = nullptr);

    const EventDayCounts& counts() const { return m_counts; }
    const std::optional<QList<FamilyEvent>>& events() const { return items(); }
    qint64 windowDays() const;

    // Shows the remembered answer at once while nothing is held, and asks for a refresh.
    void refreshSoon();
    QCoro::Task<void> refresh();
    void recount(Date now, const QTimeZone& timeZone);
    // Forgets everything; a refresh still running lands nowhere.
    void reset();

Q_SIGNALS:
    void countsChanged();

private:
    void recount(qint64 windowDays, Date now, const QTimeZone& timeZone);

    QPointer<LocalSettingsStore> m_localSettings;
    EventDayCounts m_counts;
};

} // namespace qelt
