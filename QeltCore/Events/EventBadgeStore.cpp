/*
 * Keeps a list of events and the day counts computed from it, and signals when either changes.
 * Socket events, a reconnection and bus changes all end in one coalescer, whose work fetches the
 * list, stores it and then recounts; a change of the window recounts what is already held.
 * refreshSoon shows a saved list first and then goes the same way. reset raises a generation
 * number that work compares after its await, so an answer asked for earlier is dropped.
 */
#include "Events/EventBadgeStore.h"

#include "Account/LocalSettingsStore.h"
#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

EventBadgeStore::EventBadgeStore(EventsAPI api, std::shared_ptr<CommunityContext> context,
                                 LocalSettingsStore* localSettings, QObject* parent)
    : QObject(parent), m_api(api), m_context(std::move(context)), m_localSettings(localSettings)
{
    if (m_context) {
        if (SocketEventRouter* events = m_context->events()) {
            m_subscriptions.push_back(
                events->subscribeCommunity(this, [this](const SocketEvent&, const CommunityEvent& event) {
                    if (event.kind == CommunityEvent::Kind::eventNew
                        || event.kind == CommunityEvent::Kind::eventUpdated)
                        refresher().schedule();
                }));
            m_subscriptions.push_back(
                events->subscribeConnection(this, [this](const SocketEvent&, const ConnectionEvent& link) {
                    if (link.kind == ConnectionEvent::Kind::connected)
                        refresher().schedule();
                }));
        }
        m_subscriptions.push_back(m_context->bus().subscribe(
            this, [](const CommunityChange& change) { return change.is<CommunityChange::Events>(); },
            [this](const CommunityChange&) { refresher().schedule(); }));
        m_subscriptions.push_back(connect(m_context.get(), &CommunityContext::ended, this, [this] { reset(); }));
    }
    if (localSettings) {
        // The window's current value counts at once, then every change.
        m_subscriptions.push_back(connect(localSettings, &LocalSettingsStore::eventBadgeDaysChanged, this,
                                          [this](qint64 days) { recount(days, Date::now(), QTimeZone::systemTimeZone()); }));
        // No list is held yet, so this yields empty counts, equal to the initial ones, and emits
        // nothing.
        recount(localSettings->eventBadgeDays(), Date::now(), QTimeZone::systemTimeZone());
    }
}

EventBadgeStore::~EventBadgeStore()
{
    // Cut here because the members are destroyed before QObject's own destructor would drop the
    // connections.
    for (const QMetaObject::Connection& connection : m_subscriptions)
        disconnect(connection);
}

qint64 EventBadgeStore::windowDays() const
{
    return m_localSettings ? m_localSettings->eventBadgeDays() : defaultWindowDays;
}

Coalescer& EventBadgeStore::refresher()
{
    if (!m_refresher) {
        QPointer<EventBadgeStore> self(this);
        // The work holds a QPointer and not this, so it can find the store gone.
        m_refresher = std::make_unique<Coalescer>(Coalescer::Work([self](CancelToken) { return work(self); }));
    }
    return *m_refresher;
}

QCoro::Task<void> EventBadgeStore::work(QPointer<EventBadgeStore> self)
{
    if (!self || !self->m_context || self->m_context->hasEnded())
        co_return;
    // Taken before the await: with 0 here and a reset meanwhile making it 1, the answer is
    // discarded below.
    const quint64 generation = self->m_generation;
    EventsAPI api = self->m_api;
    auto fetching = api.list(std::nullopt, self->m_context->taskContext());
    std::optional<QList<FamilyEvent>> answer;
    try {
        answer = co_await std::move(fetching);
    } catch (...) {
        // A failed refresh keeps the earlier counts; the next trigger tries again.
    }
    if (!self || !answer || generation != self->m_generation || self->m_context->hasEnded())
        co_return;
    // The list goes in first because recount reads it; a listener of eventsChanged still sees the
    // old counts.
    self->setEvents(std::move(answer));
    self->recount(Date::now(), QTimeZone::systemTimeZone());
}

void EventBadgeStore::refreshSoon()
{
    if (!m_context || m_context->hasEnded())
        return;
    // Once a list is held, even an empty one, the saved copy is not read again until reset clears
    // it.
    if (!m_events) {
        if (std::optional<QList<FamilyEvent>> saved = m_api.savedList(std::nullopt, m_context->taskContext())) {
            setEvents(std::move(saved));
            recount(Date::now(), QTimeZone::systemTimeZone());
        }
    }
    refresher().schedule();
}

QCoro::Task<void> EventBadgeStore::refresh()
{
    refreshSoon();
    auto waiting = refresher().idle();
    co_await std::move(waiting);
}

void EventBadgeStore::recount(Date now, const QTimeZone& timeZone) { recount(windowDays(), now, timeZone); }

void EventBadgeStore::recount(qint64 days, Date now, const QTimeZone& timeZone)
{
    const EventDayCounts counts =
        m_events ? EventDayCounts::compute(*m_events, days, now, timeZone) : EventDayCounts{};
    // Equal counts emit nothing, so a refresh that moves no event between days leaves the badge
    // alone.
    if (counts == m_counts)
        return;
    m_counts = counts;
    Q_EMIT countsChanged();
}

void EventBadgeStore::setEvents(std::optional<QList<FamilyEvent>> events)
{
    m_events = std::move(events);
    Q_EMIT eventsChanged();
}

void EventBadgeStore::reset()
{
    // The new number rejects an answer that still arrives after the cancel.
    ++m_generation;
    if (m_refresher)
        m_refresher->cancel();
    if (m_events)
        setEvents(std::nullopt);
    if (m_counts != EventDayCounts{}) {
        m_counts = {};
        Q_EMIT countsChanged();
    }
}

} // namespace qelt
