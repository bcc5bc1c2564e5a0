#pragma once
// A video track without a source: the frames its owner hands over reach every sink the
// views added. For screenshots and tests, where no camera or peer feeds the views.

#include "api/media_stream_interface.h"
#include "api/video/video_frame.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace qelt {

class HandFedVideoTrack : public webrtc::VideoTrackInterface {
public:
    std::string kind() const override { return kVideoKind; }
    std::string id() const override { return "hand-fed"; }
    bool enabled() const override { return true; }
    bool set_enabled(bool) override { return true; }
    TrackState state() const override { return kLive; }
    void RegisterObserver(webrtc::ObserverInterface*) override {}
    void UnregisterObserver(webrtc::ObserverInterface*) override {}
    webrtc::VideoTrackSourceInterface* GetSource() const override { return nullptr; }
    void AddOrUpdateSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink, const rtc::VideoSinkWants&) override
    {
        std::lock_guard lock(m_mutex);
        ++m_added;
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
            m_sinks.push_back(sink);
        sinkAdded(*sink);
    }
    void RemoveSink(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) override
    {
        std::lock_guard lock(m_mutex);
        m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
    }

    // To every sink there is, on the calling thread.
    void deliver(const webrtc::VideoFrame& frame)
    {
        std::lock_guard lock(m_mutex);
        for (auto* sink : m_sinks)
            sink->OnFrame(frame);
    }
    size_t sinkCount()
    {
        std::lock_guard lock(m_mutex);
        return m_sinks.size();
    }
    // The times a sink was added or updated.
    int added()
    {
        std::lock_guard lock(m_mutex);
        return m_added;
    }

protected:
    // A sink came (under the track's lock: no call back into the track).
    virtual void sinkAdded(rtc::VideoSinkInterface<webrtc::VideoFrame>&) {}

private:
    std::mutex m_mutex;
    std::vector<rtc::VideoSinkInterface<webrtc::VideoFrame>*> m_sinks;
    int m_added = 0;
};

} // namespace qelt
