/*
 * Lets a test drive video views with no camera, source or connection behind the track. Sinks are
 * registered through the WebRTC track interface, and a delivered frame goes to those registered at
 * that moment. One mutex guards the list, since sinks can change on the rig's thread while the
 * test delivers or counts. A test settles that thread after changing a view and before checking
 * the sinks.
 */
#pragma once
// A video track whose frames the test hands over itself, and a thread standing for the
// media's signalling thread, on which the views change a track's sinks.

#include "api/media_stream_interface.h"
#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "rtc_base/thread.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace qelt::test {

// The reference counting stays abstract here, so an instance is made with rtc::make_ref_counted.
class FakeVideoTrack : public webrtc::VideoTrackInterface {
public:
    std::string kind() const override { return kVideoKind; }
    std::string id() const override { return "fake"; }
    bool enabled() const override { return true; }
    bool set_enabled(bool) override { return true; }
    TrackState state() const override { return kLive; }
    void RegisterObserver(webrtc::ObserverInterface*) override {}
    void UnregisterObserver(webrtc::ObserverInterface*) override {}
    webrtc::VideoTrackSourceInterface* GetSource() const override { return nullptr; }
    void AddOrUpdateSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink, const rtc::VideoSinkWants&) override
    {
        std::lock_guard lock(mutex);
        // Counts calls, not sinks: the same sink added twice gives added 2 and one entry in the
        // list.
        ++added;
        if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end())
            sinks.push_back(sink);
    }
    void RemoveSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) override
    {
        std::lock_guard lock(mutex);
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    }
    // A dark left and a bright right half, to every sink there is.
    void deliver(int width, int height)
    {
        auto buffer = webrtc::I420Buffer::Create(width, height);
        for (int y = 0; y < height; ++y) {
            std::memset(buffer->MutableDataY() + y * buffer->StrideY(), 40, size_t(width / 2));
            // Rows are addressed by stride, which may exceed the width. The right half takes the
            // odd pixel: width 5 gives 2 dark and 3 bright.
            std::memset(buffer->MutableDataY() + y * buffer->StrideY() + width / 2, 200, size_t(width - width / 2));
        }
        // 128 is neutral chroma, so the picture is pure grey.
        std::memset(buffer->MutableDataU(), 128, size_t(buffer->StrideU() * buffer->ChromaHeight()));
        std::memset(buffer->MutableDataV(), 128, size_t(buffer->StrideV() * buffer->ChromaHeight()));
        const auto frame = webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).build();
        // Held during OnFrame, so a sink must not add or remove sinks from there: the mutex is not
        // recursive.
        std::lock_guard lock(mutex);
        for (auto* sink : sinks)
            sink->OnFrame(frame);
    }
    size_t sinkCount()
    {
        std::lock_guard lock(mutex);
        return sinks.size();
    }

    std::mutex mutex;
    std::vector<rtc::VideoSinkInterface<webrtc::VideoFrame>*> sinks;
    int added = 0;
};

// Stopping waits for the thread to end, so no sink change runs on it once the rig is gone.
struct VideoThreadRig {
    std::unique_ptr<rtc::Thread> thread = rtc::Thread::Create();
    VideoThreadRig() { thread->Start(); }
    ~VideoThreadRig() { thread->Stop(); }
    // Every sink change posted so far has run.
    void settle() { thread->BlockingCall([] {}); }
};

} // namespace qelt::test
