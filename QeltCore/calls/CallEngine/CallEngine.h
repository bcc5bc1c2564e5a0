#pragma once
// One call of the signed-in user: entry into a room on the realtime service, one peer
// connection per remote participant, the call's phase, the local media choices and the
// way out. A main-thread state machine over ports; nothing of the media library is seen
// here.
//
// Engines are held by std::shared_ptr (make them with create()). Timers, subscriptions,
// port callbacks and tasks hold the engine weakly, and every entry point and every resumed
// task takes a strong reference first, so that an owner that lets go of the engine from
// inside a change notification never frees it under a running method.

#include "CallEngine/CallAudioRoute.h"
#include "CallEngine/CallConference116.h"
#include "CallEngine/CallHold.h"
#include "CallEngine/CallInvitePicker116.h"
#include "CallEngine/CallJoinRetry.h"
#include "CallEngine/CallJoinSequence.h"
#include "CallEngine/CallLevels.h"
#include "CallEngine/CallLinkRecovery.h"
#include "CallEngine/CallModerator116.h"
#include "CallEngine/CallNegotiation.h"
#include "CallEngine/CallNetWatch.h"
#include "CallEngine/CallPeerRoster.h"
#include "CallEngine/CallPeerTable.h"
#include "CallEngine/CallPhaseCheck.h"
#include "CallEngine/CallPhaseClock.h"
#include "CallEngine/CallScreenShare.h"
#include "CallEngine/IceServerFetch.h"
#include "CallEngine/PeerConn.h"
#include "Support/SharedTask.h"
#include "CallEngine/WeakNet.h"
#include "CallModel/CallPayload.h"
#include "CallModel/CallServerEvent.h"
#include "CallModel/CallValues.h"
#include "CallModel/EarlySignals.h"
#include "CallModel/WaitingCall.h"
#include "CallPorts/CallAppPort.h"
#include "CallPorts/CallClock.h"
#include "CallPorts/CallLinkReport.h"
#include "CallPorts/CallPhaseRules.h"
#include "CallPorts/CallMediaPorts.h"
#include "CallPorts/CallPeerConnection.h"
#include "CallPorts/CallSocketPort.h"
#include "CallPorts/CallTiming.h"
#include "CallPorts/VoIPPort.h"
#include "Calls/CallSettingsSource.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qelt {

class CallEngineError : public std::runtime_error {
public:
    enum class Case { noLocalStream, noSdp };
    explicit CallEngineError(Case c);
    Case which() const { return m_case; }

private:
    Case m_case;
};

class CallEngine final : public QObject, public std::enable_shared_from_this<CallEngine> {
    Q_OBJECT

public:
    struct Ports {
        std::shared_ptr<CallSocketPort> socket;
        std::shared_ptr<CallMediaPort> media;
        std::shared_ptr<CallAudioPort> audio;
        std::shared_ptr<CallSoundPort> sound;
        std::shared_ptr<VoIPPort> voip;
        std::shared_ptr<CallSettingsSource> settings;
        std::shared_ptr<CallAppPort> app;
        std::shared_ptr<CallClock> clock;
        // Callable from any thread; the call log escapes what it writes.
        std::function<void(const QString&)> log;
        // GET "/calls/ice"; fetched in the background from construction on when prefetchIce.
        std::function<QCoro::Task<JSONValue>()> fetchIce;
        bool prefetchIce = false;
        std::function<APIRequestSession()> requestSession116;
        // Whether a session is still the signed-in one, asked for every event without making
        // the current one; none: compared with requestSession116.
        std::function<bool(const APIRequestSession&)> isCurrentSession116;
        // Hands every network kind of the device to the handler, the current one first,
        // until the context is gone (NetWatch::subscribeKind); none: no network watch.
        std::function<void(QObject*, std::function<void(std::optional<NetKind>)>)> netKinds;
    };

    static std::shared_ptr<CallEngine> create(Ports ports);
    ~CallEngine() override;

    // Joining and leaving.
    SharedTask join(const QString& room, bool video, std::optional<QString> myName, std::optional<QString> myId,
                    std::optional<QString> title, bool initiator, std::optional<bool> direct, bool ownAudioSession,
                    std::optional<QString> peerId);
    SharedTask acceptIncoming(const QString& room, bool video, const QString& callerName);
    // The room turned out one-to-one after the join (the chat list came later): the
    // screen is told, so that it leaves the group layout.
    void markDirectRoom();
    // Idle when it returns; the task ends when the system call and the audio session are released.
    SharedTask leave();

