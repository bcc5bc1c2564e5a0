/*
 * Keeps a list of the user's events and derives four day counts from it. A changed list, a changed
 * window and a reset all end in the private recount, which compares the new counts with the held
 * ones and signals only a difference. The remembered answer enters through refreshSoon alone,
 * while refresh waits for the server.
 */
#include "Events/EventBadgeStore.h"

#include "Account/LocalSettingsStore.h"
#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

EventBadgeStore::EventBadgeStore(EventsAPI api, std::shared_ptr<CommunityContext> context,
                                 LocalSettingsStore* localSettings, QObject* parent)
    : RemoteListStore<FamilyEvent>([api](TaskContext ctx) { return api.list(std::nullopt, std::move(ctx)); },
                                   [api](const TaskContext& ctx) { return api.savedList(std::nullopt, ctx); },
                                   context, {}, parent)
    , m_localSettings(localSettings)
{
    // A recount hangs on the list's own signal, so fetched and remembered lists reach the badge by
    // the same path.
    connect(this, &RemoteListStoreBase::itemsChanged, this,
            [this] { recount(Date::now(), QTimeZone::systemTimeZone()); });
    if (context) {
        // A badge counts also after a failed first fetch: every reconnection catches it up.
        if (SocketEventRouter* events = context->events())
            reloadOnEvents(
                *events,
                [](const CommunityEvent& event) {
                    // Both kinds matter: a new event adds to a count, and an update can move an
                    // event to another day.
                    return event.kind == CommunityEvent::Kind::eventNew
                        || event.kind == CommunityEvent::Kind::eventUpdated;
                },
                OnReconnect::always);
        reloadOn(context->bus(), [](const CommunityChange& change) { return change.is<CommunityChange::Events>(); });
        connect(context.get(), &CommunityContext::ended, this, [this] { reset(); });
    }
    if (localSettings) {
        // The window's current value counts at once, then every change.
        connect(localSettings, &LocalSettingsStore::eventBadgeDaysChanged, this,
                [this](qint64 days) { recount(days, Date::now(), QTimeZone::systemTimeZone()); });
        recount(localSettings->eventBadgeDays(), Date::now(), QTimeZone::systemTimeZone());
    }
}

qint64 EventBadgeStore::windowDays() const
{
    // The QPointer turns null when the settings object is destroyed, so the default also covers
    // settings that vanish later.
    return m_localSettings ? m_localSettings->eventBadgeDays() : defaultWindowDays;
}

void EventBadgeStore::refreshSoon()
{
    if (!prepareSession())
        return;
    // The remembered answer is applied only while no list is held, so it cannot replace one that
    // is already there.
    if (!hasItems())
        applySaved(requestContext());
    RemoteListStoreBase::refreshSoon();
}

QCoro::Task<void> EventBadgeStore::refresh()
{
    // Only the server's answer counts here: the remembered one seeds refreshSoon alone.
    auto refreshing = RemoteListStoreBase::refresh();
    co_await std::move(refreshing);
}

void EventBadgeStore::recount(Date now, const QTimeZone& timeZone) { recount(windowDays(), now, timeZone); }

void EventBadgeStore::recount(qint64 days, Date now, const QTimeZone& timeZone)
{
    // No list at all gives four zeros, the same as an empty list.
    const EventDayCounts counts = events() ? EventDayCounts::compute(*events(), days, now, timeZone) : EventDayCounts{};
    // An update that changes only a title leaves the counts equal and emits nothing.
    if (counts == m_counts)
        return;
    m_counts = counts;
    Q_EMIT countsChanged();
}

void EventBadgeStore::reset()
{
    // The list goes first, so that the recount finds nothing and brings the counts to zero.
    resetList();
    recount(Date::now(), QTimeZone::systemTimeZone());
}

} // namespace qelt
