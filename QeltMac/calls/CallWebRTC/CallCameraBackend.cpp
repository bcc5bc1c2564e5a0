/*
 * Chooses a capture format and frame rate, and reaches cameras through WebRTC's capture module. A
 * device id from `devices` opens its list in `formats`; the entry picked by `chooseCameraFormat`
 * and the rate from `cameraFrameRate` suit the capturer's `start`. The pixel format travels as a
 * plain int cast from `webrtc::VideoType` and back, so a format given to `start` must use that
 * numbering.
 */
#include "CallWebRTC/CallCameraBackend.h"

#include "modules/video_capture/video_capture.h"
#include "modules/video_capture/video_capture_factory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qelt {

// The result points into `formats`, so the vector must outlive it unchanged.
const CallCameraFormat* chooseCameraFormat(const std::vector<CallCameraFormat>& formats, int preferredPixelFormat)
{
    const CallCameraFormat* best = nullptr;
    int bestDistance = 0;
    for (const CallCameraFormat& format : formats) {
        // The differences in width and height are added: 640x480 is 640 + 240 = 880 away and
        // 1920x1080 is 640 + 360 = 1000, so the smaller one wins.
        const int distance = std::abs(format.width - 1280) + std::abs(format.height - 720);
        // On a tie each later format in the preferred pixel format takes over, so the last such
        // one is returned.
        if (!best || distance < bestDistance
            || (distance == bestDistance && format.pixelFormat == preferredPixelFormat)) {
            best = &format;
            bestDistance = distance;
        }
    }
    return best;
}

int cameraFrameRate(const CallCameraFormat& format)
{
    if (format.maxFrameRates.empty())
        return 30;
    const double top = *std::max_element(format.maxFrameRates.begin(), format.maxFrameRates.end());
    // Cutting off the fraction never asks for more than the device offers: 29.97 becomes 29. The
    // clamp turns 60 into 30 and 0.5, cut to 0, into 1; a rate that isn't finite counts as 30.
    const double whole = std::isfinite(top) ? std::trunc(top) : 30.0;
    return static_cast<int>(std::clamp(whole, 1.0, 30.0));
}

namespace {

class V4l2Capturer final : public CallCameraCapturer {
public:
    V4l2Capturer(rtc::scoped_refptr<webrtc::VideoCaptureModule> module,
                 rtc::VideoSinkInterface<webrtc::VideoFrame>* sink)
        : m_module(std::move(module))
    {
        // The module keeps the bare sink pointer until `stop` deregisters it, so the sink must
        // live that long.
        m_module->RegisterCaptureDataCallback(sink);
    }
    ~V4l2Capturer() override { stop(); }

    bool start(const CallCameraFormat& format, int framesPerSecond) override
    {
        webrtc::VideoCaptureCapability capability;
        capability.width = format.width;
        capability.height = format.height;
        capability.maxFPS = framesPerSecond;
        capability.videoType = static_cast<webrtc::VideoType>(format.pixelFormat);
        return m_module->StartCapture(capability) == 0;
    }

    void stop() override
    {
        // The module is dropped at the end, so a second call, such as the destructor's after an
        // explicit stop, does nothing. `start` has no such check and must not follow `stop`.
        if (!m_module)
            return;
        // Capture ends before the callback is removed, so the sink stays registered while the
        // module is still running.
        m_module->StopCapture();
        m_module->DeRegisterCaptureDataCallback();
        m_module = nullptr;
    }

private:
    rtc::scoped_refptr<webrtc::VideoCaptureModule> m_module;
};

class V4l2CameraBackend final : public CallCameraBackend {
public:
    V4l2CameraBackend() : m_info(webrtc::VideoCaptureFactory::CreateDeviceInfo()) {}

    std::vector<CallCameraDevice> devices() override
    {
        std::vector<CallCameraDevice> list;
        // WebRTC may give no device info; the camera list is then empty instead of an error, and
        // so is the format list.
        if (!m_info)
            return list;
        const uint32_t count = m_info->NumberOfDevices();
        for (uint32_t i = 0; i < count; ++i) {
            char name[256] = {};
            char id[256] = {};
            if (m_info->GetDeviceName(i, name, sizeof name, id, sizeof id) == 0)
                list.push_back({id, name});
        }
        return list;
    }

    std::vector<CallCameraFormat> formats(const std::string& uniqueId) override
    {
        std::vector<CallCameraFormat> list;
        if (!m_info)
            return list;
        const int32_t count = m_info->NumberOfCapabilities(uniqueId.c_str());
        for (int32_t i = 0; i < count; ++i) {
            webrtc::VideoCaptureCapability capability;
            // A capability that can't be read is left out, and the rest are still listed.
            if (m_info->GetCapability(uniqueId.c_str(), static_cast<uint32_t>(i), capability) != 0)
                continue;
            CallCameraFormat format;
            format.width = capability.width;
            format.height = capability.height;
            // Without a positive rate the list stays empty, which `cameraFrameRate` answers with
            // 30.
            if (capability.maxFPS > 0)
                format.maxFrameRates.push_back(capability.maxFPS);
            format.pixelFormat = static_cast<int>(capability.videoType);
            list.push_back(format);
        }
        return list;
    }

    int preferredPixelFormat() const override { return static_cast<int>(webrtc::VideoType::kI420); }

    std::unique_ptr<CallCameraCapturer> makeCapturer(const std::string& uniqueId,
                                                     rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) override
    {
        auto module = webrtc::VideoCaptureFactory::Create(uniqueId.c_str());
        // Null tells the caller that the device couldn't be opened, so the result needs a check
        // before `start`.
        if (!module)
            return nullptr;
        return std::make_unique<V4l2Capturer>(std::move(module), sink);
    }

private:
    std::unique_ptr<webrtc::VideoCaptureModule::DeviceInfo> m_info;
};

} // namespace

std::unique_ptr<CallCameraBackend> makeV4l2CameraBackend()
{
    return std::make_unique<V4l2CameraBackend>();
}

} // namespace qelt
