#pragma once
// The administrator's queues of proposed events, announcements and polls: the three
// lists asked at once and read in that order, and a decision on one proposal. Ids are one
// path segment each, since a proposal's id comes from the server's list.

#include "Api/TaskContext.h"
#include "Moderation/PendingContent.h"

#include <QCoro/QCoroTask>

#include <exception>

namespace qelt {

class APIClient;

// One read of the three queues: each queue's list, or none where its request failed.
struct PendingQueues {
    std::optional<QList<PendingContent>> events;
    std::optional<QList<PendingContent>> announcements;
    std::optional<QList<PendingContent>> polls;
    // The first failure met, in the queues' order; null when every request answered.
    std::exception_ptr failure;

    // Events, then announcements, then polls; a failed queue counts as empty.
    QList<PendingContent> all() const;
};

class ModerationAPI {
public:
    static constexpr double timeout = 20;

    explicit ModerationAPI(APIClient& api) : m_api(&api) {}
    APIClient& client() const { return *m_api; }

    // Never throws: a failed queue is reported in the answer.
    QCoro::Task<PendingQueues> pendingQueues(TaskContext ctx = {}) const;
    // Every proposal, events first; a failed queue gives none of its entries.
    QCoro::Task<QList<PendingContent>> pendingContent(TaskContext ctx = {}) const;
    // POST "/events|announcements|polls/<id>/approve|reject"; the request's failure is thrown.
    QCoro::Task<void> decide(PendingContent content, bool approve, TaskContext ctx = {}) const;

private:
    APIClient* m_api;
};

} // namespace qelt
