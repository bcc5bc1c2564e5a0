/*
 * Feeds one call's microphone track and its single video track, whose pictures come from a camera
 * or a shared screen. Both captures write into the same CallVideoSource, which drops, crops and
 * scales frames before the track sees them, so one capture has to end before the other begins.
 * Stopping a camera blocks, so it runs on a serial queue and is recorded in m_captureStopTask.
 * startVideo(), startScreenShare(), restartCamera() and a resume await that task and then test the
 * flags again, because the stream may have been stopped or parked during the wait. After stop()
 * startCamera() refuses to run.
 */
#include "CallWebRTC/WebRTCLocalStream.h"

#include "CallMedia/MainThreadResult.h"
#include "CallWebRTC/WebRTCEngine.h"
#include "CallWebRTC/WebRTCError.h"
#include "CallWebRTC/WebRTCVideoTrack.h"
#include "Support/SerialQueue.h"

#include "api/video/i420_buffer.h"

#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

namespace qelt {

namespace {

// A random id for each stream and track, so ids do not collide and WebRTCPeer can recognise a
// track by its id alone.
std::string freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Stopping a camera blocks until its last frame: never on the main thread.
SerialQueue& cameraQueue()
{
    // One queue for all streams of the process, made at first use: the stops of several cameras
    // run one after another.
    static SerialQueue queue(QStringLiteral("call-camera"));
    return queue;
}

} // namespace

// Asks the adapter what to do with each frame: drop it, pass it on, or crop and scale it into a
// new buffer. For a 1280x720 frame adapted to 640x360 without cropping, the region starts at 0,0
// and spans 1280x720, and the new buffer holds 640x360.
void CallVideoSource::OnFrame(const webrtc::VideoFrame& frame)
{
    int width = 0, height = 0, cropWidth = 0, cropHeight = 0, cropX = 0, cropY = 0;
    if (!AdaptFrame(frame.width(), frame.height(), frame.timestamp_us(), &width, &height, &cropWidth, &cropHeight,
                    &cropX, &cropY))
        return;
    if (width == frame.width() && height == frame.height()) {
        // The base class is named on purpose: a plain OnFrame() would find this override and
        // recurse without end.
        rtc::AdaptedVideoTrackSource::OnFrame(frame);
        return;
    }
    auto scaled = webrtc::I420Buffer::Create(width, height);
    scaled->CropAndScaleFrom(*frame.video_frame_buffer()->ToI420(), cropX, cropY, cropWidth, cropHeight);
    // The new frame keeps the time and rotation of the captured one; the builder would otherwise
    // leave defaults, and the picture could be turned the wrong way.
    rtc::AdaptedVideoTrackSource::OnFrame(webrtc::VideoFrame::Builder()
                                              .set_video_frame_buffer(scaled)
                                              .set_timestamp_us(frame.timestamp_us())
                                              .set_rotation(frame.rotation())
                                              .build());
}

void CallVideoSource::adaptOutputFormat(int width, int height, int framesPerSecond)
{
    // The adapter takes a shape and a pixel budget, not a fixed size: 1280 by 720 becomes the
    // ratio 1280:720 with at most 921600 pixels.
    video_adapter()->OnOutputFormatRequest(std::make_pair(width, height), width * height, framesPerSecond);
}

std::shared_ptr<WebRTCLocalStream> WebRTCLocalStream::create(std::shared_ptr<WebRTCEngine> engine, CameraChoice choice)
{
    // The constructor is private, so make_shared cannot reach it. The stream must be owned by a
    // shared_ptr, since its coroutines call shared_from_this() and weak_from_this().
    return std::shared_ptr<WebRTCLocalStream>(new WebRTCLocalStream(std::move(engine), std::move(choice)));
}

// The stream has audio from the start; its video track is added only when a camera or a screen
// first runs.
WebRTCLocalStream::WebRTCLocalStream(std::shared_ptr<WebRTCEngine> engine, CameraChoice choice)
    : m_engine(std::move(engine)), m_choice(std::move(choice)), m_streamId(freshId())
{
    // Taken from the member, because the parameter has already been moved from.
    auto& factory = m_engine->factory();
    m_stream = factory.CreateLocalMediaStream(m_streamId);
    auto source = factory.CreateAudioSource(cricket::AudioOptions());
    m_audioTrack = factory.CreateAudioTrack(freshId(), source.get());
    m_stream->AddTrack(m_audioTrack);
}

WebRTCLocalStream::~WebRTCLocalStream()
{
    // After stop() m_camera is already null and nothing is queued. Otherwise the task owns both
    // the capturer and the source, since the capturer was given only a bare pointer to the source.
    if (m_camera) {
        // The capturer writes into the source until stopped.
        cameraQueue().submit([camera = std::move(m_camera), source = m_source] { camera->stop(); });
    }
}

// The width of the latest capture set up, camera or screen. It is empty until the first one and is
// kept when a capture ends.
std::optional<double> WebRTCLocalStream::captureWidth() const
{
    if (!m_width)
        return std::nullopt;
    return double(*m_width);
}

void WebRTCLocalStream::setTrackEnabled(rtc::scoped_refptr<webrtc::MediaStreamTrackInterface> track, bool enabled)
{
    if (!track)
        return;
    // A track is a proxy of the signalling thread: set there, without waiting.
    m_engine->signaling().PostTask([track, enabled] { track->set_enabled(enabled); });
}

void WebRTCLocalStream::setAudioEnabled(bool enabled)
{
    setTrackEnabled(m_audioTrack, enabled);
}

// Falls back to the first camera when no choice is set or the chosen one is not connected. With
// cameras a and b, the choice b gives b, and the choice c gives a.
std::optional<CallCameraDevice> WebRTCLocalStream::chosenDevice() const
{
    const auto devices = m_engine->camera().devices();
    if (devices.empty())
        return std::nullopt;
    if (const auto chosen = m_choice ? m_choice() : std::nullopt) {
        for (const auto& device : devices) {
            if (device.uniqueId == *chosen)
                return device;
        }
    }
    return devices.front();
}

// Starts the given camera, or the chosen one when none is given, and reports each failure it finds
// as noCamera. It does not look for a capture already running: callers must have ended it first.
void WebRTCLocalStream::startCamera(std::optional<CallCameraDevice> device)
{
    if (m_stopped || m_captureSuspended)
        throw WebRTCError(WebRTCError::Case::noCamera);
    if (!m_source)
        m_source = rtc::make_ref_counted<CallVideoSource>();
    if (!device)
        device = chosenDevice();
    if (!device)
        throw WebRTCError(WebRTCError::Case::noCamera);
    CallCameraBackend& backend = m_engine->camera();
    const auto formats = backend.formats(device->uniqueId);
    const CallCameraFormat* format = chooseCameraFormat(formats, backend.preferredPixelFormat());
    if (!format)
        throw WebRTCError(WebRTCError::Case::noCamera);
    std::shared_ptr<CallCameraCapturer> capturer = backend.makeCapturer(device->uniqueId, m_source.get());
    if (!capturer)
        throw WebRTCError(WebRTCError::Case::noCamera);
    m_width = format->width;
    // A screen share may have left the source marked as a screencast. The mark and the limits are
    // set before the capturer starts, so its first frame already meets them.
    m_source->setScreencast(false);
    const int fps = cameraFrameRate(*format);
    m_source->adaptOutputFormat(format->width, format->height, fps);
    if (!capturer->start(*format, fps))
        throw WebRTCError(WebRTCError::Case::noCamera);
    // Kept only once the start succeeded, so m_camera being set means that a camera was really
    // started.
    m_camera = std::move(capturer);
    m_cameraId = device->uniqueId;
}

void WebRTCLocalStream::startCameraVideo()
{
    if (!m_source)
        m_source = rtc::make_ref_counted<CallVideoSource>();
    // This comes before the track is made: if it throws, the stream gains no video track and
    // hasVideo() stays false.
    startCamera(std::nullopt);
    if (!m_videoTrack) {
        m_videoTrack = m_engine->factory().CreateVideoTrack(freshId(), m_source.get());
        m_stream->AddTrack(m_videoTrack);
        // An earlier setVideoEnabled(false) found no track to switch off and only left its wish in
        // m_desiredVideo, which is applied here.
        if (!m_desiredVideo)
            setTrackEnabled(m_videoTrack, false);
    }
}

// Returns at once. m_camera is null from here on, while the device itself may stay busy until
// m_captureStopTask ends.
void WebRTCLocalStream::stopCameraCapture()
{
    if (!m_camera)
        return;
    auto camera = std::move(m_camera);
    m_camera = nullptr;
    const std::optional<SharedTask> previous = m_captureStopTask;
    // The capturer and the earlier task are passed as arguments, which the coroutine keeps in its
    // own frame; lambda captures would die with the temporary lambda. Awaiting the earlier task
    // makes the newest one stand for all stops so far, so waiters need only the latest.
    m_captureStopTask = SharedTask::run([](std::optional<SharedTask> previous,
                                           std::shared_ptr<CallCameraCapturer> camera) -> QCoro::Task<void> {
        if (previous)
            co_await *previous;
        MainThreadResult<Done> stopped;
        cameraQueue().submit([camera, stopped] {
            camera->stop();
            stopped.resolve(Done{});
        });
        co_await stopped;
    }(previous, std::move(camera)));
}

// Starts a camera after the pending stop, if the stream still wants one by then. Without a given
// device the choice is read after the wait, so a later choice still counts.
SharedTask WebRTCLocalStream::restartCamera(std::optional<CallCameraDevice> device)
{
    return SharedTask::run([](std::weak_ptr<WebRTCLocalStream> weak,
                              std::optional<CallCameraDevice> device) -> QCoro::Task<void> {
        if (auto self = weak.lock()) {
            if (self->m_captureStopTask) {
                const SharedTask wait = *self->m_captureStopTask;
                // Only the copied task is held while waiting, so a pending restart does not keep a
                // released stream alive.
                self.reset();
                co_await wait;
            }
        }
        // Everything is tested afresh after the wait. Of two restarts waiting together, the second
        // finds m_camera set and does nothing.
        const auto self = weak.lock();
        if (!self || self->m_stopped || self->m_captureSuspended || !self->m_desiredVideo || !self->m_videoTrack
            || self->m_camera || self->m_screen)
            co_return;
        try {
            self->startCamera(device);
        } catch (const WebRTCError&) {
            // The stream stays without a camera.
        }
    }(weak_from_this(), std::move(device)));
}

void WebRTCLocalStream::setVideoEnabled(bool enabled)
{
    // Recorded before the early return, so a wish made while parked or before the track exists
    // takes effect later.
    m_desiredVideo = enabled;
    setTrackEnabled(m_videoTrack, enabled);
    if (m_stopped || m_captureSuspended || m_screen || !m_videoTrack)
        return;
    if (!enabled)
        stopCameraCapture();
    else if (!m_camera)
        restartCamera(std::nullopt);
}

QCoro::Task<void> WebRTCLocalStream::startVideo()
{
    // Holds the stream alive across the waits below, even if the caller lets go of it.
    const auto self = shared_from_this();
    // Awaits a copy, since another stop may replace the member during the wait.
    if (m_captureStopTask)
        co_await SharedTask(*m_captureStopTask);
    if (m_stopped || m_captureSuspended)
        throw WebRTCError(WebRTCError::Case::noCamera);
    if (m_videoTrack)
        co_return;
    if (pendingScreen) {
        // Taken out before the start, so a share that fails is not tried again by the next
        // startVideo().
        const ScreenShareTarget target = *std::exchange(pendingScreen, std::nullopt);
        if (!m_source)
            m_source = rtc::make_ref_counted<CallVideoSource>();
        m_cameraBeforeShare = false;
        co_await startScreenCapture(target, target.pixelWidth, target.pixelHeight);
        // Tested again because another call may have made the track while the capture was
        // starting.
        if (!m_videoTrack) {
            m_videoTrack = m_engine->factory().CreateVideoTrack(freshId(), m_source.get());
            m_stream->AddTrack(m_videoTrack);
        }
        co_return;
    }
    startCameraVideo();
}

// Needs m_source to exist, since the capturer gets a bare pointer to it. m_screen is set only
// after a successful start.
QCoro::Task<void> WebRTCLocalStream::startScreenCapture(ScreenShareTarget target, double width, double height)
{
    const auto self = shared_from_this();
    auto capturer = std::make_shared<ScreenCapturer>(m_source.get());
    // Reports only an end that did not come from this stream: its own stops clear m_screen first,
    // so the pointers no longer match. The bare pointer is compared but not followed, and holding
    // a shared one would make the capturer own itself.
    capturer->onStop = [weak = weak_from_this(), raw = capturer.get()] {
        const auto stream = weak.lock();
        if (stream && stream->m_screen.get() == raw && stream->onScreenStopped)
            stream->onScreenStopped();
    };
    const auto size = co_await capturer->start(target, width, height);
    // The stream may have stopped or been parked while the capture started: then the
    // capture must not outlive the wait, nor count as a share.
    if (m_stopped || m_captureSuspended) {
        capturer->stop();
        throw WebRTCError(WebRTCError::Case::noCamera);
    }
    m_width = size.first;
    m_source->setScreencast(true);
    // Uses the size the capture really got, which may differ from the one asked for, at no more
    // than 15 frames a second.
    m_source->adaptOutputFormat(size.first, size.second, 15);
    m_screen = std::move(capturer);
}

QCoro::Task<void> WebRTCLocalStream::startScreenShare(ScreenShareTarget target, double width, double height)
{
    const auto self = shared_from_this();
    if (!m_source)
        m_source = rtc::make_ref_counted<CallVideoSource>();
    // Read before the stop, which clears m_camera at once.
    const bool cameraRan = m_camera != nullptr;
    stopCameraCapture();
    if (m_captureStopTask)
        co_await SharedTask(*m_captureStopTask);
    if (m_stopped || m_captureSuspended)
        throw WebRTCError(WebRTCError::Case::noCamera);
    try {
        co_await startScreenCapture(target, width, height);
    } catch (...) {
        if (cameraRan) {
            try {
                // Brings the camera back after a failed share. If the stream was stopped or parked
                // meanwhile, startCamera() throws by itself and no camera starts; the caller still
                // gets the share's own error from the rethrow below.
                startCamera(std::nullopt);
            } catch (const WebRTCError&) {
            }
        }
        throw;
    }
    m_cameraBeforeShare = cameraRan;
}

// True only when the camera runs again; false covers no share, no restore wanted and a camera that
// failed to start.
bool WebRTCLocalStream::stopScreenShare(bool restoreCamera)
{
    if (!m_screen)
        return false;
    std::exchange(m_screen, nullptr)->stop();
    if (!restoreCamera)
        return false;
    try {
        startCamera(std::nullopt);
        return true;
    } catch (const WebRTCError&) {
        return false;
    }
}

QCoro::Task<void> WebRTCLocalStream::setCaptureSuspended(bool suspended)
{
    const auto self = shared_from_this();
    if (suspended) {
        // Set before any wait, so a restart already pending sees it and starts nothing.
        m_captureSuspended = true;
        if (m_screen)
            std::exchange(m_screen, nullptr)->stop();
        stopCameraCapture();
        if (m_captureStopTask)
            co_await SharedTask(*m_captureStopTask);
        // A share ended here is not resumed later: the resume branch brings back only the camera.
        co_return;
    }
    m_captureSuspended = false;
    if (m_captureStopTask)
        co_await SharedTask(*m_captureStopTask);
    // A resume while a camera still runs starts nothing more.
    if (m_stopped || m_captureSuspended || !m_desiredVideo || !m_videoTrack || m_camera || m_screen)
        co_return;
    try {
        startCamera(std::nullopt);
    } catch (const WebRTCError&) {
    }
}

void WebRTCLocalStream::switchCamera()
{
    if (!m_videoTrack || !m_camera || m_screen)
        return;
    const auto devices = m_engine->camera().devices();
    if (devices.size() < 2)
        return;
    auto next = devices.front();
    for (size_t i = 0; i < devices.size(); ++i) {
        // Takes the camera after the running one and wraps round: with three cameras, index 2
        // leads to (2 + 1) % 3 = 0. If the running one is no longer listed, the first is used.
        if (m_cameraId && devices[i].uniqueId == *m_cameraId) {
            next = devices[(i + 1) % devices.size()];
            break;
        }
    }
    if (onCameraChosen)
        onCameraChosen(next.uniqueId);
    stopCameraCapture();
    restartCamera(next);
}

void WebRTCLocalStream::applyCameraChoice()
{
    // With no camera running there is nothing to change: the choice is read at the next start.
    if (!m_videoTrack || !m_camera || m_screen)
        return;
    stopCameraCapture();
    restartCamera(std::nullopt);
}

void WebRTCLocalStream::stop()
{
    if (m_stopped)
        return;
    // Raised first, so starts that are waiting give up when they wake. The call does not wait for
    // the camera; waitForStop() does.
    m_stopped = true;
    if (m_screen)
        std::exchange(m_screen, nullptr)->stop();
    stopCameraCapture();
    if (m_audioTrack) {
        setTrackEnabled(m_audioTrack, false);
        m_stream->RemoveTrack(m_audioTrack);
        m_audioTrack = nullptr;
    }
    if (m_videoTrack) {
        setTrackEnabled(m_videoTrack, false);
        m_stream->RemoveTrack(m_videoTrack);
        m_videoTrack = nullptr;
    }
}

QCoro::Task<void> WebRTCLocalStream::waitForStop()
{
    if (m_captureStopTask)
        co_await SharedTask(*m_captureStopTask);
}

bool WebRTCLocalStream::sendsVideo() const { return m_stream && !m_stream->GetVideoTracks().empty(); }

CallVideoTrack WebRTCLocalStream::localVideo() const { return callVideoTrack(m_videoTrack); }

} // namespace qelt
