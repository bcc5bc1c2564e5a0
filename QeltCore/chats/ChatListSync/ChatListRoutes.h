#pragma once
// The routes that open a chat from the chat list: a row's own route, a family's main
// chat and a family subgroup, and whether a route allows a group call.

#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QString>

namespace qelt {

struct ChatListRoutes {
    // The row's route; a chat with the system account is read-only under its fixed
    // title and avatar.
    static ChatRoute of(const ChatSummary& chat);
    // No peer and no section key; titled "Фамилия" when the chat has no title.
    static ChatRoute family(const ChatSummary& chat);
    // Always a group of the given family, without peer, section key or avatar.
    static ChatRoute subgroup(const ChatSummary& chat, const QString& familyId);
    static bool canGroupCall(const ChatRoute& route);

    ChatListRoutes() = delete;
};

} // namespace qelt
