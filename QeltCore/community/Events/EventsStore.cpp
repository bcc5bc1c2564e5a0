/*
 * Serves one event list and the actions on it. An answer is written into the list before its
 * request is sent and taken back on failure, while archiving, deletion and creation leave the
 * visible list to the base class and to later reloads. Successful actions publish the events
 * change, which this store also listens to, so its own actions refresh it as well. Code that
 * resumes after a request first checks that the store still exists.
 */
#include "Events/EventsStore.h"

#include "Account/SectionUnreadStore.h"

namespace qelt {

EventsStore::EventsStore(std::optional<QString> familyId, EventsAPI api, std::shared_ptr<CommunityContext> context,
                         SectionUnreadStore* sectionUnread, QObject* parent)
    : RemoteListStore<FamilyEvent>(
          [api, familyId](TaskContext ctx) { return api.list(familyId, std::move(ctx)); },
          [api, familyId](const TaskContext& ctx) { return api.savedList(familyId, ctx); }, context, {}, parent)
    , m_familyId(std::move(familyId))
    , m_api(api)
    , m_sectionUnread(sectionUnread)
{
    if (!context)
        return;
    if (SocketEventRouter* events = context->events())
        reloadOnEvents(*events, [](const CommunityEvent& event) {
            return event.kind == CommunityEvent::Kind::eventNew || event.kind == CommunityEvent::Kind::eventUpdated;
        });
    reloadOn(context->bus(), [](const CommunityChange& change) { return change.is<CommunityChange::Events>(); });
}

QCoro::Task<void> EventsStore::markSeen()
{
    // The section store belongs to someone else and may be gone. Then, or with no current context,
    // the call ends without a request.
    QPointer<SectionUnreadStore> sections = m_sectionUnread;
    if (!sections || !context() || !context()->isCurrent())
        co_return;
    auto marking = sections->markSeen(QStringLiteral("events"));
    co_await std::move(marking);
}

QList<FamilyEvent> EventsStore::eventsOn(const CalendarMonth::Day& day, const QTimeZone& timeZone) const
{
    // Before a list is held the calendar gets an empty result, not an error.
    return items() ? EventsCalendar::eventsOn(day, *items(), timeZone) : QList<FamilyEvent>();
}

std::unordered_map<CalendarMonth::Day, qint64> EventsStore::countsByDay(const QTimeZone& timeZone) const
{
    return items() ? EventsCalendar::countsByDay(*items(), timeZone) : std::unordered_map<CalendarMonth::Day, qint64>();
}

// The pointer leads into the held list, so it must not be kept across an await, where a refresh
// may replace the list.
FamilyEvent* EventsStore::first(const QString& id)
{
    if (!mutableItems())
        return nullptr;
    for (FamilyEvent& event : *mutableItems())
        if (event.id == id)
            return &event;
    return nullptr;
}

void EventsStore::setAnswer(const QString& id, std::optional<QString> answer)
{
    FamilyEvent* event = first(id);
    if (!event)
        return;
    // The event is edited in place, so both signals are emitted here by hand. An unknown id
    // returns earlier and emits nothing.
    event->myRsvp = std::move(answer);
    Q_EMIT itemsChanged();
    Q_EMIT stateChanged();
}

QCoro::Task<void> EventsStore::rsvp(QString eventId, EventRSVP answer)
{
    // Runs before the list is touched, so a failed check leaves no answer shown that was not sent.
    checkCurrent();
    QPointer<EventsStore> self(this);
    const FamilyEvent* before = first(eventId);
    // The earlier answer is copied because `before` may dangle once the request is awaited.
    const std::optional<QString> previous = before ? before->myRsvp : std::nullopt;
    const QString written = rawValue(answer);
    setAnswer(eventId, written);
    markBusy(eventId);
    // The failure is held back so that the busy mark is cleared on both outcomes before the caller
    // sees the exception.
    std::exception_ptr failure;
    try {
        auto sending = m_api.rsvp(eventId, answer, requestContext());
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // The store can be destroyed during the request. With no list left to restore, the task ends
    // here, even after a failure.
    if (!self)
        co_return;
    clearBusy(eventId);
    if (!failure) {
        publish(CommunityChange::events());
        co_return;
    }
    // Only this operation's own answer is undone: a newer one or a refreshed list stays.
    if (const FamilyEvent* now = first(eventId); now && now->myRsvp == written)
        setAnswer(eventId, previous);
    std::rethrow_exception(failure);
}

QCoro::Task<void> EventsStore::archive(QString eventId) { return removing(std::move(eventId), false); }

QCoro::Task<void> EventsStore::deleteForever(QString eventId) { return removing(std::move(eventId), true); }

QCoro::Task<void> EventsStore::removing(QString eventId, bool forever)
{
    // The id is copied into the lambda, since the next statement moves the original away.
    std::function<QCoro::Task<void>()> send = [this, eventId, forever] {
        return forever ? m_api.remove(eventId, requestContext()) : m_api.archive(eventId, requestContext());
    };
    return removeOnce(std::move(eventId), std::move(send), CommunityChange::events());
}

QCoro::Task<FamilyEvent> EventsStore::create(EventDraft draft)
{
    checkCurrent();
    QPointer<EventsStore> self(this);
    auto sending = m_api.create(std::move(draft), requestContext());
    FamilyEvent created = co_await std::move(sending);
    // A failed request throws at the await, so nothing is published for it. If only the store is
    // gone, the caller still gets the created event.
    if (self)
        publish(CommunityChange::events());
    co_return created;
}

} // namespace qelt
