/*
 * Sends the family requests and turns their JSON answers into records. Most calls go straight
 * through sendFor, and those without a result go through post, which drops the answer. The
 * membership list and a family's card go through rememberedGet instead, and their saved copies are
 * read by savedAnswer without a request. Both of those tie the context to the session found at the
 * start, so an answer stays with the sign-in that asked for it.
 */
#include "Families/FamiliesAPI.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "Api/APIPath.h"
#include "Api/APIRequest.h"

namespace qelt {

namespace {

const QString minePath = QStringLiteral("/families/mine");

// A coroutine, so its arguments are taken by value: a reference could outlive what it points to
// while the request is waiting.
QCoro::Task<JSONValue> sendFor(APIClient* api, HTTPMethod method, QString path, APIClient::Query query,
                               APIRequest::Body body, TaskContext ctx, double timeout)
{
    APIRequest request(method, std::move(path), std::move(query), std::move(body), true, std::nullopt, timeout);
    auto sending = api->send(std::move(request), std::move(ctx));
    const APIResponse response = co_await std::move(sending);
    co_return response.json();
}

// Waits for the request to finish, so a failure reaches the caller even though the answer is
// dropped. Without a body it sends none, not an empty JSON object.
QCoro::Task<void> post(APIClient* api, QString path, TaskContext ctx, std::optional<JSONValue> body = std::nullopt)
{
    auto sending = sendFor(api, HTTPMethod::Post, std::move(path), {},
                           body ? APIRequest::Body::json(std::move(*body)) : APIRequest::Body::none(), std::move(ctx),
                           FamiliesAPI::timeout);
    co_await std::move(sending);
}

} // namespace

QCoro::Task<JSONValue> FamiliesAPI::rememberedGet(QString path, TaskContext ctx) const
{
    // The session is fixed before anything is sent, and the fetch, the remembering and the final
    // check all use it. Asking for it again after the wait could name a different sign-in.
    const APIRequestSession session = m_api->sessionOf(ctx);
    const TaskContext bound = ctx.binding(session);
    APIClient* api = m_api;
    // Holds the client pointer and the path by value, so the fetch does not depend on locals of
    // this call.
    APIClient::Fetch fetch = [api, path](TaskContext inner) {
        return sendFor(api, HTTPMethod::Get, path, {}, APIRequest::Body::none(), std::move(inner), timeout);
    };
    // The key is the path with an empty query; savedAnswer must look up with the same pair to find
    // what was kept here.
    auto remembering = m_api->remembering(APIClient::cacheKey(path, {}), std::move(fetch), bound);
    JSONValue answer = co_await std::move(remembering);
    // Runs after the wait and before the return, so the answer is handed over only if the
    // checkpoint lets the call go on.
    m_api->checkpoint(session, bound);
    co_return answer;
}

// Answers at once, with none when nothing is saved or the session no longer holds. The session is
// tested again after the lookup, so a copy is not returned for a sign-in that ended meanwhile.
std::optional<JSONValue> FamiliesAPI::savedAnswer(const QString& path, const TaskContext& ctx) const
{
    const APIRequestSession session = m_api->sessionOf(ctx);
    if (!m_api->holds(session, ctx))
        return std::nullopt;
    std::optional<JSONValue> saved = m_api->remembered(path, {}, ctx.binding(session));
    if (!saved || !m_api->holds(session, ctx))
        return std::nullopt;
    return saved;
}

QCoro::Task<QList<Membership>> FamiliesAPI::mine(TaskContext ctx) const
{
    auto fetching = rememberedGet(minePath, std::move(ctx));
    co_return Membership::list(co_await std::move(fetching));
}

std::optional<QList<Membership>> FamiliesAPI::savedMine(const TaskContext& ctx) const
{
    const std::optional<JSONValue> saved = savedAnswer(minePath, ctx);
    if (!saved)
        return std::nullopt;
    return Membership::list(*saved);
}

QCoro::Task<QList<Family>> FamiliesAPI::search(QString query, TaskContext ctx) const
{
    // Sent directly, so search answers are not remembered. The text travels as the "q" parameter
    // and not as part of the path.
    auto fetching = sendFor(m_api, HTTPMethod::Get, QStringLiteral("/families/search"), {{QStringLiteral("q"), query}},
                            APIRequest::Body::none(), std::move(ctx), timeout);
    co_return Family::list(co_await std::move(fetching));
}

QCoro::Task<std::optional<Family>> FamiliesAPI::create(QString name, std::optional<QString> description,
                                                       TaskContext ctx) const
{
    // Built member by member so that an absent description leaves no key: the body is then just
    // {"name": ...}. The name goes out as given; trimming is the caller's part.
    std::vector<JSONObject::Member> members;
    members.emplace_back(QStringLiteral("name"), JSONValue(name));
    if (description && !description->isEmpty())
        members.emplace_back(QStringLiteral("description"), JSONValue(*description));
    auto sending = sendFor(m_api, HTTPMethod::Post, QStringLiteral("/families"), {},
                           APIRequest::Body::json(JSONValue(JSONObject(std::move(members)))), std::move(ctx), timeout);
    co_return Family::fromJSON(co_await std::move(sending));
}

QCoro::Task<FamilyDetail> FamiliesAPI::detail(QString familyId, TaskContext ctx) const
{
    auto fetching = rememberedGet(APIPath::join({u"families", familyId}), std::move(ctx));
    const JSONValue answer = co_await std::move(fetching);
    std::optional<FamilyDetail> detail = FamilyDetail::fromJSON(answer);
    // A reply that arrived but does not read as a card becomes an error, so callers handle it like
    // a failed request and never get a half-filled card.
    if (!detail)
        throw APIError::http(500, answer);
    co_return std::move(*detail);
}

std::optional<FamilyDetail> FamiliesAPI::savedDetail(const QString& familyId, const TaskContext& ctx) const
{
    QString path;
    // An id that cannot be a path segment has no saved card, so it gives none here. In detail the
    // same exception reaches whoever awaits the task.
    try {
        path = APIPath::join({u"families", familyId});
    } catch (const ValidationError&) {
        return std::nullopt;
    }
    const std::optional<JSONValue> saved = savedAnswer(path, ctx);
    return saved ? FamilyDetail::fromJSON(*saved) : std::nullopt;
}

QCoro::Task<std::optional<Family>> FamiliesAPI::uploadCrest(QString familyId, QByteArray multipartBody,
                                                            QString contentType, TaskContext ctx) const
{
    const APIRequestSession session = m_api->sessionOf(ctx);
    const TaskContext bound = ctx.binding(session);
    // Checked before sending, so a large body is not uploaded for a session that has ended, and
    // again after the wait, before the answer is read.
    m_api->checkpoint(session, bound);
    auto sending = sendFor(m_api, HTTPMethod::Post, APIPath::join({u"families", familyId, u"avatar"}), {},
                           APIRequest::Body::data(std::move(multipartBody), std::move(contentType)), bound,
                           uploadTimeout);
    const JSONValue answer = co_await std::move(sending);
    m_api->checkpoint(session, bound);
    co_return Family::fromJSON(answer);
}

// Not a coroutine itself: an id refused by the path builder throws at the call, before there is a
// task to await. Callers need the call as well as the await inside their try block. Without a
// message the body still has the key, as {"message": null}.
QCoro::Task<void> FamiliesAPI::join(QString familyId, std::optional<QString> message, TaskContext ctx) const
{
    return post(m_api, APIPath::join({u"families", familyId, u"join"}), std::move(ctx),
                JSONValue::object({{QStringLiteral("message"), message ? JSONValue(*message) : JSONValue()}}));
}

QCoro::Task<QList<JoinRequest>> FamiliesAPI::joinRequests(QString familyId, TaskContext ctx) const
{
    auto fetching = sendFor(m_api, HTTPMethod::Get, APIPath::join({u"families", familyId, u"requests"}), {},
                            APIRequest::Body::none(), std::move(ctx), timeout);
    co_return JoinRequest::list(co_await std::move(fetching));
}

// Takes the id of the membership request, not of the family; approveFamily takes the family's id
// and ends in a different segment.
QCoro::Task<void> FamiliesAPI::approveMembership(QString requestId, TaskContext ctx) const
{
    return post(m_api, APIPath::join({u"families", u"memberships", requestId, u"approve"}), std::move(ctx));
}

QCoro::Task<void> FamiliesAPI::rejectMembership(QString requestId, TaskContext ctx) const
{
    return post(m_api, APIPath::join({u"families", u"memberships", requestId, u"reject"}), std::move(ctx));
}

QCoro::Task<QList<PendingFamily>> FamiliesAPI::pendingFamilies(TaskContext ctx) const
{
    auto fetching = sendFor(m_api, HTTPMethod::Get, QStringLiteral("/families/pending"), {}, APIRequest::Body::none(),
                            std::move(ctx), timeout);
    co_return PendingFamily::list(co_await std::move(fetching));
}

QCoro::Task<void> FamiliesAPI::approveFamily(QString familyId, TaskContext ctx) const
{
    return post(m_api, APIPath::join({u"families", familyId, u"approve-family"}), std::move(ctx));
}

QCoro::Task<void> FamiliesAPI::rejectFamily(QString familyId, TaskContext ctx) const
{
    return post(m_api, APIPath::join({u"families", familyId, u"reject-family"}), std::move(ctx));
}

} // namespace qelt
