#pragma once
// A camera that draws its frames: the left half dark, the right half bright, so a far
// side can tell a picture of it from any other. For tests and machines without a camera
// where one is wanted. Owned by a shared pointer: its capturers keep it until they are gone.

#include "CallWebRTC/CallCameraBackend.h"

#include <atomic>
#include <memory>

namespace qelt {

class SyntheticCamera final : public CallCameraBackend, public std::enable_shared_from_this<SyntheticCamera> {
public:
    static constexpr int darkLuma = 40;
    static constexpr int brightLuma = 200;

    // Devices and the formats every one of them offers.
    SyntheticCamera(std::vector<CallCameraDevice> devices, std::vector<CallCameraFormat> formats);

    std::vector<CallCameraDevice> devices() override { return m_devices; }
    std::vector<CallCameraFormat> formats(const std::string& uniqueId) override;
    int preferredPixelFormat() const override { return preferred; }
    std::unique_ptr<CallCameraCapturer> makeCapturer(const std::string& uniqueId,
                                                     rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) override;

    void setDevices(std::vector<CallCameraDevice> devices) { m_devices = std::move(devices); }
    int preferred = 0;
    // What the capturers did, for tests.
    std::atomic<int> running{0};
    std::atomic<int> started{0};
    std::atomic<uint64_t> frames{0};
    std::string lastStartedId;

private:
    std::vector<CallCameraDevice> m_devices;
    std::vector<CallCameraFormat> m_formats;
};

} // namespace qelt
