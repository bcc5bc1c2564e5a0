#pragma once
// How far the other side of a chat has received and read the user's messages.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <optional>

namespace qelt {

struct ChatReadState {
    std::optional<Date> deliveredAt;
    std::optional<Date> readAt;

    // The read-state answer: "readAllAt" else "peerReadAt", "deliveredAllAt" else
    // "peerDeliveredAt"; a read chat counts as delivered at least as far. Never fails.
    static ChatReadState fromJSON(const JSONValue& json);

    // Each time the later of the two; never moves a time backwards.
    ChatReadState advanced(const ChatReadState& other) const;

    friend bool operator==(const ChatReadState&, const ChatReadState&) = default;
};

} // namespace qelt
