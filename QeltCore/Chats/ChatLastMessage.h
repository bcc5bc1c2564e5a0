#pragma once
// What a chat-list row shows of a message once it is the chat's last, taken from the
// message itself as the server's list would give it, so that a live message reaches its
// row without a load of the list.

#include "Chats/ChatSummary.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ChatMessage;

namespace ChatLastMessage {

// A summary of the message's chat holding only the last message's fields. Like the
// list's reading: a message without words reads as its attachments, and one with neither
// (or a call without words) gives only its id. Only the user's own carries a status,
// "sent": nobody has seen a message that has just arrived.
ChatSummary digest(const ChatMessage& message, const std::optional<QString>& myId);
// The row with the digest's last-message fields in place of its own.
void take(ChatSummary& row, const ChatSummary& digest);

} // namespace ChatLastMessage

} // namespace qelt
