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

// The last-message fields of a chat-list row, with the chat's id: what a live message
// changes in its row, kept apart from the rest of a row (a tenth of its size), since a
// burst holds one for each of its hundreds of messages until its rows take them.
struct Digest {
    QString id; // of the chat
    std::optional<QString> lastText;
    std::optional<Date> lastAt;
    std::optional<QString> lastMessageId;
    std::optional<QString> lastSenderId;
    std::optional<QString> lastSenderName;
    std::optional<QString> lastKind;
    std::optional<qint64> lastDurationMs;
    bool lastListened = false;
    bool lastCallMissed = false;
    bool lastCallVideo = false;
    std::optional<QString> lastStatus;
};

// The last-message fields the message gives its chat's row. Like the list's reading: a
// message without words reads as its attachments, and one with neither (or a call
// without words) gives only its id. Only the user's own carries a status, "sent":
// nobody has seen a message that has just arrived.
Digest digest(const ChatMessage& message, const std::optional<QString>& myId);
// The row with the digest's last-message fields in place of its own.
void take(ChatSummary& row, const Digest& digest);
// The same, the digest's texts moved into the row.
void take(ChatSummary& row, Digest&& digest);

} // namespace ChatLastMessage

} // namespace qelt
