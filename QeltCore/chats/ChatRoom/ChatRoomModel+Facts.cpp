// Small questions the views ask about one message or the chat, and the jump to the
// direct chat with a message's sender.

#include "ChatRoom/ChatRoomModel.h"

#include "Api/APIClient.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatCompanions/ChatTexts.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatsAPI.h"

#include <algorithm>

namespace qelt {

std::optional<QString> ChatRoomModel::myId() const
{
    const std::optional<User> me = m_deps.me ? m_deps.me() : std::nullopt;
    return me ? std::optional<QString>(me->id) : std::nullopt;
}

bool ChatRoomModel::isMine(const ChatMessage& message) const
{
    const std::optional<QString> id = myId();
    return id && message.senderId == *id;
}

std::optional<QString> ChatRoomModel::moderationHint() const
{
    return ChatTexts::moderationHint(m_config, isAdmin());
}

QCoro::Task<void> ChatRoomModel::openDirectChat(ChatMessage message)
{
    QPointer<ChatRoomModel> self(this);
    const APIRequestSession session = m_requestSession;
    // The direct chat is made on the server across the await.
    if (!isCurrentSession() || m_isClosed)
        co_return;
    JSONValue answer;
    try {
        auto creating = m_deps.api->list.createDirect(message.senderId, TaskContext(session, CancelToken()));
        answer = co_await std::move(creating);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // Told only to the sign-in the room belongs to, which reportFailure asks.
        if (self && !m_isClosed)
            reportFailure(failure);
        co_return;
    }
    // The answer may come after a sign-out or an account switch: that account opens nothing.
    if (!self || m_isClosed || !isCurrentSession())
        co_return;
    if (m_deps.chatList)
        m_deps.chatList->refreshSoon();
    if (m_isClosed)
        co_return;
    const JSONValue* idValue = answer.find(u"id");
    const std::optional<QString> chatId = idValue ? idValue->stringValue() : std::nullopt;
    if (!chatId || chatId->isEmpty())
        co_return;
    const ChatRoute route = ChatRoute::make(*chatId, message.senderName, message.senderId, QStringLiteral("direct"));
    Q_EMIT effect(ChatRoomEffect{ChatRoomEffect::OpenChat{route}});
}

QHash<QString, ChatMessage> ChatRoomModel::indexById(const std::vector<ChatMessage>& messages)
{
    QHash<QString, ChatMessage> byId;
    byId.reserve(qsizetype(messages.size()));
    for (const ChatMessage& message : messages)
        byId.insert(message.id, message);
    return byId;
}

} // namespace qelt
