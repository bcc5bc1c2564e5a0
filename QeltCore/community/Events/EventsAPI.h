#pragma once
// The events' REST calls, each one request of the shared client with its answer read into
// the event records. The two lists are remembered per sign-in. An event id is one
// percent-encoded path segment, so no id can address another endpoint.

#include "Api/TaskContext.h"
#include "Events/EventDraft.h"
#include "Events/FamilyEvent.h"

#include <QtCore/QList>
#include <QCoro/QCoroTask>

#include <optional>

namespace qelt {

class APIClient;

class EventsAPI {
public:
    static constexpr double timeout = 20;

    explicit EventsAPI(APIClient& api) : m_api(&api) {}

    // GET /events, with "familyId" when a family is given (an empty one too).
    QCoro::Task<QList<FamilyEvent>> list(std::optional<QString> familyId, TaskContext ctx = {}) const;
    std::optional<QList<FamilyEvent>> savedList(const std::optional<QString>& familyId, const TaskContext& ctx = {}) const;
    QCoro::Task<QList<FamilyEvent>> listArchived(TaskContext ctx = {}) const;
    std::optional<QList<FamilyEvent>> savedArchived(const TaskContext& ctx = {}) const;
    // The created event; an answer that is no event fails as HTTP 500 with the answer.
    QCoro::Task<FamilyEvent> create(EventDraft draft, TaskContext ctx = {}) const;
    QCoro::Task<void> rsvp(QString eventId, EventRSVP rsvp, TaskContext ctx = {}) const;
    QCoro::Task<void> remove(QString eventId, TaskContext ctx = {}) const;
    QCoro::Task<void> archive(QString eventId, TaskContext ctx = {}) const;
    QCoro::Task<void> unarchive(QString eventId, TaskContext ctx = {}) const;
    QCoro::Task<EventDetails> details(QString eventId, TaskContext ctx = {}) const;
    QCoro::Task<void> approve(QString eventId, TaskContext ctx = {}) const;
    QCoro::Task<void> reject(QString eventId, TaskContext ctx = {}) const;

    // An action whose answer is not used: POST (or DELETE) on the path, any 2xx succeeds.
    static QCoro::Task<void> action(APIClient* api, bool remove, QString path, std::optional<JSONValue> body,
                                    TaskContext ctx, double timeout);

private:
    APIClient* m_api;
};

} // namespace qelt
