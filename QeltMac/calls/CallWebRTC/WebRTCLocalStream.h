#pragma once
// The local side of one call: the microphone track and one video track fed by the camera.
// Main thread only; engine objects are touched on the signalling thread or through calls
// that return at once. Include only inside the media area.

#include "CallMedia/CallDesktopMedia.h"
#include "CallWebRTC/CallCameraBackend.h"
#include "CallWebRTC/ScreenCapturer.h"
#include "Support/SharedTask.h"

#include "api/media_stream_interface.h"
#include "media/base/adapted_video_track_source.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class WebRTCEngine;

// The one video source of a stream: camera frames enter here on the capturer's thread.
class CallVideoSource : public rtc::AdaptedVideoTrackSource, public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    void OnFrame(const webrtc::VideoFrame& frame) override;
    // Frames adapted to at most this size and rate.
    void adaptOutputFormat(int width, int height, int framesPerSecond);

    bool is_screencast() const override { return m_screencast; }
    void setScreencast(bool screencast) { m_screencast = screencast; }
    absl::optional<bool> needs_denoising() const override { return false; }
    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }

private:
    std::atomic<bool> m_screencast{false};
};

class WebRTCLocalStream final : public CallDesktopStream, public std::enable_shared_from_this<WebRTCLocalStream> {
public:
    // The chosen camera's id, or none for the first; read when a camera starts.
    using CameraChoice = std::function<std::optional<std::string>()>;

    static std::shared_ptr<WebRTCLocalStream> create(std::shared_ptr<WebRTCEngine> engine, CameraChoice choice = {});
    ~WebRTCLocalStream() override;

    bool hasAudio() const override { return m_audioTrack != nullptr; }
    bool hasVideo() const override { return m_videoTrack != nullptr; }
    std::optional<double> captureWidth() const override;
    void setAudioEnabled(bool enabled) override;
    void setVideoEnabled(bool enabled) override;
    QCoro::Task<void> startVideo() override;
    QCoro::Task<void> setCaptureSuspended(bool suspended) override;
    void switchCamera() override;
    void stop() override;
    QCoro::Task<void> waitForStop() override;

    void applyCameraChoice() override;
    // The chosen camera, told by switchCamera().
    std::function<void(const std::string&)> onCameraChosen;

    QCoro::Task<void> startScreenShare(ScreenShareTarget target, double width, double height) override;
    bool stopScreenShare(bool restoreCamera) override;
    bool isScreenSharing() const override { return m_screen != nullptr; }
    bool cameraBeforeShare() const override { return m_cameraBeforeShare; }
    bool sendsVideo() const override;
    CallVideoTrack localVideo() const override;

    // For the peer connection and the local preview.
    const rtc::scoped_refptr<webrtc::MediaStreamInterface>& stream() const { return m_stream; }
    const std::string& streamId() const { return m_streamId; }
    rtc::scoped_refptr<webrtc::AudioTrackInterface> audioTrack() const { return m_audioTrack; }
    rtc::scoped_refptr<webrtc::VideoTrackInterface> videoTrack() const { return m_videoTrack; }
    bool cameraRunning() const { return m_camera != nullptr; }
    const std::optional<std::string>& cameraId() const { return m_cameraId; }

private:
    WebRTCLocalStream(std::shared_ptr<WebRTCEngine> engine, CameraChoice choice);
    std::optional<CallCameraDevice> chosenDevice() const;
    void startCamera(std::optional<CallCameraDevice> device);
    void startCameraVideo();
    void stopCameraCapture();
    SharedTask restartCamera(std::optional<CallCameraDevice> device);
    QCoro::Task<void> startScreenCapture(ScreenShareTarget target, double width, double height);
    void setTrackEnabled(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track, bool enabled);

    const std::shared_ptr<WebRTCEngine> m_engine;
    const CameraChoice m_choice;
    const std::string m_streamId;
    rtc::scoped_refptr<webrtc::MediaStreamInterface> m_stream;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> m_audioTrack;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> m_videoTrack;
    rtc::scoped_refptr<CallVideoSource> m_source;
    std::shared_ptr<CallCameraCapturer> m_camera;
    std::optional<std::string> m_cameraId;
    bool m_captureSuspended = false;
    bool m_stopped = false;
    bool m_desiredVideo = true;
    std::optional<SharedTask> m_captureStopTask;
    std::optional<int> m_width;
    std::shared_ptr<ScreenCapturer> m_screen;
    bool m_cameraBeforeShare = false;
};

} // namespace qelt