    // People asked into the running call.
    enum class InviteResult { sent, noRoom, notInCall };
    // The system account, which no call reaches.
    static inline const QString systemPeerId = QStringLiteral("vamo-system");
    InviteResult invite(const QList<InvitedPeer>& people);
    // Asks again someone who did not answer or declined.
    InviteResult reinvite(const InvitedPeer& person);
    // The server's list of invited people, merged by each invitation's revision.
    void markInvited(const QList<InvitedPeer>& people);
    void endInvitation(const QString& id, bool declined);
    // The invitations as they read now, and the picker's state, for the screen to read.
    // Asks, merges, ends and the picker go through the engine, which sends them and
    // publishes what they change.
    CallInvitePicker116& invites() { return m_invites; }
    // The invitations as the screen lists them: in order, those not yet removed.
    QList<InvitedPeer> orderedInvited() const { return m_invites.ordered(); }
    // The screen showed the picker the engine asked for; nothing is published.
    void pickPeersShown() { m_invites.pickPeersShown(); }
    // The screen showed the invitation's failure; nothing is published.
    void clearInviteError() { m_invites.clearError(); }
    void beginPicking();
    // A picker closed without inviting anybody ends a call with nobody in it.
    void endPicking(bool invited);
    bool screenOpen() const { return m_screenOpen; }
    void setScreenOpen(bool open);
    // Places left in the room, negative when it holds more.
    int freeSlots() const { return kCallRoomMax - 1 - int(m_peers.size()); }

    // Media toggles.
    void toggleMute();
    void toggleCamera();
    // Video in a call that has none yet: camera access, the camera, a sender and a fresh
    // offer for every peer. At most one runs; a second call answers the running task.
    SharedTask enableVideo();
    // Back from where a blocked camera is allowed: turns video on again for the same join,
    // when the media port says the application is active and a camera available.
    SharedTask resumeCameraPermission070();
    // A camera track is there.
    bool hasLocalVideo() const;
    void switchCamera();
    // Where the sound goes, as asked and as the port reported it, and the route's commands.
    const CallAudioRoute& audioRoute() const { return *m_audioRoute; }
    CallAudioRoute& audioRoute() { return *m_audioRoute; }
    bool videoCapped() const { return m_videoCapped; }
    // The user's hold; a hold the engine took itself for a waiting call is an auto hold.
    void setHold(bool on);
    void applyHold(bool on) { holdChange(on, false); }
    void autoHold(bool on);
    // The system confirms a hold the engine took itself: it is the user's now.
    void confirmAutoHold();
    // The microphone state a hold ends with.
    void setMutedBeforeHold(bool muted) { m_hold.setMutedBefore(muted); }
    // Transmission parked (nothing sent, on hold, capture suspended) for a call switch, and resumed.
    SharedTask parkTransmission();
    SharedTask resumeTransmission();
    // The second call ringing while this one runs; set by the coordinator.
    void setWaitingCall(std::optional<WaitingCall> call);
    // Asked when the user answers the waiting call.
    std::function<SharedTask()> onWaitingAnswer;
    // Awaited by a park once the call's media is off and before its capture is suspended.
    std::function<SharedTask()> prepareForHold;
    // The answer through onWaitingAnswer; without it, an error and a task that does nothing.
    SharedTask acceptWaiting();
    // Declines the waiting call towards the server.
    void declineWaiting();
    std::optional<SharedTask> mediaTeardownTask() const { return m_mediaTeardownTask; }
    std::optional<SharedTask> callTeardownTask() const { return m_callTeardownTask; }
    void setTransmissionAllowed(bool allowed) { m_hold.setTransmissionAllowed(allowed); }
    // A push says the caller withdrew the waiting call.
    void pushCallCancelled(const QString& roomId, const std::optional<QString>& callId);

    // Sending the screen: true when capture started (the share runs once the stream says so).
    bool prepareScreenShare();
    SharedTask stopScreenShare();
    bool screenSharing() const { return m_screenShare.sharing(); }

    // Moderation of a conference: the actions offered on a participant, and carrying one out
    // (true when the server confirmed it).
    QSet<CallModerationAction116> moderationActions116(const QString& userId) const
    {
        return m_moderation->actions(userId);
    }
    QCoro::Task<bool> moderate116(CallModerationAction116 action, QString target)
    {
        return m_moderation->perform(action, std::move(target));
    }
    CallModerator116& moderation() { return *m_moderation; }
    // The join's session is still the signed-in one.
    bool isSessionCurrent116() const;

