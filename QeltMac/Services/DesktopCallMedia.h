#pragma once
// The desktop's call ports for one signed-in account: a media of its own over the
// process's WebRTC engine, the device choices, the audio and system-call ports and the
// call sounds on the chosen output. Nothing of the engine is made until the first call.

#include "Services/CallCenter.h"

namespace qelt {

class UserDefaults;
class WebRTCMedia;

// The defaults outlive every account. None: a media over the process's engine.
CallCenterMedia desktopCallMedia(UserDefaults& defaults, std::shared_ptr<WebRTCMedia> media = nullptr);

} // namespace qelt
