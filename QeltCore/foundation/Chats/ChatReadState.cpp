/*
 * Turns a read-state answer into two optional times and merges two such states, with the later
 * time winning and an absent one giving way to a known one.
 */
#include "Chats/ChatReadState.h"

#include <algorithm>

namespace qelt {

namespace {

std::optional<Date> later(const std::optional<Date>& a, const std::optional<Date>& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

std::optional<Date> firstDate(const JSONValue& json, const char* key, const char* fallbackKey)
{
    // A first key that is present but unreadable as a date also falls through to the second.
    if (std::optional<Date> date = json[key].date())
        return date;
    return json[fallbackKey].date();
}

} // namespace

ChatReadState ChatReadState::fromJSON(const JSONValue& json)
{
    ChatReadState state;
    state.readAt = firstDate(json, "readAllAt", "peerReadAt");
    // Needs readAt already set: delivered 10:00 and read 10:05 give 10:05.
    state.deliveredAt = later(firstDate(json, "deliveredAllAt", "peerDeliveredAt"), state.readAt);
    return state;
}

ChatReadState ChatReadState::advanced(const ChatReadState& other) const
{
    return ChatReadState{later(deliveredAt, other.deliveredAt), later(readAt, other.readAt)};
}

} // namespace qelt
