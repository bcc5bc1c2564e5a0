#include "ChatStore/ChatReadTail121.h"

namespace qelt {

bool ChatReadTail121::stillHolds(const ChatSummary& fresh) const
{
    if (fresh.id != value.id || fresh.clearedAt != value.clearedAt)
        return false;
    if (fresh.markedUnread && !value.markedUnread)
        return false;
    // The summary may learn of a message only after the reader had it: then the newer
    // last message and the unread it brings were seen.
    if (fresh.lastMessageId && fresh.lastMessageId != value.lastMessageId && knownIDs.contains(*fresh.lastMessageId)
        && fresh.lastAt && localBoundary && *fresh.lastAt <= *localBoundary)
        return true;
    if (fresh.unread > value.unread)
        return false;
    if (fresh.lastMessageId)
        return value.lastMessageId == fresh.lastMessageId;
    return fresh.unread == value.unread && !value.lastMessageId && fresh.lastAt == value.lastAt
        && fresh.lastText == value.lastText && fresh.lastSenderId == value.lastSenderId
        && fresh.lastKind == value.lastKind && fresh.lastDurationMs == value.lastDurationMs;
}

} // namespace qelt
