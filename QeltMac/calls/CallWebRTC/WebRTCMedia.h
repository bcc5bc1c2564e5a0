#pragma once
// The calls' media port over the WebRTC library: capture access, the local stream and one
// peer connection per participant, all made from one factory of the process. The program
// reaches it only through the call media module's entry. Main thread.

#include "CallMedia/CallDesktopMedia.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qelt {

class VideoTrackViews;
class WebRTCEngine;
class WebRTCEngineDevices;
class WebRTCLocalStream;

class WebRTCMedia final : public CallDesktopMedia {
public:
    // The process's media, made on first use with the PulseAudio module and V4L2 cameras.
    static const std::shared_ptr<WebRTCMedia>& shared();
    // A media of its own (its stream, its camera choice) over the process's engine, whose
    // threads and devices every media shares. The engine is asked for at its first use, the
    // first call, not when the account's calls are set up at sign-in.
    static std::shared_ptr<WebRTCMedia> overSharedEngine();
    // Over the engine `make` answers, asked once, at this media's first use of an engine.
    static std::shared_ptr<WebRTCMedia> madeAtFirstUse(std::function<std::shared_ptr<WebRTCEngine>()> make);

    explicit WebRTCMedia(std::shared_ptr<WebRTCEngine> engine);
    ~WebRTCMedia() override;

    WebRTCEngine& engine() const { return *usedEngine(); }
    bool hasEngine() const { return bool(m_engine); }
    std::shared_ptr<CallDesktopStream> current() const override;

    // Linux has no per-application capture permission: the microphone and the camera are
    // always allowed. A missing camera is no refusal; its start fails with "камера недоступна".
    QCoro::Task<bool> requestMediaAccess(bool video) override;
    QCoro::Task<CallCameraAccess> requestCameraAccess() override;
    // There is no privacy pane to open here.
    void openAccessSettings() override;
    bool isApplicationActive070() const override;
    // What "blocked" waits for on this system.
    bool isCameraAvailable070() const override;
    QCoro::Task<std::shared_ptr<CallLocalStream>> makeLocalStream(bool video) override;
    std::shared_ptr<CallPeerConnection> makePeerConnection(const QList<CallIceServer>& iceServers) override;

    CallCameraAccess cameraAccess() const override;
    CallMediaDevices* devices() override;
    CallVideoViews* videoViews() override;

private:
    const std::shared_ptr<WebRTCEngine>& usedEngine() const;

    std::function<std::shared_ptr<WebRTCEngine>()> m_make;
    mutable std::shared_ptr<WebRTCEngine> m_engine;
    std::weak_ptr<WebRTCLocalStream> m_current;
    std::unique_ptr<WebRTCEngineDevices> m_devices;
    std::unique_ptr<VideoTrackViews> m_views;
};

} // namespace qelt
