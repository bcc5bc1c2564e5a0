#pragma once
// The kinds of chat the list pane and its filters tell apart.

#include "Chats/ChatSummary.h"

namespace qelt {

struct ChatKind {
    // Not a section, not a family chat, and a group only without a family.
    static bool isPersonal(const ChatSummary& chat);
    // The events, announcements and voting sections.
    static bool isSection(const ChatSummary& chat);
    static bool isChatsTab(const ChatSummary& chat) { return !chat.systemKey; }
};

} // namespace qelt
