#include "ChatSearch/DirectChatRequest.h"

#include "Api/APIClient.h"
#include "ChatsApi/ChatsAPI.h"
#include "Support/Error.h"

namespace qelt {

QCoro::Task<ChatRoute> DirectChatRequest::open(QString userId, QString title, APIRequestSession session,
                                               TaskContext ctx) const
{
    // The client, not this handle, which may be a temporary gone after the await.
    ChatsAPI& chatsClient = chats;
    auto opening = chatsClient.list.openDirect(userId, std::move(title), ctx.binding(session));
    const DirectChatTarget target = co_await std::move(opening);
    co_return ChatRoute::make(target.chatId, target.title, target.peerId, QStringLiteral("direct"));
}

} // namespace qelt
