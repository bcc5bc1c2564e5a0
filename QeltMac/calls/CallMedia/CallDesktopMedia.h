#pragma once
// What the program asks of the call media beyond the call engine's ports: a call's screen
// share and video, the microphones, outputs and cameras, and the views that draw video.
// Plain abstract types that name no type of the media library: the media over WebRTC
// implements them in a module of its own, which the program loads when a call first needs
// it (CallMediaModule). Main thread.

#include "CallCaptureReadiness070/CallCaptureReadiness070.h"
#include "CallMedia/CallVideoTrack.h"
#include "CallMedia/ScreenShareTarget.h"
#include "CallPorts/CallMediaPorts.h"
#include "CallPorts/CallPeerConnection.h"

#include <QtCore/QList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelt {

class CallVideoViews;

// The local side of one call as the screen share and the views see it.
class CallDesktopStream : public CallLocalStream {
public:
    // Sharing the screen in place of the camera, through the stream's one video source. A
    // share chosen before there is video waits here for startVideo().
    std::optional<ScreenShareTarget> pendingScreen;
    // Called when the running share ends by itself.
    std::function<void()> onScreenStopped;
    virtual QCoro::Task<void> startScreenShare(ScreenShareTarget target, double width, double height) = 0;
    // True only when the camera was started again.
    virtual bool stopScreenShare(bool restoreCamera) = 0;
    virtual bool isScreenSharing() const = 0;
    virtual bool cameraBeforeShare() const = 0;
    // Whether the stream carries a video track (a video call), shared or not.
    virtual bool sendsVideo() const = 0;
    // The stream's own video, for the local preview; none before video starts.
    virtual CallVideoTrack localVideo() const = 0;
    // The camera's choice changed: move to it when a camera runs.
    virtual void applyCameraChoice() = 0;
};

// One participant's connection as the views see it.
class CallDesktopPeer : public CallPeerConnection {
public:
    // The participant's video, none until it arrives.
    virtual CallVideoTrack remoteVideo() const = 0;
};

struct CallMediaDevice {
    std::string id;
    std::string name;
};

// The microphones, outputs and cameras of the media's engine.
class CallMediaDevices {
public:
    virtual ~CallMediaDevices() = default;
    // Read anew; empty when the engine plays through another audio module than its own.
    virtual std::vector<CallMediaDevice> audioInputs() = 0;
    virtual std::vector<CallMediaDevice> audioOutputs() = 0;
    // Told from the audio thread whenever a device comes or goes; none stops telling.
    virtual void setDevicesChanged(std::function<void()> handler) = 0;
    // Empty names: the system's default. A device not connected falls to the default, and
    // comes back when it does.
    virtual void useAudioDevices(const std::string& input, const std::string& output) = 0;
    virtual std::vector<CallMediaDevice> cameras() = 0;
};

class CallDesktopMedia : public CallMediaPort, public CallForegroundMediaPort070 {
public:
    // Told once, when this media first makes or takes its engine.
    std::function<void()> engineTaken;
    // The chosen camera's id, asked whenever a camera starts.
    std::function<std::optional<std::string>()> cameraChoice;
    // A stream moved to the next camera: the new choice.
    std::function<void(const std::string&)> cameraChosen;
    // Whether the application is in front of the user; the GUI application's state when unset.
    std::function<bool()> applicationActive;
    // Whether a camera can be opened; a connected camera when unset.
    std::function<bool()> cameraAvailable;

    virtual CallCameraAccess cameraAccess() const = 0;
    // The stream made last, while the call engine holds it.
    virtual std::shared_ptr<CallDesktopStream> current() const = 0;
    // Both make the engine when there is none yet; none when the media cannot be had.
    virtual CallMediaDevices* devices() = 0;
    virtual CallVideoViews* videoViews() = 0;
};

} // namespace qelt
