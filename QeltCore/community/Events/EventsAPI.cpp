/*
 * Turns each operation on events into a path, a method and an optional body for the shared client.
 * The lists have a fetching and a remembering form that use the same path and query and the same
 * parser. Calls whose answer matters read the JSON into a record and throw when that fails; the
 * others go through one helper that only waits for success. Failures of the client pass through to
 * the caller as exceptions.
 */
#include "Events/EventsAPI.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/APIPath.h"
#include "Api/APIRequest.h"

namespace qelt {

namespace {

// Shared by list and savedList, so the remembered answer is looked up with the very query that
// fetched it. No family gives an empty query.
APIClient::Query familyQuery(const std::optional<QString>& familyId)
{
    APIClient::Query query;
    if (familyId)
        query.insert(QStringLiteral("familyId"), *familyId);
    return query;
}

const QString eventsPath = QStringLiteral("/events");
const QString archivedPath = QStringLiteral("/events/archived");

} // namespace

QCoro::Task<void> EventsAPI::action(APIClient* api, bool remove, QString path, std::optional<JSONValue> body,
                                    TaskContext ctx, double timeout)
{
    // A missing body is sent as none, not as JSON null.
    APIRequest request(remove ? HTTPMethod::Delete : HTTPMethod::Post, std::move(path), {},
                       body ? APIRequest::Body::json(std::move(*body)) : APIRequest::Body::none(), true,
                       std::nullopt, timeout);
    // The helper is static and takes its arguments by value, so the waiting coroutine does not
    // depend on the EventsAPI object that started it; the client behind the pointer must still be
    // alive.
    auto sending = api->send(std::move(request), std::move(ctx));
    co_await std::move(sending);
}

QCoro::Task<QList<FamilyEvent>> EventsAPI::list(std::optional<QString> familyId, TaskContext ctx) const
{
    auto fetching = m_api->get(eventsPath, familyQuery(familyId), true, std::move(ctx));
    const JSONValue answer = co_await std::move(fetching);
    // The clock is read after the await, so the records are parsed against the time the answer
    // arrived, not the time of asking.
    co_return FamilyEvent::list(answer, Date::now());
}

std::optional<QList<FamilyEvent>> EventsAPI::savedList(const std::optional<QString>& familyId,
                                                       const TaskContext& ctx) const
{
    const std::optional<JSONValue> saved = m_api->remembered(eventsPath, familyQuery(familyId), ctx);
    // nullopt says that nothing is remembered, which callers can tell apart from a remembered
    // list.
    if (!saved)
        return std::nullopt;
    return FamilyEvent::list(*saved, Date::now());
}

QCoro::Task<QList<FamilyEvent>> EventsAPI::listArchived(TaskContext ctx) const
{
    auto fetching = m_api->get(archivedPath, {}, true, std::move(ctx));
    const JSONValue answer = co_await std::move(fetching);
    co_return FamilyEvent::list(answer, Date::now());
}

std::optional<QList<FamilyEvent>> EventsAPI::savedArchived(const TaskContext& ctx) const
{
    // The path and the empty query must stay the same as in listArchived, or the lookup would ask
    // for a different request than the one made there.
    const std::optional<JSONValue> saved = m_api->remembered(archivedPath, {}, ctx);
    if (!saved)
        return std::nullopt;
    return FamilyEvent::list(*saved, Date::now());
}

QCoro::Task<FamilyEvent> EventsAPI::create(EventDraft draft, TaskContext ctx) const
{
    // Built here instead of through action, because the answer holds the created event and has to
    // be read.
    APIRequest request(HTTPMethod::Post, eventsPath, {}, APIRequest::Body::json(draft.body()), true, std::nullopt,
                       timeout);
    auto sending = m_api->send(std::move(request), std::move(ctx));
    const APIResponse response = co_await std::move(sending);
    const JSONValue answer = response.json();
    std::optional<FamilyEvent> event = FamilyEvent::fromJSON(answer, Date::now());
    if (!event)
        throw APIError::http(500, answer);
    co_return std::move(*event);
}

QCoro::Task<void> EventsAPI::rsvp(QString eventId, EventRSVP rsvp, TaskContext ctx) const
{
    // The only action here that carries a body; the others say everything in the method and path.
    return action(m_api, false, APIPath::join({u"events", eventId, u"rsvp"}),
                  JSONValue::object({{QStringLiteral("rsvp"), JSONValue(rawValue(rsvp))}}), std::move(ctx), timeout);
}

QCoro::Task<void> EventsAPI::remove(QString eventId, TaskContext ctx) const
{
    // The only call that passes true and so sends DELETE, on the event's own path. Archiving is a
    // POST to a further segment instead.
    return action(m_api, true, APIPath::join({u"events", eventId}), std::nullopt, std::move(ctx), timeout);
}

QCoro::Task<void> EventsAPI::archive(QString eventId, TaskContext ctx) const
{
    return action(m_api, false, APIPath::join({u"events", eventId, u"archive"}), std::nullopt, std::move(ctx),
                  timeout);
}

QCoro::Task<void> EventsAPI::unarchive(QString eventId, TaskContext ctx) const
{
    return action(m_api, false, APIPath::join({u"events", eventId, u"unarchive"}), std::nullopt, std::move(ctx),
                  timeout);
}

QCoro::Task<EventDetails> EventsAPI::details(QString eventId, TaskContext ctx) const
{
    const QString path = APIPath::join({u"events", eventId, u"details"});
    // Goes through send with this class's timeout, and unlike the two lists it has no remembered
    // form.
    APIRequest request(HTTPMethod::Get, path, {}, APIRequest::Body::none(), true, std::nullopt, timeout);
    auto sending = m_api->send(std::move(request), std::move(ctx));
    const APIResponse response = co_await std::move(sending);
    const JSONValue answer = response.json();
    std::optional<EventDetails> details = EventDetails::fromJSON(answer, Date::now());
    // As in create, an unreadable answer becomes an APIError that carries it, so the caller never
    // receives a partly filled record.
    if (!details)
        throw APIError::http(500, answer);
    co_return std::move(*details);
}

QCoro::Task<void> EventsAPI::approve(QString eventId, TaskContext ctx) const
{
    // Differs from reject only in the last path segment, which alone carries the decision.
    return action(m_api, false, APIPath::join({u"events", eventId, u"approve"}), std::nullopt, std::move(ctx),
                  timeout);
}

QCoro::Task<void> EventsAPI::reject(QString eventId, TaskContext ctx) const
{
    return action(m_api, false, APIPath::join({u"events", eventId, u"reject"}), std::nullopt, std::move(ctx),
                  timeout);
}

} // namespace qelt
