#pragma once
// The desktop's call ports for one signed-in account: a media of its own over the
// process's WebRTC engine, the device choices, the audio and system-call ports and the
// call sounds on the chosen output.

#include "Services/CallCenter.h"

namespace qelt {

class UserDefaults;

// The defaults outlive every account.
CallCenterMedia desktopCallMedia(UserDefaults& defaults);

} // namespace qelt
