#pragma once
// The REST calls of the user's safety features: file a complaint, block and unblock a
// person, and fetch the block list. Holds no state and words no failure: it throws
// what the client throws (APIError, CancellationError); answers that are not JSON
// never fail a call.

#include "Account/BlockedUser.h"
#include "Api/APIRequestSession.h"
#include "Api/TaskContext.h"
#include "SafetyStores/AdminReport.h"
#include "SafetyStores/ReportRequest.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace qelt {

class APIClient;

class SafetyAPI {
public:
    explicit SafetyAPI(APIClient& api) : m_api(&api) {}

    APIClient& client() const { return *m_api; }

    // POST "/reports" with ReportRequest::body.
    QCoro::Task<void> report(ReportTarget target, ReportReason reason, std::optional<QString> comment,
                             TaskContext ctx = {}) const;
    // POST / DELETE "/users/<id>/block" for the sign-in given (else the context's,
    // else the current one): refused before anything is sent when that sign-in is
    // no longer current, and a cancellation after an answer that came back to
    // another sign-in, so that the caller treats the change as not its own.
    QCoro::Task<void> block(QString userId, std::optional<APIRequestSession> expectedSession, TaskContext ctx = {}) const;
    QCoro::Task<void> unblock(QString userId, std::optional<APIRequestSession> expectedSession, TaskContext ctx = {}) const;
    // GET "/users/me/blocks", read by BlockedUser::list.
    QCoro::Task<std::vector<BlockedUser>> myBlocks(TaskContext ctx = {}) const;

    // GET "/admin/reports" with "status", "limit" and, given a cursor, "before".
    QCoro::Task<AdminReportsPage> adminReports(AdminReportFilter status, std::optional<QString> before, int limit,
                                               TaskContext ctx = {}) const;
    // POST "/admin/reports/<id>/resolve" {"action"}; the answer's JSON, null when not JSON.
    QCoro::Task<JSONValue> resolve(QString reportId, AdminReportAction action, TaskContext ctx = {}) const;

    static constexpr double timeout = 20;

private:
    QCoro::Task<void> change(bool block, QString userId, std::optional<APIRequestSession> expectedSession,
                             TaskContext ctx) const;

    APIClient* m_api;
};

} // namespace qelt
