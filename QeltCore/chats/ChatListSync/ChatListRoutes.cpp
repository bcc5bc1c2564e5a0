#include "ChatListSync/ChatListRoutes.h"

namespace qelt {

// The list opens chats with the routes' own constructors: one rule for every way in.
ChatRoute ChatListRoutes::of(const ChatSummary& chat) { return ChatRoute::fromChat(chat); }

ChatRoute ChatListRoutes::family(const ChatSummary& chat) { return ChatRoute::family(chat); }

ChatRoute ChatListRoutes::subgroup(const ChatSummary& chat, const QString& familyId)
{
    return ChatRoute::subgroup(chat, familyId);
}

bool ChatListRoutes::canGroupCall(const ChatRoute& route) { return route.canGroupCall(); }

} // namespace qelt
