#pragma once
// A WebRTC video track as the call windows' handle of it, and back.

#include "CallMedia/CallVideoTrack.h"

#include "api/media_stream_interface.h"
#include "api/scoped_refptr.h"

namespace qelt {

// The handle holds a reference to the track until its last copy goes.
inline CallVideoTrack callVideoTrack(rtc::scoped_refptr<webrtc::VideoTrackInterface> track)
{
    if (!track)
        return {};
    webrtc::VideoTrackInterface* raw = track.release();
    return CallVideoTrack(std::shared_ptr<void>(raw, [](void* held) {
        static_cast<webrtc::VideoTrackInterface*>(held)->Release();
    }));
}

inline rtc::scoped_refptr<webrtc::VideoTrackInterface> webRTCVideoTrack(const CallVideoTrack& track)
{
    return rtc::scoped_refptr<webrtc::VideoTrackInterface>(static_cast<webrtc::VideoTrackInterface*>(track.get()));
}

} // namespace qelt
