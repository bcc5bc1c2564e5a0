#pragma once
// A video track whose frames the test hands over itself, and a thread standing for the
// media's signalling thread, on which the views change a track's sinks.

#include "CallWebRTC/HandFedVideoTrack.h"
#include "CallWebRTC/VideoTrackView.h"
#include "CallWebRTC/WebRTCVideoTrack.h"

#include "api/video/i420_buffer.h"
#include "rtc_base/thread.h"

#include <cstring>
#include <memory>

namespace qelt::test {

class FakeVideoTrack : public HandFedVideoTrack {
public:
    using HandFedVideoTrack::deliver;
    // A dark left and a bright right half.
    void deliver(int width, int height)
    {
        auto buffer = webrtc::I420Buffer::Create(width, height);
        for (int y = 0; y < height; ++y) {
            std::memset(buffer->MutableDataY() + y * buffer->StrideY(), 40, size_t(width / 2));
            std::memset(buffer->MutableDataY() + y * buffer->StrideY() + width / 2, 200, size_t(width - width / 2));
        }
        std::memset(buffer->MutableDataU(), 128, size_t(buffer->StrideU() * buffer->ChromaHeight()));
        std::memset(buffer->MutableDataV(), 128, size_t(buffer->StrideV() * buffer->ChromaHeight()));
        deliver(webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).build());
    }
};

struct VideoThreadRig {
    std::unique_ptr<rtc::Thread> thread = rtc::Thread::Create();
    // The views of tracks whose sinks change on that thread.
    VideoTrackViews views{*thread};
    VideoThreadRig() { thread->Start(); }
    ~VideoThreadRig() { thread->Stop(); }
    // Every sink change posted so far has run.
    void settle() { thread->BlockingCall([] {}); }
};

} // namespace qelt::test
