/*
 * Sorts chats by system key, type and family id; a group is personal only without a family id, a
 * system chat never.
 */
#include "ChatList/ChatKind.h"

namespace qelt {

bool ChatKind::isPersonal(const ChatSummary& chat)
{
    if (chat.systemKey || chat.type == u"family")
        return false;
    if (chat.type == u"group")
        return !chat.familyId;
    return true;
}

bool ChatKind::isSection(const ChatSummary& chat)
{
    return chat.systemKey
        && (*chat.systemKey == u"events" || *chat.systemKey == u"announcements" || *chat.systemKey == u"voting");
}

} // namespace qelt
