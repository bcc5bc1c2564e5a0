#pragma once
// The desktop's call ports for one signed-in account: a media of its own over the
// process's engine in the call media module, the device choices, the audio and system-call
// ports and the call sounds on the chosen output. Neither the module is loaded nor the
// engine made until the first call.

#include "CallsDesktop/CallWindowPorts.h"

namespace qelt {

class CallDesktopMedia;
class UserDefaults;

// The defaults outlive every account. None: a media over the module's engine.
CallCenterMedia desktopCallMedia(UserDefaults& defaults, std::shared_ptr<CallDesktopMedia> media = nullptr);

} // namespace qelt
