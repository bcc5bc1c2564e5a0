/*
 * Boils the messages a reader had down to their ids and newest time, and tests a fresh summary
 * against such a snapshot to tell whether it brings anything unseen.
 */
#include "ChatStore/ChatReadTail121.h"

namespace qelt {

ChatReadWindow121 ChatReadWindow121::of(std::span<const ChatMessage> messages)
{
    ChatReadWindow121 window;
    window.ids.reserve(qsizetype(messages.size()));
    for (const ChatMessage& message : messages) {
        // Counting a local message would move the newest time past what the reader had from the
        // server.
        if (message.isLocal())
            continue;
        window.ids.insert(message.id);
        if (!window.newest || message.createdAt > *window.newest)
            window.newest = message.createdAt;
    }
    return window;
}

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
    // With unread 3 in the snapshot and the same last message, a fresh 2 holds; a fresh 4 has
    // failed above.
    if (fresh.lastMessageId)
        return value.lastMessageId == fresh.lastMessageId;
    // Without a last message id the preview fields stand in for it, and unread must match exactly.
    return fresh.unread == value.unread && !value.lastMessageId && fresh.lastAt == value.lastAt
        && fresh.lastText == value.lastText && fresh.lastSenderId == value.lastSenderId
        && fresh.lastKind == value.lastKind && fresh.lastDurationMs == value.lastDurationMs;
}

} // namespace qelt
