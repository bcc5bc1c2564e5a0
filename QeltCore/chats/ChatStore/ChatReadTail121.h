#pragma once
// The snapshot under which a local read of a chat stands until the server has it: the
// chat's summary then, the read-intent number, the server messages the reader had and
// the newest time among them. A fresh summary is shown read only while the tail still
// holds for it, and the database confirms it only while it knows every stored server
// message of the tail's range.

#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "Values/Date.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <span>

namespace qelt {

// The server messages a reader had in the window it saw: their ids and the newest time
// among them (what a read tail keeps of the window, without the window's messages).
struct ChatReadWindow121 {
    QSet<QString> ids;
    std::optional<Date> newest;
    static ChatReadWindow121 of(std::span<const ChatMessage> messages);
};

struct ChatReadTail121 {
    ChatSummary value;
    qint64 intent = 0;
    QSet<QString> knownIDs;
    std::optional<Date> localBoundary;

    // True while nothing happened in the chat that the reader did not see: same chat,
    // same clearing, not marked unread since, and the same last message with no more
    // unread, or a later last message the reader had, not after the newest time.
    bool stillHolds(const ChatSummary& fresh) const;

    friend bool operator==(const ChatReadTail121&, const ChatReadTail121&) = default;
};

} // namespace qelt
