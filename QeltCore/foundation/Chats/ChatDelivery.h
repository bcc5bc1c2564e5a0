#pragma once
// How far an own message got, as its ticks show it.

#include "Values/Date.h"
#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace qelt {

struct ChatMessage;

enum class ChatDelivery { sending, failed, sent, delivered, read };

template<>
inline constexpr std::array<ChatDelivery, 5> allCases<ChatDelivery>{
    ChatDelivery::sending, ChatDelivery::failed, ChatDelivery::sent, ChatDelivery::delivered,
    ChatDelivery::read};

// A pending or failed message shows its own status whatever the peer has seen; a sent
// one is read or delivered when the peer's time is not older than the message.
ChatDelivery chatDelivery(const ChatMessage& message, std::optional<Date> readAt,
                          std::optional<Date> deliveredAt);

// "отправляется", "не отправлено", "отправлено", "доставлено", "прочитано".
QString word(ChatDelivery state);

} // namespace qelt
