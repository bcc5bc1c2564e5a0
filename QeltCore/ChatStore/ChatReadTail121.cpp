#include "ChatStore/ChatReadTail121.h"

namespace qelt {

bool ChatReadTail121::stillHolds(const ChatSummary& fresh) const
{
    if (fresh.id != value.id || fresh.unread > value.unread || fresh.clearedAt != value.clearedAt)
        return false;
    if (fresh.markedUnread && !value.markedUnread)
        return false;
    if (fresh.lastMessageId)
        return value.lastMessageId == fresh.lastMessageId;
    return fresh.unread == value.unread && !value.lastMessageId && fresh.lastAt == value.lastAt
        && fresh.lastText == value.lastText && fresh.lastSenderId == value.lastSenderId
        && fresh.lastKind == value.lastKind && fresh.lastDurationMs == value.lastDurationMs;
}

} // namespace qelt
