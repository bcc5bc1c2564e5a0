#pragma once
// The call engine's ports of call tones, of the call's audio session and routes, and of
// the local microphone and camera stream, with the defaults of their optional operations.

#include "CallModel/CallScreenShareState.h"
#include "Calls/CallAudioRouting.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace qelt {

// Tones of a call, in the order adapters declare them.
class CallSoundPort {
public:
    virtual ~CallSoundPort() = default;

    virtual void startRingtone() = 0;
    virtual void stopRingtone() = 0;
    virtual void startRingback() = 0;
    virtual void stopRingback() = 0;
    virtual void startLostBeep() = 0;
    virtual void stopLostBeep() = 0;
    virtual void hangupTone() = 0;
    // Every adapter supplies its own; the default plays nothing.
    virtual void connectTone() {}
    // A port without a busy tone of its own sounds the hang-up tone.
    virtual void busyTone() { hangupTone(); }
    // Silences the ringback and the lost-link beep; the ringtone is the incoming-call panel's.
    virtual void stopTones() = 0;
};

// The call's audio session and where its sound goes. A platform without route control
// reports no route, lists no devices and answers false to a device choice.
class CallAudioPort {
public:
    virtual ~CallAudioPort() = default;

    // Called by the port on the main thread whenever the platform's route changes.
    std::function<void(const AudioRouteInfo&)> onRouteChanged;

    virtual void beginRouteUpdates() = 0;
    virtual QCoro::Task<std::optional<AudioRouteInfo>> currentRoute() = 0;
    virtual QCoro::Task<QList<CallAudioDevice>> devices() = 0;
    virtual QCoro::Task<bool> selectDevice(QString id) = 0;
    virtual QCoro::Task<void> routeToBluetooth() = 0;
    // A session the call owns, or one the system-call layer manages.
    virtual QCoro::Task<void> activateSession() = 0;
    virtual QCoro::Task<void> adoptSystemSession() = 0;
    virtual QCoro::Task<void> routeToSpeaker(bool on) = 0;
    virtual QCoro::Task<void> deactivateSession() = 0;
};

// The local microphone and camera.
class CallLocalStream {
public:
    virtual ~CallLocalStream() = default;

    virtual bool hasAudio() const = 0;
    virtual bool hasVideo() const = 0;
    // The width of the local picture; none before any capture started.
    virtual std::optional<double> captureWidth() const = 0;
    virtual void setAudioEnabled(bool enabled) = 0;
    virtual void setVideoEnabled(bool enabled) = 0;
    // Makes a camera track with a fresh id, adds it and starts capture; may fail.
    virtual QCoro::Task<void> startVideo() = 0;
    // True while the call is parked; the default does nothing.
    virtual QCoro::Task<void> setCaptureSuspended(bool suspended);
    virtual void switchCamera() = 0;
    // Stops capture and tracks at once.
    virtual void stop() = 0;
    // Completes at once unless the stream has something to wait for.
    virtual QCoro::Task<void> waitForStop();
};

// What a local stream offers when it can also send the screen. The engine finds it on its
// local stream; events arrive on the main thread.
class CallScreenShareStream {
public:
    virtual ~CallScreenShareStream() = default;

    // A camera video track is present.
    virtual bool hasCameraVideo() const = 0;
    std::function<void(const CallScreenShareEvent&)> onScreenShareEvent;
    // Starts capturing the screen for the session; may fail.
    virtual void startCapture(const QUuid& session) = 0;
    // The camera as it was before the share, when the stream knows it.
    virtual std::optional<CallScreenShareState::Camera> stopCapture() = 0;
    // Puts the camera back; with false it stays paused.
    virtual QCoro::Task<void> restoreCamera(bool resume) = 0;
};

} // namespace qelt
