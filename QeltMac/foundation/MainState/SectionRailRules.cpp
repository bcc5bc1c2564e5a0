/*
 * Turns a chat list into an unread count and that count into badge text.
 */
#include "MainState/SectionRailRules.h"

#include "Chats/ChatKind.h"

#include <algorithm>

namespace qelt {

// Counts chats, not messages: unread values 5, 1 and 0 in personal chats give 2.
qint64 SectionRailRules::unreadChats(const std::optional<std::vector<ChatSummary>>& chats)
{
    if (!chats)
        return 0;
    return std::count_if(chats->begin(), chats->end(),
                         [](const ChatSummary& chat) { return ChatKind::isPersonal(chat) && chat.unread >= 1; });
}

std::optional<QString> SectionRailRules::badgeText(qint64 count)
{
    if (count < 1)
        return std::nullopt;
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

} // namespace qelt
