#pragma once
// Sharing a screen or a window: what can be shared (X11 displays and windows), what a share
// captures, and the capturer that pulls frames at 15 per second on its own thread into a
// call's video source. The X11 and capture headers stay in the .cpp (Xlib's macros clash
// with Qt's). Main thread, except the capture thread.

#include "CallMedia/ScreenShareTarget.h"

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qelt {

// Never larger than 1920x1080, sides even; 1280x720 for an unknown size.
std::pair<int, int> fittedCaptureSize(double width, double height);

// One X11 window as the source list judges it.
struct ScreenWindowFacts {
    int64_t id = 0;
    std::string title;
    std::string application;
    int width = 0;
    int height = 0;
    // _NET_WM_PID, when the window tells.
    std::optional<int64_t> pid;
    bool mapped = true;
};
// A display source's size in pixels: a RandR monitor's own (the source's id is the monitor's
// name atom), else the whole X screen's.
std::pair<int, int> displaySize(int64_t sourceId, const std::vector<std::pair<int64_t, std::pair<int, int>>>& monitors,
                                std::pair<int, int> screen);
// Displays first ("Весь экран", or numbered when there are several), then the titled
// windows of at least 120x80 of other processes.
std::vector<ScreenSource> screenSources(const std::vector<std::pair<int64_t, std::pair<int, int>>>& displays,
                                        const std::vector<ScreenWindowFacts>& windows, int64_t ownPid);
// What loadShareableContent() answers, read here. Blocks: for a worker.
std::vector<ScreenSource> listShareableContent();

class ScreenCapturer {
public:
    // Frames go to the sink from the capture thread.
    explicit ScreenCapturer(rtc::VideoSinkInterface<webrtc::VideoFrame>* sink);
    ~ScreenCapturer();

    // The size frames will have; fails when the source cannot be captured.
    QCoro::Task<std::pair<int, int>> start(ScreenShareTarget target, double width, double height);
    // No frame reaches the sink once it returns; any time after creation.
    void stop();
    // The capture ended by itself (the window closed); on the main thread.
    std::function<void()> onStop;
    uint64_t framesSent() const { return m_frames; }

private:
    struct Thread;
    struct Life {
        ScreenCapturer* owner;
    };
    rtc::VideoSinkInterface<webrtc::VideoFrame>* const m_sink;
    const std::shared_ptr<Life> m_life;
    std::shared_ptr<Thread> m_thread;
    std::atomic<uint64_t> m_frames{0};
};

} // namespace qelt
