#pragma once
// How far the server has taken the message sound: the choice is stored on the device at
// once and sent with the next device registration, whose answer says whether the
// server took it.

#include "Settings/MessageSoundChoice.h"
#include "Values/EnumCases.h"
#include "Values/JSONValue.h"

#include <optional>

namespace qelt {

enum class MessageSoundSyncState { local, sending, confirmed, pendingBackend, failed };

template <>
inline constexpr std::array<MessageSoundSyncState, 5> allCases<MessageSoundSyncState>{
    MessageSoundSyncState::local, MessageSoundSyncState::sending, MessageSoundSyncState::confirmed,
    MessageSoundSyncState::pendingBackend, MessageSoundSyncState::failed};

// The note shown under the choice; none while nothing is under way or all is done.
std::optional<QString> explanation(MessageSoundSyncState state);

// The state a registration's answer leaves, for the choice it carried: confirmed,
// pendingBackend or failed.
MessageSoundSyncState messageSoundResponse(const JSONValue& answer, MessageSoundChoice expected);

} // namespace qelt
