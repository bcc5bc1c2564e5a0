#pragma once
// The call's cameras: a port, so that tests feed frames from a synthetic camera. The call
// camera hands raw frames to a WebRTC video source on its own thread; the photo sheet's
// camera (Camera/CameraBackend) shows Qt Multimedia's preview and takes pictures, so the
// two share no operation. Include only where the WebRTC headers are wanted.

#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"

#include <memory>
#include <string>
#include <vector>

namespace qelt {

struct CallCameraDevice {
    std::string uniqueId;
    std::string name;
    friend bool operator==(const CallCameraDevice&, const CallCameraDevice&) = default;
};

struct CallCameraFormat {
    int width = 0;
    int height = 0;
    // The top of each frame-rate range the device offers for this size.
    std::vector<double> maxFrameRates;
    // The device's pixel format, as the backend numbers them.
    int pixelFormat = 0;
    friend bool operator==(const CallCameraFormat&, const CallCameraFormat&) = default;
};

class CallCameraCapturer {
public:
    virtual ~CallCameraCapturer() = default;
    // Starts delivering frames in the background; false when the device refuses.
    virtual bool start(const CallCameraFormat& format, int framesPerSecond) = 0;
    // Blocks until no frame is delivered any more: run it on a worker.
    virtual void stop() = 0;
};

class CallCameraBackend {
public:
    virtual ~CallCameraBackend() = default;
    virtual std::vector<CallCameraDevice> devices() = 0;
    virtual std::vector<CallCameraFormat> formats(const std::string& uniqueId) = 0;
    // The pixel format a tie between two equal sizes goes to.
    virtual int preferredPixelFormat() const = 0;
    // Frames go to the sink from the capturer's own thread. A capturer may outlive its backend
    // (a stream that goes stops it later, on a worker): it keeps what it uses.
    virtual std::unique_ptr<CallCameraCapturer> makeCapturer(const std::string& uniqueId,
                                                             rtc::VideoSinkInterface<webrtc::VideoFrame>* sink) = 0;
};

// The format nearest 1280x720; of equal ones the first, unless a later one is in the
// preferred pixel format. None without formats.
const CallCameraFormat* chooseCameraFormat(const std::vector<CallCameraFormat>& formats, int preferredPixelFormat);
// The highest rate of the format's ranges, whole, within 1..30; 30 without ranges.
int cameraFrameRate(const CallCameraFormat& format);

// V4L2 cameras through the WebRTC library's capture module.
std::unique_ptr<CallCameraBackend> makeV4l2CameraBackend();

} // namespace qelt
