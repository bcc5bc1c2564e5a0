/*
 * Asks the server for a direct chat with a user and turns the answer into a route, with the
 * session checked on both sides of the request.
 */
#include "ChatSearch/DirectChatRequest.h"

#include "Api/APIClient.h"
#include "ChatsApi/ChatsAPI.h"
#include "Support/Error.h"

namespace qelt {

QCoro::Task<ChatRoute> DirectChatRequest::open(QString userId, QString title, APIRequestSession session,
                                               TaskContext ctx) const
{
    // The clients, not this handle, which may be a temporary gone after the await.
    APIClient& client = api;
    ChatsAPI& chatsClient = chats;
    client.checkpoint(session, ctx);
    const TaskContext bound = ctx.binding(session);
    auto request = chatsClient.list.createDirect(userId, bound);
    const JSONValue answer = co_await std::move(request);
    client.checkpoint(session, bound);
    // An answer without a usable id is thrown as a server error, so a caller gets a route or an
    // exception.
    const auto id = answer[u"id"].nonEmptyString();
    if (!id)
        throw APIError::http(500, answer);
    co_return ChatRoute::make(*id, title, userId, QStringLiteral("direct"));
}

} // namespace qelt
