/*
 * Loads the chat list and posts the creation of direct, private, group and sub-group chats. The
 * list goes through the client's remembering call, then refills the table of known chats if the
 * cache scope is still the one it started with. Calls that name users settle the session, guard it
 * and refuse the system account before posting.
 */
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/ChatsAPIBodies.h"

#include "Chats/SystemAccount066.h"
#include "Support/Error.h"

namespace qelt {

QCoro::Task<std::vector<ChatSummary>> ChatsAPI::myChats(TaskContext ctx)
{
    // Compared again after the await, to notice a change of scope during the request.
    const JSONDiskCache::Scope before = m_api.cache().scope();
    APIClient* api = &m_api;
    // Captures the client itself and not this object. The context is the one handed in by the
    // remembering call, so the request runs under that binding.
    APIClient::Fetch fetch = [api](TaskContext bound) { return api->get(QStringLiteral("/chats"), {}, std::move(bound)); };
    const QString key = APIClient::cacheKey(QStringLiteral("/chats"), {});
    const JSONValue answer = co_await m_api.remembering(key, std::nullopt, std::move(fetch), ctx);

    std::vector<ChatSummary> chats;
    if (const JSONArray* items = answer.array())
        for (const JSONValue& item : *items)
            if (auto chat = ChatSummary::fromJSON(item))
                chats.push_back(std::move(*chat));

    // After a change of scope the list is still returned but leaves the known chats untouched.
    if (m_api.cache().scope() == before) {
        m_policyScope = before;
        // Starts afresh so that chats missing from the answer do not linger; for a repeated id the
        // last summary stays.
        m_knownChats.clear();
        for (const ChatSummary& chat : chats)
            m_knownChats.insert(chat.id, chat);
    }
    co_return chats;
}

QCoro::Task<JSONValue> ChatsAPI::createDirect(QString userId, Session expectedSession, TaskContext ctx)
{
    // The resolved session is also passed to the post, so the check and the request cannot use
    // different ones.
    const APIRequestSession session = resolve(expectedSession, ctx);
    guard(session, ctx);
    if (userId == SystemAccount066::peerID)
        throw accessDenied();
    co_return co_await guardedPost(QStringLiteral("/chats/direct"),
                                   ChatsAPIBodies::one(QStringLiteral("userId"), userId), session, ctx);
}

namespace {

// Order and duplicates of the ids are kept as given.
JSONValue titled(const QString& title, const QStringList& memberIds)
{
    JSONArray ids;
    for (const QString& id : memberIds)
        ids.emplace_back(id);
    return JSONValue::object({{QStringLiteral("title"), title}, {QStringLiteral("memberIds"), JSONValue(std::move(ids))}});
}

} // namespace

QCoro::Task<JSONValue> ChatsAPI::createPrivate(QString title, QStringList memberIds, Session expectedSession,
                                               TaskContext ctx)
{
    const APIRequestSession session = resolve(expectedSession, ctx);
    guard(session, ctx);
    // A single match refuses the whole request instead of dropping that member.
    if (memberIds.contains(SystemAccount066::peerID))
        throw accessDenied();
    co_return co_await guardedPost(QStringLiteral("/chats/private"), titled(title, memberIds), session, ctx);
}

QCoro::Task<JSONValue> ChatsAPI::createGroup(QString title, QStringList memberIds, Session expectedSession,
                                             TaskContext ctx)
{
    const APIRequestSession session = resolve(expectedSession, ctx);
    guard(session, ctx);
    if (memberIds.contains(SystemAccount066::peerID))
        throw accessDenied();
    co_return co_await guardedPost(QStringLiteral("/chats/group"), titled(title, memberIds), session, ctx);
}

QCoro::Task<JSONValue> ChatsAPI::createSubgroup(QString familyId, QString title, Session expectedSession,
                                                TaskContext ctx)
{
    // Carries no user ids, so there is nothing to test against the system account before the post.
    const JSONValue body =
        JSONValue::object({{QStringLiteral("familyId"), familyId}, {QStringLiteral("title"), title}});
    co_return co_await guardedPost(QStringLiteral("/chats/subgroup"), body, expectedSession, ctx);
}

} // namespace qelt
