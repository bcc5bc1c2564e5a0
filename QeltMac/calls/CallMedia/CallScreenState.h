#pragma once
// The one view of a call that every call window reads, and through which it hands back
// the user's actions: over one call engine, or over the coordinator's calls. It keeps no
// state: every value is read from the engine when asked and every action forwarded; its
// change signal follows the engine's (or the coordinator's). Screen sharing and the video
// tracks the views draw go through the engine's local stream and peer connections of the
// call media. Main thread only.

#include "CallEngine/CallCoordinator.h"
#include "CallEngine/CallEngine.h"
#include "CallMedia/CallVideoTrack.h"
#include "CallMedia/ScreenShareTarget.h"
#include "CallPorts/CallUI.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallDesktopMedia;
class CallVideoViews;

class CallScreenState : public QObject {
    Q_OBJECT

public:
    ~CallScreenState() override = default;

    virtual bool active() const = 0;
    virtual std::optional<QString> roomId() const = 0;
    virtual std::optional<QString> roomTitle() const = 0;
    virtual bool isVideo() const = 0;
    virtual CallPhase phase() const = 0;
    virtual bool direct() const = 0;
    virtual std::optional<Date> talkStartedAt() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    virtual QString statusText() const = 0;
    virtual NetTroubleCause netTroubleCause() const = 0;
    virtual std::optional<QString> netBannerText() const = 0;
    virtual bool netTrouble() const = 0;
    virtual CallLinkReport linkReport() const = 0;
    virtual bool canMinimize() const = 0;
    // One row per participant in the order they came into the call, built at each read.
    virtual QList<CallUI::Peer> peers() const = 0;
    // The people the server named as already in the room when it let the call in.
    virtual QSet<QString> admittedWith() const { return {}; }
    virtual QList<InvitedPeer> orderedInvited() const = 0;
    virtual int freeSlots() const = 0;
    virtual bool pickPeers() const = 0;
    virtual std::optional<QString> inviteError() const = 0;
    virtual std::optional<WaitingCall> waitingCall() const = 0;
    virtual bool muted() const = 0;
    virtual bool cameraOff() const = 0;
    virtual bool hasLocalVideo() const = 0;
    virtual bool localSpeaking() const = 0;
    virtual double localLevel() const = 0;
    virtual bool onHold() const = 0;
    virtual bool heldByPeer() const = 0;
    virtual CallVideoTrack localVideoTrack() const = 0;
    virtual CallVideoTrack remoteVideoTrack(const QString& peerId) const = 0;
    virtual bool hasRemoteVideo(const QString& peerId) const = 0;
    virtual bool isScreenSharing() const = 0;
    // True when, at its end, the target's capture feeds the call's video.
    virtual QCoro::Task<bool> startScreenShare(ScreenShareTarget target) = 0;
    // True brings the camera back whenever camera access is granted; false only when it
    // ran before the share.
    virtual void stopScreenShare(bool turnCameraOn) = 0;
    virtual bool screenOpen() const = 0;
    virtual void setScreenOpen(bool open) = 0;
    virtual SharedTask join(const CallUI::Route& route) = 0;
    virtual SharedTask leave() = 0;
    virtual void toggleMute() = 0;
    virtual SharedTask enableVideo() = 0;
    virtual void switchCamera() = 0;
    virtual void setHold(bool on) = 0;
    virtual SharedTask acceptWaiting() = 0;
    virtual void declineWaiting() = 0;
    virtual CallEngine::InviteResult invite(const QList<InvitedPeer>& people) = 0;
    virtual CallEngine::InviteResult reinvite(const InvitedPeer& person) = 0;
    // Neither announces its change.
    virtual void clearInviteError() = 0;
    virtual void pickPeersShown() = 0;
    virtual void beginPicking() = 0;
    virtual void endPicking(bool invited) = 0;

Q_SIGNALS:
    void objectWillChange();
};

// What screen sharing needs of the device and where it writes its lines.
struct CallScreenMedia {
    // A camera may be used (on Linux: one is connected).
    std::function<bool()> cameraGranted;
    // The call diagnostics log.
    std::function<void(const QString&)> log;
    // What makes the video views, asked when a view is made, so that only a call makes the
    // media's engine; none: the views draw placeholders.
    std::function<CallVideoViews*()> videoViews = nullptr;
    // The cameras of that media and the call log.
    static CallScreenMedia over(const std::shared_ptr<CallDesktopMedia>& media);
};

