#pragma once
// A change of one stored message that the server confirmed to the open chat that made it:
// an edit, a change of reactions or a deletion.

#include "Chats/ChatMessage.h"

#include <utility>

namespace qelt {

// A change that the server confirmed for a message of the open chat.
struct MessageAction084 {
    enum class Kind { edit, reactions, deleted };
    static MessageAction084 edit(ChatMessage copy) { return MessageAction084(Kind::edit, std::move(copy), {}); }
    static MessageAction084 reactionsChanged(ChatMessage::Reactions reactions)
    {
        return MessageAction084(Kind::reactions, {}, std::move(reactions));
    }
    static MessageAction084 deleted() { return MessageAction084(Kind::deleted, {}, {}); }

    Kind kind = Kind::deleted;
    ChatMessage copy;                // edit: the server's copy after the edit
    ChatMessage::Reactions reactions; // reactions

private:
    MessageAction084(Kind kind, ChatMessage copy, ChatMessage::Reactions reactions)
        : kind(kind)
        , copy(std::move(copy))
        , reactions(std::move(reactions))
    {
    }
};

} // namespace qelt
