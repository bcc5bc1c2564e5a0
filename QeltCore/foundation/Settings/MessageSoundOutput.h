#pragma once
// Where the user's chosen message sound is played.

#include "Settings/MessageSoundChoice.h"

namespace qelt {

class MessageSoundOutput {
public:
    virtual ~MessageSoundOutput() = default;
    // "silent" is never asked for.
    virtual void play(MessageSoundChoice choice) = 0;
};

} // namespace qelt