// Both implementations read and act on one engine: the given one, or the coordinator's
// current one at the time of each call.
class EngineBackedCallState : public CallScreenState {
public:
    bool active() const override;
    std::optional<QString> roomId() const override;
    std::optional<QString> roomTitle() const override;
    bool isVideo() const override;
    CallPhase phase() const override;
    bool direct() const override;
    std::optional<Date> talkStartedAt() const override;
    std::optional<QString> lastError() const override;
    QString statusText() const override;
    NetTroubleCause netTroubleCause() const override;
    std::optional<QString> netBannerText() const override;
    bool netTrouble() const override;
    CallLinkReport linkReport() const override;
    bool canMinimize() const override;
    QList<CallUI::Peer> peers() const override;
    QSet<QString> admittedWith() const override;
    QList<InvitedPeer> orderedInvited() const override;
    int freeSlots() const override;
    bool pickPeers() const override;
    std::optional<QString> inviteError() const override;
    std::optional<WaitingCall> waitingCall() const override;
    bool muted() const override;
    bool cameraOff() const override;
    bool hasLocalVideo() const override;
    bool localSpeaking() const override;
    double localLevel() const override;
    bool onHold() const override;
    bool heldByPeer() const override;
    CallVideoTrack localVideoTrack() const override;
    CallVideoTrack remoteVideoTrack(const QString& peerId) const override;
    bool hasRemoteVideo(const QString& peerId) const override;
    bool isScreenSharing() const override;
    QCoro::Task<bool> startScreenShare(ScreenShareTarget target) override;
    void stopScreenShare(bool turnCameraOn) override;
    bool screenOpen() const override;
    void setScreenOpen(bool open) override;
    SharedTask join(const CallUI::Route& route) override;
    SharedTask leave() override;
    void toggleMute() override;
    SharedTask enableVideo() override;
    void switchCamera() override;
    void setHold(bool on) override;
    SharedTask acceptWaiting() override;
    void declineWaiting() override;
    CallEngine::InviteResult invite(const QList<InvitedPeer>& people) override;
    CallEngine::InviteResult reinvite(const InvitedPeer& person) override;
    void clearInviteError() override;
    void pickPeersShown() override;
    void beginPicking() override;
    void endPicking(bool invited) override;

protected:
    explicit EngineBackedCallState(CallScreenMedia media) : m_media(std::move(media)) {}
    virtual const std::shared_ptr<CallEngine>& engine() const = 0;

private:
    // Neither touches the state, which a view may free during the share's start.
    static QCoro::Task<bool> shareOn(std::shared_ptr<CallEngine> engine, ScreenShareTarget target,
                                     CallScreenMedia media);
    static void endShareOn(CallEngine& engine, bool turnCameraOn, const CallScreenMedia& media);

    const CallScreenMedia m_media;
};

class EngineCallState final : public EngineBackedCallState {
public:
    explicit EngineCallState(std::shared_ptr<CallEngine> engine, CallScreenMedia media);

protected:
    const std::shared_ptr<CallEngine>& engine() const override { return m_engine; }

private:
    const std::shared_ptr<CallEngine> m_engine;
};

// The application's form: the foreground call, a held call and a waiting invitation.
// While the coordinator answers, merges or switches calls, the microphone, camera,
// video, join and share actions are refused without a word.
class CoordinatorCallState final : public EngineBackedCallState {
public:
    explicit CoordinatorCallState(std::shared_ptr<CallCoordinator> coordinator,
                                  CallScreenMedia media);

    const std::shared_ptr<CallCoordinator>& coordinator() const { return m_coordinator; }

    bool active() const override;
    QCoro::Task<bool> startScreenShare(ScreenShareTarget target) override;
    SharedTask join(const CallUI::Route& route) override;
    SharedTask leave() override;
    void toggleMute() override;
    SharedTask enableVideo() override;
    void switchCamera() override;
    void setHold(bool on) override;
    SharedTask acceptWaiting() override;
    void declineWaiting() override;

protected:
    const std::shared_ptr<CallEngine>& engine() const override { return m_coordinator->current(); }

private:
    bool transitionRuns() const { return m_coordinator->waitingTransition().has_value(); }
    const std::shared_ptr<CallCoordinator> m_coordinator;
};

} // namespace qelt
