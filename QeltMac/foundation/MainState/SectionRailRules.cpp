#include "MainState/SectionRailRules.h"

#include <algorithm>

namespace qelt {

bool SectionRailRules::isPersonal(const ChatSummary& chat)
{
    if (chat.systemKey)
        return false;
    if (chat.type == u"family")
        return false;
    if (chat.type == u"group")
        return !chat.familyId;
    return true;
}

qint64 SectionRailRules::unreadChats(const std::optional<std::vector<ChatSummary>>& chats)
{
    if (!chats)
        return 0;
    return std::count_if(chats->begin(), chats->end(),
                         [](const ChatSummary& chat) { return isPersonal(chat) && chat.unread >= 1; });
}

std::optional<QString> SectionRailRules::badgeText(qint64 count)
{
    if (count < 1)
        return std::nullopt;
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

} // namespace qelt