    // Every received socket event, as the subscription delivers it.
    void handle(const SocketEvent& event, const CallEvent& call);

    // Observable state; observers re-read everything after changed().
    bool active() const { return m_active; }
    CallPhase phase() const { return m_phaseClock.phase(); }
    const std::optional<QString>& roomId() const { return m_roomId; }
    const std::optional<QString>& roomTitle() const { return m_roomTitle; }
    const std::optional<QString>& serverCallId() const { return m_serverCallId; }
    const std::optional<QString>& myId() const { return m_myId; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    bool isVideo() const { return m_isVideo; }
    bool isInitiator() const { return m_initiator; }
    bool direct() const { return m_direct; }
    bool muted() const { return m_muted; }
    bool cameraOff() const { return m_cameraOff; }
    bool onHold() const { return m_hold.onHold(); }
    bool autoHeld() const { return m_hold.autoHeld(); }
    bool transmissionAllowed() const { return m_hold.transmissionAllowed(); }
    bool poorLink() const { return m_poorLink; }
    bool serverAcked() const { return m_phaseClock.acked(); }
    bool admittedOnce() const { return m_admittedOnce; }
    // Who the server said was in the room when it let this call in; their links come later.
    const QSet<QString>& admittedWith() const { return m_conference116.admittedWith(); }
    bool conferenceLatched116() const { return m_conference116.latched(); }
    const std::optional<Date>& talkStartedAt() const { return m_phaseClock.talkStartedAt(); }
    bool recoveringPeer() const { return m_recovery->underWay(); }
    // The call may go on without its screen: it was answered, or somebody is in it.
    bool canMinimize() const { return m_phaseClock.talkStartedAt().has_value() || !m_peers.isEmpty(); }
    // Some peer holds the call.
    bool heldByPeer() const { return anyRemoteHold(); }
    // What the call screen shows: the error, else the talk clock, else the phase.
    QString statusText() const;
    QString phaseText() const;
    NetTroubleCause netTroubleCause() const;
    std::optional<NetKind> netKind() const { return m_netWatch.kind(); }
    // Some peer says it is repairing its own link.
    bool peerRecovering() const;
    // A link problem is to be shown.
    bool netTrouble() const;
    // An audible peer's link is down or carries no voice.
    bool anyPeerBroken() const;
    // The banner naming the cause of network trouble.
    std::optional<QString> netBannerText() const;
    CallLinkReport linkReport() const;
    // The screen may go dark at the ear: a voice call on the earpiece.
    bool proximityWanted() const;
    bool lostBeepOn() const { return m_lostBeepOn; }
    // Who speaks: this user's mark and the level of its meter (0 to 1).
    const CallLevels& levels() const { return m_levels; }
    // This user's meter as the screen shows it: still while silent or muted.
    double localLevel() const { return m_muted ? 0 : m_levels.localLevel(); }
    const std::optional<WaitingCall>& waitingCall() const { return m_hold.waitingCall(); }
    quint64 joinGeneration() const { return m_join->generation(); }
    qint64 inFlight() const { return m_inFlight; }
    CallSystemEndReason systemEndReason() const { return m_systemEndReason; }
    const std::shared_ptr<CallLocalStream>& localMedia() const { return m_localStream; }
    std::optional<QUuid> systemCallUUID() const { return m_join->systemCallUUID(); }
    // The records of the call's participants, in the order they appeared.
    const CallPeerTable& peers() const { return m_peers; }
    // The names and avatars the server gave for the call's people.
    const CallPeerRoster& peerRoster() const { return m_peerRoster; }
    std::optional<QString> peerAvatarURL(const QString& userId) const { return m_peerRoster.avatarURL(userId); }
    const WeakNetRegistry& weakNet() const { return *m_weakNet; }
    const std::optional<QList<CallIceServer>>& iceFromServer() const { return m_ice->servers(); }

    // Settable by the owner.
    bool acceptsWaitingEvents = true;
    bool requiresRoomForMedia = false;
    double hangupToneGrace = 0;

    // A job on the main thread, counted in inFlight from its start to its end.
    void track(std::function<QCoro::Task<void>()> job);

Q_SIGNALS:
    void changed();

private:
    explicit CallEngine(Ports ports);
    friend class CallEngineProbe;

    using Weak = std::weak_ptr<CallEngine>;

    // Base.
    static QCoro::Task<void> runTracked(Weak weak, std::function<QCoro::Task<void>()> job);
    void publishChange();
    // The weak-network registry's poor-link flag, taken and published.
    void poorLinkChanged(bool poor);
    void log(const QString& line) const;
    bool isJoinCurrent(quint64 generation);
    SharedTask enqueuePlatform(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> sleep(double seconds);
    // Whether the camera may resume after a share, as the call stands a turn later.
    static QCoro::Task<bool> cameraMayResume(Weak weak);
    void updateRingback();
    void forgetServerState();
    void ringTimedOut();
    void send(const QString& name, const JSONValue& body);

    // Server events. receive() is handle() for a caller that holds the engine already.
    void receive(const SocketEvent& event, const CallEvent& call);
    void handleServerEvent(const SocketEvent& event, const CallEvent& call);
    void handleRoster(const CallServerEvent::Peers& roster, const JSONValue& data);
    void socketConnected();

    // Peers and their signals; the negotiation itself is m_negotiation's.
    std::shared_ptr<CallPeerConnection> ensurePeer(const QString& id, std::optional<QString> name);
    void peerJoined(const QString& id, std::optional<QString> name);
    void handleSignal(const QString& from, const CallSignal& signal);
    void sendSignal(const QString& to, const JSONValue& data);
    // To one peer, or to every peer in join order.
    void sendToPeers(const JSONValue& data, const std::optional<QString>& to);
    void sendMediaState(std::optional<QString> to = std::nullopt);
    void sendNetState(std::optional<QString> to = std::nullopt);
    void sendHoldState(std::optional<QString> to = std::nullopt);
    // The local description in weak-network mode with the connection's own audio step.
    QString tunedSdp(const QString& sdp) const;
    void applyAudioStep(CallPeerConnection& pc);

    // Links.
    void connectionChanged(const QString& id, const std::shared_ptr<CallPeerConnection>& pc,
                           CallConnectionState state);
    void dropPeer(const QString& id, bool clearAttempts);
    // The last peer went: the hold ends without a signal; the caller publishes.
    void releaseHoldAlone();
    void stopMonitor(PeerConn& peer);
    void refreshPhase();
    // The phase check over peers read once (m_phaseCheck's reading of the records).
    void refreshPhase(const std::vector<CallPhasePeer>& peers);
    void syncNetState();
    bool anyRemoteHold() const;
    // An audible peer whose link is down or carries no voice.
    static bool linkBroken(const PeerConn& peer);
    static bool linkBroken(const PeerConn& peer, CallConnectionState state);
    // The device's network.
    void netKindChanged(NetKind kind);
    void netSwitched();
    void peerNetReported(const CallServerEvent::PeerNet& report);
    void updateLostBeep();
    void updateLostBeep(const std::vector<CallPhasePeer>& peers);
    CallPhase derivePhase(const std::vector<CallPhasePeer>& peers) const;
    // What the phase check reads of the engine, the socket and the monitors, besides the peer records.
    CallPhaseCheck::Inputs phaseInputs(bool socketUp) const
    {
        const quint32 flags = quint32(socketUp) | quint32(m_phaseClock.acked()) << 1
                              | quint32(m_phaseClock.talkStartedAt().has_value()) << 2
                              | quint32(m_recovery->underWay()) << 3 | quint32(m_hold.onHold()) << 4
                              | quint32(m_leaving) << 5 | quint32(m_phaseClock.phase()) << 8;
        return {m_peers.revision(), m_weakNet->voiceRevision(), m_phaseCheck.changes(), flags};
    }
    // With the socket's state as this tick read it.
    void expireStaleAck(bool socketUp);
    bool checkAckDeadline();
    void settleConnectedPeers(const std::vector<CallPhasePeer>& peers);
    void phaseTick();
    void fullPhaseCheck(CallPhase before, const CallPhaseCheck::Inputs& inputs);
    void finishTick(CallPhase before, bool anyConnected);

    // Speaking and levels: the polls of the connections' statistics that m_levels asks for.
    void levelTimerFired();
    // One poll of every connection's levels: it runs up to four times a second. Answers that
    // are there at once are read in place; from the first that is not, the rest of the poll
    // runs as its own coroutine.
    void pollLevels(bool decide);
    using LevelPoll = CallLevels::Poll;
    void takeLevels(LevelPoll& poll, const std::shared_ptr<PeerConn>& peer, const CallStatsSample& sample);
    void endLevelPoll(const LevelPoll& poll);
    static QCoro::Task<void> finishLevelPoll(Weak weak, LevelPoll poll, std::vector<std::shared_ptr<PeerConn>> peers,
                                             std::size_t next, QCoro::Task<CallStatsSample> asked);

    // Media.
    void applyLocalTrackState();
    bool cameraPresent() const;
    void cameraFailed(const QString& description);
    static QCoro::Task<void> videoSequence(Weak weak, quint64 generation, std::shared_ptr<CallLocalStream> stream);
    static QCoro::Task<bool> startCamera(Weak weak);
    static QCoro::Task<void> renegotiate(Weak weak, QString id, std::shared_ptr<CallPeerConnection> pc);
    void applyVideoLimits();
    void holdChange(bool on, bool automatic);

    // Screen sharing: what a running share changes in the call, and its end.
    void handleScreenShareEvent(const CallScreenShareEvent& event);
    void finishScreenShare();

    // Invitations.
    void expireInvitations116();

    // Ports.
    const Ports m_ports;
    const std::shared_ptr<WeakNetRegistry> m_weakNet = std::make_shared<WeakNetRegistry>();
    // The ICE servers from the server.
    const std::shared_ptr<IceServerFetch> m_ice;
    // Offers, answers and candidates with each peer; made by create(), its hooks hold the engine weakly.
    std::shared_ptr<CallNegotiation> m_negotiation;
    // The links' watchdogs and their recovery ladder; made by create(), like m_negotiation.
    std::shared_ptr<CallLinkRecovery> m_recovery;
    // Made by create(), like m_negotiation.
    std::shared_ptr<CallModerator116> m_moderation;
    // The entry into the room: who joined with which sign-in, the join's count, the steps to
    // the first "call:join" and the system call; made by create(), like m_negotiation.
    std::shared_ptr<CallJoinSequence> m_join;

    // Room and people.
    std::optional<QString> m_roomId;
    std::optional<QString> m_roomTitle;
    std::optional<QString> m_serverCallId;
    std::optional<QString> m_myId;
    bool m_initiator = false;
    bool m_direct = false;
    bool m_weak = false;
    CallPeerTable m_peers;
    EarlySignals m_early;
    CallPeerRoster m_peerRoster;
    bool m_peerEverJoined = false;
    CallConference116 m_conference116;

    // Invitations and the picker.
    CallInvitePicker116 m_invites;
    bool m_screenOpen = false;

    // Links and system call.
    CallSystemEndReason m_systemEndReason = CallSystemEndReason::local;
    std::shared_ptr<CallLocalStream> m_localStream;
    std::optional<SharedTask> m_mediaTeardownTask;
    std::optional<SharedTask> m_callTeardownTask;
    std::optional<SharedTask> m_platformTail;

    // Media and audio.
    bool m_isVideo = true;
    bool m_muted = false;
    bool m_cameraOff = false;
    bool m_videoCapped = false;
    std::optional<SharedTask> m_videoPermissionTask;
    // The join whose camera was found blocked, the privacy settings opened.
    std::optional<quint64> m_cameraSettingsGeneration070;
    // A camera track started but not yet sent to every peer.
    bool m_cameraSendersPending070 = false;
    // Where the sound goes and the route's commands; made by create(), like m_negotiation.
    std::shared_ptr<CallAudioRoute> m_audioRoute;
    CallScreenShare m_screenShare;
    CallLevels m_levels;

    // Phase and timing.
    bool m_active = false;
    bool m_leaving = false;
    CallPhaseClock m_phaseClock;
    // The phase check's reading of the peers, the published changes and its last full check.
    CallPhaseCheck m_phaseCheck;
    // What the peers were told of this side's link: true while recovering.
    bool m_netStateSent = false;
    CallNetWatch m_netWatch;
    bool m_lostBeepOn = false;
    std::optional<QString> m_lastError;

    // Join bookkeeping.
    CallJoinRetry m_joinRetry;
    bool m_admittedOnce = false;
    qint64 m_inFlight = 0;

    // Hold, park and waiting call.
    CallHold m_hold;
    bool m_poorLink = false;
    bool m_ringbackOn = false;
    bool m_endWithBusy = false;
};

} // namespace qelt
