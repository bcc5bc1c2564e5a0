/*
 * Maps each poll operation to a path under /polls and turns the answers into records. The list
 * reads go through the client's get, and their saved counterparts ask remembered with the same
 * path and query. Details builds its own request, while votes, creation, removal and the other
 * actions go through EventsAPI::action with the shared timeout. The object holds only a pointer to
 * the client, so copies are cheap and the client must outlive them all.
 */
#include "Polls/PollsAPI.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/APIPath.h"
#include "Api/APIRequest.h"
#include "Events/EventsAPI.h"

namespace qelt {

namespace {

const QString pollsPath = QStringLiteral("/polls");
const QString archivedPath = QStringLiteral("/polls/archived");

// No family means no parameter at all, not an empty one.
APIClient::Query familyQuery(const std::optional<QString>& familyId)
{
    APIClient::Query query;
    if (familyId)
        query.insert(QStringLiteral("familyId"), *familyId);
    return query;
}

} // namespace

QCoro::Task<QList<Poll>> PollsAPI::list(std::optional<QString> familyId, TaskContext ctx) const
{
    auto fetching = m_api->get(pollsPath, familyQuery(familyId), true, std::move(ctx));
    // Parsing is lenient: an answer that is no array gives an empty list, not an error, and
    // unreadable polls are left out.
    co_return Poll::list(co_await std::move(fetching));
}

// None means that nothing is remembered, while an empty list means that a remembered answer held
// no polls. The path and query must stay equal to those in list, or the lookup would ask for a
// different answer.
std::optional<QList<Poll>> PollsAPI::savedList(const std::optional<QString>& familyId, const TaskContext& ctx) const
{
    const std::optional<JSONValue> saved = m_api->remembered(pollsPath, familyQuery(familyId), ctx);
    return saved ? std::optional(Poll::list(*saved)) : std::nullopt;
}

QCoro::Task<QList<Poll>> PollsAPI::listArchived(TaskContext ctx) const
{
    auto fetching = m_api->get(archivedPath, {}, true, std::move(ctx));
    co_return Poll::list(co_await std::move(fetching));
}

std::optional<QList<Poll>> PollsAPI::savedArchived(const TaskContext& ctx) const
{
    const std::optional<JSONValue> saved = m_api->remembered(archivedPath, {}, ctx);
    return saved ? std::optional(Poll::list(*saved)) : std::nullopt;
}

QCoro::Task<PollDetails> PollsAPI::details(QString pollId, TaskContext ctx) const
{
    APIRequest request(HTTPMethod::Get, APIPath::join({u"polls", pollId, u"details"}), {}, APIRequest::Body::none(),
                       true, std::nullopt, timeout);
    auto sending = m_api->send(std::move(request), std::move(ctx));
    const APIResponse response = co_await std::move(sending);
    const JSONValue answer = response.json();
    // Unlike the lists, a single record has no useful empty form, so an answer without an object
    // or an id becomes an error the caller has to handle.
    std::optional<PollDetails> details = PollDetails::fromJSON(answer);
    if (!details)
        throw APIError::http(500, answer);
    co_return std::move(*details);
}

QCoro::Task<void> PollsAPI::vote(QString pollId, std::optional<QString> optionId, std::optional<QString> customText,
                                 TaskContext ctx) const
{
    // Nothing here enforces exactly one choice: both given are both sent, and neither gives an
    // empty object. PollsStore passes one and leaves the other absent.
    std::vector<JSONObject::Member> members;
    if (optionId)
        members.emplace_back(QStringLiteral("optionId"), JSONValue(*optionId));
    if (customText)
        members.emplace_back(QStringLiteral("customText"), JSONValue(*customText));
    return EventsAPI::action(m_api, false, APIPath::join({u"polls", pollId, u"vote"}),
                             JSONValue(JSONObject(std::move(members))), std::move(ctx), timeout);
}

QCoro::Task<void> PollsAPI::create(PollDraft draft, std::optional<QString> familyId, TaskContext ctx) const
{
    // The body is built during this call, before the task is returned, from the draft as it is now
    // and without validation.
    return EventsAPI::action(m_api, false, pollsPath, draft.makeBody(familyId), std::move(ctx), timeout);
}

QCoro::Task<void> PollsAPI::remove(QString pollId, TaskContext ctx) const
{
    // The path ends at the id with no action word. What sets this call apart is the true flag,
    // which the other calls to action here pass as false.
    return EventsAPI::action(m_api, true, APIPath::join({u"polls", pollId}), std::nullopt, std::move(ctx), timeout);
}

QCoro::Task<void> PollsAPI::archive(QString pollId, TaskContext ctx) const
{
    return EventsAPI::action(m_api, false, APIPath::join({u"polls", pollId, u"archive"}), std::nullopt, std::move(ctx),
                             timeout);
}

QCoro::Task<void> PollsAPI::unarchive(QString pollId, TaskContext ctx) const
{
    return EventsAPI::action(m_api, false, APIPath::join({u"polls", pollId, u"unarchive"}), std::nullopt,
                             std::move(ctx), timeout);
}

QCoro::Task<void> PollsAPI::approve(QString pollId, TaskContext ctx) const
{
    return EventsAPI::action(m_api, false, APIPath::join({u"polls", pollId, u"approve"}), std::nullopt, std::move(ctx),
                             timeout);
}

QCoro::Task<void> PollsAPI::reject(QString pollId, TaskContext ctx) const
{
    return EventsAPI::action(m_api, false, APIPath::join({u"polls", pollId, u"reject"}), std::nullopt, std::move(ctx),
                             timeout);
}

} // namespace qelt
