#include "ChatSearch/UserSearchAPI.h"

namespace qelt {

APIRequest UserSearchAPI::request(const QString& query)
{
    return APIRequest(HTTPMethod::Get, QStringLiteral("/users/search"), {{QStringLiteral("q"), query}});
}

QCoro::Task<std::vector<UserSearchResult>> UserSearchAPI::search(QString text, TaskContext ctx) const
{
    APIClient& client = api;
    auto sending = client.send(request(text), ctx);
    const APIResponse response = co_await std::move(sending);
    // A body that is not JSON, or JSON that is not a list, finds nobody.
    const JSONValue answer = response.json();
    std::vector<UserSearchResult> people;
    const JSONArray* items = answer.array();
    if (!items)
        co_return people;
    for (const JSONValue& item : *items)
        if (auto user = UserSearchResult::fromJSON(item))
            people.push_back(std::move(*user));
    co_return people;
}

} // namespace qelt
