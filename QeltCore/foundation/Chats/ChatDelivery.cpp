/*
 * Works out the state of an own message from its local status and the peer's two times, and gives
 * the Russian word for that state.
 */
#include "Chats/ChatDelivery.h"

#include "Chats/ChatMessage.h"

namespace qelt {

ChatDelivery chatDelivery(const ChatMessage& message, std::optional<Date> readAt,
                          std::optional<Date> deliveredAt)
{
    switch (message.status) {
    case ChatMessage::Status::sending: return ChatDelivery::sending;
    case ChatMessage::Status::failed: return ChatDelivery::failed;
    case ChatMessage::Status::sent: break;
    }
    // Read is tested before delivered because a message can satisfy both. Equal times count: one
    // created exactly at readAt is read. An absent time proves nothing and falls through.
    if (readAt && message.createdAt <= *readAt)
        return ChatDelivery::read;
    if (deliveredAt && message.createdAt <= *deliveredAt)
        return ChatDelivery::delivered;
    return ChatDelivery::sent;
}

QString word(ChatDelivery state)
{
    switch (state) {
    case ChatDelivery::sending: return QStringLiteral("отправляется");
    case ChatDelivery::failed: return QStringLiteral("не отправлено");
    case ChatDelivery::sent: return QStringLiteral("отправлено");
    case ChatDelivery::delivered: return QStringLiteral("доставлено");
    case ChatDelivery::read: return QStringLiteral("прочитано");
    }
    return {};
}

} // namespace qelt
