#pragma once
// What a chat shows in place of a message the user reported: a plain text message
// saying so, with the message's identity, sender, time and delivery kept.

#include "Chats/ChatMessage.h"

namespace qelt {

ChatMessage reportedPlaceholder(const ChatMessage& message);

} // namespace qelt
