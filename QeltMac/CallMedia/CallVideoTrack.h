#pragma once
// The handle of one call video track, local or remote, that the call windows pass between
// the call's state and its video views. Copying it only counts references: no WebRTC code
// is linked for it.

#include "api/scoped_refptr.h"

namespace webrtc {
class VideoTrackInterface;
}

namespace qelt {

using CallVideoTrack = rtc::scoped_refptr<webrtc::VideoTrackInterface>;

} // namespace qelt
