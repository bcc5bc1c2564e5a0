/*
 * Builds one APIRequest per operation, with the shared timeout, and awaits it on the client, so a
 * failure reaches the caller as the client's own exception. Blocking and unblocking meet in
 * change, which ties the request to one sign-in and checks that sign-in both before sending and
 * after the answer. The reading calls pass the answer's JSON to the parsers of the model types.
 */
#include "SafetyStores/SafetyAPI.h"

#include "Api/APIClient.h"
#include "Api/APIPath.h"
#include "Api/APIRequest.h"

namespace qelt {

QCoro::Task<void> SafetyAPI::report(ReportTarget target, ReportReason reason, std::optional<QString> comment,
                                    TaskContext ctx) const
{
    APIRequest request(HTTPMethod::Post, QStringLiteral("/reports"), {},
                       APIRequest::Body::json(ReportRequest::body(target, reason, comment)), true, std::nullopt,
                       timeout);
    auto sending = m_api->send(std::move(request), std::move(ctx));
    co_await std::move(sending);
}

// Not a coroutine itself: it hands back the task of change, whose frame owns the id, session and
// context because they are moved into by-value parameters.
QCoro::Task<void> SafetyAPI::block(QString userId, std::optional<APIRequestSession> expectedSession, TaskContext ctx) const
{
    return change(true, std::move(userId), std::move(expectedSession), std::move(ctx));
}

QCoro::Task<void> SafetyAPI::unblock(QString userId, std::optional<APIRequestSession> expectedSession,
                                     TaskContext ctx) const
{
    return change(false, std::move(userId), std::move(expectedSession), std::move(ctx));
}

// The member pointer is read again after the await, so this SafetyAPI must stay alive until the
// task has finished, not just until the request is sent.
QCoro::Task<void> SafetyAPI::change(bool block, QString userId, std::optional<APIRequestSession> expectedSession,
                                    TaskContext ctx) const
{
    // The sign-in is settled once, before the await. Both checkpoints and the request then refer
    // to the same one, even if the current account changes meanwhile.
    const APIRequestSession session = expectedSession ? *expectedSession : m_api->sessionOf(ctx);
    const TaskContext bound = ctx.binding(session);
    m_api->checkpoint(session, bound);
    APIRequest request(block ? HTTPMethod::Post : HTTPMethod::Delete, APIPath::join({u"users", userId, u"block"}),
                       {}, APIRequest::Body::none(), true, std::nullopt, timeout);
    // The context is copied here, not moved as in the other calls, because the checkpoint after
    // the answer still needs it.
    auto sending = m_api->send(std::move(request), bound);
    co_await std::move(sending);
    // An answer that came back to another sign-in is not this one's change.
    m_api->checkpoint(session, bound);
}

QCoro::Task<std::vector<BlockedUser>> SafetyAPI::myBlocks(TaskContext ctx) const
{
    APIRequest request(HTTPMethod::Get, QStringLiteral("/users/me/blocks"), {}, APIRequest::Body::none(), true,
                       std::nullopt, timeout);
    auto fetching = m_api->send(std::move(request), std::move(ctx));
    const APIResponse answer = co_await std::move(fetching);
    co_return BlockedUser::list(answer.json());
}

QCoro::Task<AdminReportsPage> SafetyAPI::adminReports(AdminReportFilter status, std::optional<QString> before, int limit,
                                                       TaskContext ctx) const
{
    QMap<QString, QString> query{{QStringLiteral("status"), rawValue(status)},
                                 {QStringLiteral("limit"), QString::number(limit)}};
    // Without a cursor the key is left out of the query altogether, rather than sent with an empty
    // value.
    if (before)
        query.insert(QStringLiteral("before"), *before);
    APIRequest request(HTTPMethod::Get, QStringLiteral("/admin/reports"), std::move(query), APIRequest::Body::none(),
                       true, std::nullopt, timeout);
    auto fetching = m_api->send(std::move(request), std::move(ctx));
    const APIResponse answer = co_await std::move(fetching);
    co_return AdminReportsPage::fromJSON(answer.json());
}

QCoro::Task<JSONValue> SafetyAPI::resolve(QString reportId, AdminReportAction action, TaskContext ctx) const
{
    APIRequest request(HTTPMethod::Post, APIPath::join({u"admin", u"reports", reportId, u"resolve"}), {},
                       APIRequest::Body::json(JSONValue::object({{QStringLiteral("action"), JSONValue(rawValue(action))}})),
                       true, std::nullopt, timeout);
    auto sending = m_api->send(std::move(request), std::move(ctx));
    const APIResponse answer = co_await std::move(sending);
    co_return answer.json();
}

} // namespace qelt
