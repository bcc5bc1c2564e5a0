/*
 * Turns calls about a family's tree into REST requests and their JSON answers into values. Calls
 * that read a list go through sendReading(), which absorbs parse errors alone, and then keep the
 * elements that fromJSON accepts. tree() goes through the client's remembering() instead, under a
 * key that savedTree() later looks up without awaiting anything. approve() and reject() differ
 * only in the word they pass to decide().
 */
#include "TreeStores/TreeAPI.h"

#include "Api/APIClient.h"
#include "Api/APIPath.h"
#include "Api/APIRequest.h"

namespace qelt {

namespace {

// An answer that is no array gives an empty list. Elements are judged one by one: of three with
// the middle one rejected, the first and third remain, in their order.
std::vector<TreeChangeRequest> requestList(const JSONValue& answer)
{
    std::vector<TreeChangeRequest> out;
    if (const JSONArray* list = answer.array())
        for (const JSONValue& element : *list)
            if (auto request = TreeChangeRequest::fromJSON(element))
                out.push_back(std::move(*request));
    return out;
}

} // namespace

// tree() and savedTree() both build their key from this path with an empty query. If one of them
// changed its path or query alone, saved trees would no longer be found.
QString TreeAPI::treePath(const QString& familyId)
{
    return APIPath::join({u"families", familyId, u"tree"});
}

// The answer's body as JSON, null when it is not JSON: a shape the callers read as empty.
QCoro::Task<JSONValue> TreeAPI::sendReading(APIRequest request, TaskContext ctx) const
{
    auto sending = m_api->send(std::move(request), std::move(ctx));
    const APIResponse response = co_await std::move(sending);
    // The send stands outside the try, so its errors reach the caller; only a body that cannot be
    // parsed becomes null.
    try {
        co_return JSONValue::fromData(response.data());
    } catch (const JSONParseError&) {
        co_return JSONValue();
    }
}

QCoro::Task<FamilyTree> TreeAPI::tree(QString familyId) const
{
    const QString path = treePath(familyId);
    APIClient* api = m_api;
    // Captures the client pointer and the path by value, not this, so the fetch depends on the
    // client's lifetime and not on that of this TreeAPI.
    APIClient::Fetch fetch = [api, path](TaskContext ctx) { return api->get(path, {}, std::move(ctx)); };
    auto remembering = m_api->remembering(APIClient::cacheKey(path, {}), std::move(fetch));
    const JSONValue answer = co_await std::move(remembering);
    co_return FamilyTree::fromJSON(answer);
}

std::optional<FamilyTree> TreeAPI::savedTree(const QString& familyId) const
{
    QString path;
    // Building the path can throw for an id. Here that means nothing is saved, while tree() lets
    // the same error through to its caller.
    try {
        path = treePath(familyId);
    } catch (const Error&) {
        return std::nullopt;
    }
    const auto remembered = m_api->remembered(path, {});
    if (!remembered)
        return std::nullopt;
    // A remembered answer without usable entries gives an empty tree, which is different from
    // none: none means that nothing was remembered.
    return FamilyTree::fromJSON(*remembered);
}

QCoro::Task<std::vector<TreeChangeRequest>> TreeAPI::pending(QString familyId, TaskContext ctx) const
{
    auto reading = sendReading(
        APIRequest(HTTPMethod::Get, APIPath::join({u"families", familyId, u"tree", u"requests", u"pending"})),
        std::move(ctx));
    co_return requestList(co_await std::move(reading));
}

QCoro::Task<void> TreeAPI::decide(QString requestId, QString decision, std::optional<QString> note,
                                  TaskContext ctx) const
{
    // The key is sent even without a note, as {"note": null}.
    const JSONValue body = JSONValue::object({{QStringLiteral("note"), note ? JSONValue(*note) : JSONValue()}});
    // The decision is the last path segment, so "approve" for request 7 is posted to tree,
    // requests, 7, approve.
    auto sending = m_api->send(APIRequest(HTTPMethod::Post, APIPath::join({u"tree", u"requests", requestId, decision}),
                                          {}, APIRequest::Body::json(body)),
                                 std::move(ctx));
    // The answer's body is not looked at; returning without an error is the success.
    co_await std::move(sending);
}

QCoro::Task<void> TreeAPI::approve(QString requestId, std::optional<QString> note, TaskContext ctx) const
{
    auto deciding = decide(std::move(requestId), QStringLiteral("approve"), std::move(note), std::move(ctx));
    co_await std::move(deciding);
}

QCoro::Task<void> TreeAPI::reject(QString requestId, std::optional<QString> note, TaskContext ctx) const
{
    auto deciding = decide(std::move(requestId), QStringLiteral("reject"), std::move(note), std::move(ctx));
    co_await std::move(deciding);
}

QCoro::Task<void> TreeAPI::submitChange(QString familyId, QString kind, JSONValue payload) const
{
    // The payload is nested under its own key, so its fields cannot collide with "kind".
    const JSONValue body = JSONValue::object({{QStringLiteral("kind"), kind}, {QStringLiteral("payload"), payload}});
    // Whatever the answer holds, JSON or not, a success is a success.
    auto sending = sendReading(APIRequest(HTTPMethod::Post, APIPath::join({u"families", familyId, u"tree", u"requests"}),
                                          {}, APIRequest::Body::json(body)));
    co_await std::move(sending);
}

QCoro::Task<std::vector<TreeChangeRequest>> TreeAPI::myRequests(std::optional<QString> familyId) const
{
    QMap<QString, QString> query;
    // Without a family the parameter is left out altogether, not sent empty.
    if (familyId)
        query.insert(QStringLiteral("familyId"), *familyId);
    auto reading = sendReading(APIRequest(HTTPMethod::Get, QStringLiteral("/tree/requests/mine"), query));
    co_return requestList(co_await std::move(reading));
}

QCoro::Task<std::vector<KinUserMatch>> TreeAPI::suggestMatches(QString familyId, std::optional<QString> firstName,
                                                               std::optional<QString> lastName,
                                                               std::optional<QString> middleName) const
{
    // Only the names given become members: a last name alone sends an object with the single key
    // "lastName". An empty string that was passed still counts as given.
    std::vector<JSONObject::Member> names;
    if (firstName)
        names.emplace_back(QStringLiteral("firstName"), *firstName);
    if (lastName)
        names.emplace_back(QStringLiteral("lastName"), *lastName);
    if (middleName)
        names.emplace_back(QStringLiteral("middleName"), *middleName);
    auto reading = sendReading(APIRequest(HTTPMethod::Post, APIPath::join({u"families", familyId, u"tree", u"suggest"}),
                                          {}, APIRequest::Body::json(JSONValue(JSONObject(std::move(names))))));
    const JSONValue answer = co_await std::move(reading);
    std::vector<KinUserMatch> out;
    // Matches keep the order of the answer, and repeated accounts are not merged.
    if (const JSONArray* list = answer.array())
        for (const JSONValue& element : *list)
            if (auto match = KinUserMatch::fromJSON(element))
                out.push_back(std::move(*match));
    co_return out;
}

} // namespace qelt
