/*
 * Builds the requests for history pages and the missed count and reads their JSON. Transport sits
 * behind the get and savedFirstPage functions, which fromAPI() binds to a client, so the rest of
 * the code does not depend on one.
 */
#include "CallHistory/CallsLogRepository.h"

#include "Api/APIClient.h"

namespace qelt {

CallsLogRepository CallsLogRepository::fromAPI(APIClient& api, AccountLifetime account)
{
    // The closures keep this bare pointer, so the client must outlive the repository and its
    // copies.
    APIClient* client = &api;
    CallsLogRepository repository;
    repository.get = [client, account](QString path, Query query) -> QCoro::Task<JSONValue> {
        const TaskContext ctx = TaskContext().within(account);
        // No cursor and no limit means the first page. missed() also passes an empty query and
        // takes this branch too.
        if (query.isEmpty())
            return client->get(std::move(path), {}, true, ctx);
        return client->get(std::move(path), std::move(query), ctx);
    };
    repository.savedFirstPage = [client] { return client->remembered(historyPath); };
    repository.account = std::move(account);
    return repository;
}

CallsLogRepository::Query CallsLogRepository::historyQuery(const std::optional<QString>& before,
                                                           const std::optional<int>& limit)
{
    Query query;
    if (before)
        query.insert(QStringLiteral("before"), *before);
    if (limit)
        query.insert(QStringLiteral("limit"), QString::number(*limit));
    return query;
}

std::optional<CallsLogPage> CallsLogRepository::saved() const
{
    const auto json = savedFirstPage ? savedFirstPage() : std::nullopt;
    if (!json)
        return std::nullopt;
    return CallsLogPage::fromJSON(*json, Date::now(), QTimeZone::systemTimeZone());
}

QCoro::Task<CallsLogPage> CallsLogRepository::history(std::optional<QString> before, std::optional<int> limit) const
{
    // The copy lives in the coroutine's frame and keeps the closure and its captures alive while
    // the request is suspended, even if the repository goes away.
    const auto fetch = get;
    const JSONValue json = co_await fetch(historyPath, historyQuery(before, limit));
    co_return CallsLogPage::fromJSON(json, Date::now(), QTimeZone::systemTimeZone());
}

QCoro::Task<qint64> CallsLogRepository::missed() const
{
    const auto fetch = get;
    const JSONValue json = co_await fetch(missedPath, {});
    // A missing or non-integer count reads as 0; a failed request throws instead.
    co_return json["missedUnseen"].intValue().value_or(0);
}

} // namespace qelt
