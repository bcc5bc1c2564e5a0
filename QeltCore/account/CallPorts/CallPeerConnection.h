#pragma once
// The media layer as the call engine sees it: capture permissions, the local stream and
// one peer connection per remote participant. No WebRTC type crosses these ports; every
// requirement is used on the main thread and every callback arrives there. Failures are
// thrown; their what() is readable.

#include "CallModel/CallSignal.h"
#include "CallModel/CallStatsReport.h"
#include "CallModel/CallWebRTCValues.h"
#include "CallPorts/CallMediaPorts.h"
#include "CallPorts/LinkStats.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace qelt {

class CallPeerConnection {
public:
    virtual ~CallPeerConnection() = default;

    virtual CallConnectionState connectionState() const = 0;
    virtual CallSignalingState signalingState() const = 0;

    // Set by the engine. The connection stores a new state before it reports it.
    std::function<void(const CallIceCandidate&)> onIceCandidate;
    std::function<void(CallConnectionState)> onConnectionState;
    std::function<void(const QString&)> onIceConnectionState;
    std::function<void(const QString&)> onIceGatheringState;
    // A remote stream arrived; true when it carries video.
    std::function<void(bool)> onTrack;

    // Plays or silences every audio track received from the peer.
    virtual void setRemoteAudioEnabled(bool enabled) = 0;
    virtual void attachLocalStream(CallLocalStream& stream) = 0;
    // Adds a sender for the stream's first video track unless one carries it already.
    virtual void attachLocalVideo(CallLocalStream& stream) = 0;
    // Offers ask to receive audio and video; both fail once the connection is closed.
    virtual QCoro::Task<CallSessionDescription> createOffer() = 0;
    virtual QCoro::Task<CallSessionDescription> createAnswer() = 0;
    virtual QCoro::Task<void> setLocalDescription(CallSessionDescription description) = 0;
    virtual QCoro::Task<void> setRemoteDescription(CallSessionDescription description) = 0;
    virtual QCoro::Task<void> addCandidate(CallIceCandidate candidate) = 0;
    // The next offer restarts ICE; nothing once closed.
    virtual void restartIce() = 0;
    // A second close does nothing.
    virtual void close() = 0;
    // One reading of the statistics, its figures read where the reports are delivered.
    virtual QCoro::Task<CallStatsSample> stats() = 0;
    // Bits per second on every encoding of every audio sender.
    virtual void setAudioMaxBitrate(int bitsPerSecond) = 0;
    virtual void setVideoEncoding(int maxBitrate, int maxFramerate, double scaleDown) = 0;
};

class CallMediaPort {
public:
    virtual ~CallMediaPort() = default;

    // True only when the microphone, and with `video` the camera, may be used.
    virtual QCoro::Task<bool> requestMediaAccess(bool video) = 0;
    virtual QCoro::Task<CallCameraAccess> requestCameraAccess() = 0;
    // The camera's privacy settings when the camera is blocked, otherwise the microphone's.
    virtual void openAccessSettings() = 0;
    virtual QCoro::Task<std::shared_ptr<CallLocalStream>> makeLocalStream(bool video) = 0;
    virtual std::shared_ptr<CallPeerConnection> makePeerConnection(const QList<CallIceServer>& iceServers) = 0;
};

} // namespace qelt
