#pragma once
// The calls' media port over the WebRTC library: capture access, the local stream and one
// peer connection per participant, all made from one factory of the process. This header
// carries no WebRTC type, so the app includes it freely. Main thread.

#include "CallCaptureReadiness070/CallCaptureReadiness070.h"
#include "CallPorts/CallPeerConnection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qelt {

class WebRTCEngine;
class WebRTCLocalStream;

class WebRTCMedia final : public CallMediaPort, public CallForegroundMediaPort070 {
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
    // Told once, when this media first uses its engine.
    std::function<void()> engineTaken;
    // The stream made last, while the call engine holds it.
    std::shared_ptr<WebRTCLocalStream> current() const { return m_current.lock(); }
    // The chosen camera's id, asked whenever a camera starts.
    std::function<std::optional<std::string>()> cameraChoice;
    // A stream moved to the next camera: the new choice.
    std::function<void(const std::string&)> cameraChosen;

    // Linux has no per-application capture permission: the microphone may always be
    // used, and a camera counts as allowed when one is connected.
    QCoro::Task<bool> requestMediaAccess(bool video) override;
    QCoro::Task<CallCameraAccess> requestCameraAccess() override;
    // There is no privacy pane to open here.
    void openAccessSettings() override;
    // Whether the application is in front of the user; the GUI application's state when unset.
    std::function<bool()> applicationActive;
    bool isApplicationActive070() const override;
    // Whether a camera can be opened; a connected camera when unset.
    std::function<bool()> cameraAvailable;
    // What "blocked" waits for on this system.
    bool isCameraAvailable070() const override;
    QCoro::Task<std::shared_ptr<CallLocalStream>> makeLocalStream(bool video) override;
    std::shared_ptr<CallPeerConnection> makePeerConnection(const QList<CallIceServer>& iceServers) override;

    CallCameraAccess cameraAccess() const;

private:
    const std::shared_ptr<WebRTCEngine>& usedEngine() const;

    std::function<std::shared_ptr<WebRTCEngine>()> m_make;
    mutable std::shared_ptr<WebRTCEngine> m_engine;
    std::weak_ptr<WebRTCLocalStream> m_current;
};

} // namespace qelt
