#pragma once
// How a pending send of one queued message ended, when it did not fail.

#include "Chats/ChatMessage.h"

#include <variant>

namespace qelt {

struct PendingResult {
    // The server holds the message; its copy as stored.
    struct Sent {
        ChatMessage message;
        friend bool operator==(const Sent&, const Sent&) = default;
    };
    // A local attachment file no longer exists; nothing was posted.
    struct FileGone {
        friend bool operator==(const FileGone&, const FileGone&) = default;
    };

    static PendingResult sent(ChatMessage message) { return PendingResult{Sent{std::move(message)}}; }
    static PendingResult fileGone() { return PendingResult{FileGone{}}; }

    const ChatMessage* sentMessage() const
    {
        const Sent* s = std::get_if<Sent>(&value);
        return s ? &s->message : nullptr;
    }
    bool isFileGone() const { return std::holds_alternative<FileGone>(value); }

    std::variant<Sent, FileGone> value;
    friend bool operator==(const PendingResult&, const PendingResult&) = default;
};

} // namespace qelt
