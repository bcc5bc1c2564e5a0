#pragma once
// The call engine's port for the two device settings it reads.

#include "Calls/AudioRoutePref.h"

namespace qelt {

class CallSettingsSource {
public:
    virtual ~CallSettingsSource() = default;

    virtual bool weakNetMode() const = 0;
    virtual AudioRoutePref callAudioRoutePref() const = 0;
};

} // namespace qelt
