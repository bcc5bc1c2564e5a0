#include "CallWebRTC/SyntheticCamera.h"

#include "api/video/i420_buffer.h"
#include "rtc_base/time_utils.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace qelt {

namespace {

class SyntheticCapturer final : public CallCameraCapturer {
public:
    SyntheticCapturer(std::shared_ptr<SyntheticCamera> camera, std::string id,
                      rtc::VideoSinkInterface<webrtc::VideoFrame>* sink)
        : m_camera(std::move(camera)), m_id(std::move(id)), m_sink(sink)
    {
    }
    ~SyntheticCapturer() override { stop(); }

    bool start(const CallCameraFormat& format, int framesPerSecond) override
    {
        if (m_thread.joinable() || format.width <= 0 || format.height <= 0)
            return false;
        m_running = true;
        ++m_camera->running;
        ++m_camera->started;
        m_camera->lastStartedId = m_id;
        m_thread = std::thread([this, format, framesPerSecond] { run(format, std::max(1, framesPerSecond)); });
        return true;
    }

    void stop() override
    {
        if (!m_thread.joinable())
            return;
        m_running = false;
        m_thread.join();
        --m_camera->running;
    }

private:
    void run(CallCameraFormat format, int fps)
    {
        pthread_setname_np(pthread_self(), "qelt-fake-camera");
        auto buffer = webrtc::I420Buffer::Create(format.width, format.height);
        const int half = format.width / 2;
        for (int y = 0; y < format.height; ++y) {
            uint8_t* row = buffer->MutableDataY() + y * buffer->StrideY();
            std::memset(row, SyntheticCamera::darkLuma, static_cast<size_t>(half));
            std::memset(row + half, SyntheticCamera::brightLuma, static_cast<size_t>(format.width - half));
        }
        std::memset(buffer->MutableDataU(), 128, static_cast<size_t>(buffer->StrideU() * buffer->ChromaHeight()));
        std::memset(buffer->MutableDataV(), 128, static_cast<size_t>(buffer->StrideV() * buffer->ChromaHeight()));
        const auto period = std::chrono::microseconds(1'000'000 / fps);
        auto next = std::chrono::steady_clock::now();
        while (m_running) {
            m_sink->OnFrame(webrtc::VideoFrame::Builder()
                                .set_video_frame_buffer(buffer)
                                .set_timestamp_us(rtc::TimeMicros())
                                .build());
            ++m_camera->frames;
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    // Kept: the counters are written until the capturer stops, maybe after the engine went.
    const std::shared_ptr<SyntheticCamera> m_camera;
    std::string m_id;
    rtc::VideoSinkInterface<webrtc::VideoFrame>* m_sink;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

} // namespace

SyntheticCamera::SyntheticCamera(std::vector<CallCameraDevice> devices, std::vector<CallCameraFormat> formats)
    : m_devices(std::move(devices)), m_formats(std::move(formats))
{
}

std::vector<CallCameraFormat> SyntheticCamera::formats(const std::string& uniqueId)
{
    const bool known = std::any_of(m_devices.begin(), m_devices.end(),
                                   [&](const CallCameraDevice& d) { return d.uniqueId == uniqueId; });
    return known ? m_formats : std::vector<CallCameraFormat>{};
}

std::unique_ptr<CallCameraCapturer> SyntheticCamera::makeCapturer(const std::string& uniqueId,
                                                                  rtc::VideoSinkInterface<webrtc::VideoFrame>* sink)
{
    return std::make_unique<SyntheticCapturer>(shared_from_this(), uniqueId, sink);
}

} // namespace qelt
