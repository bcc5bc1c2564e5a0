#pragma once
// One peer connection of a call. Every call into the engine's connection runs on the
// signalling thread (its proxy would block the caller there); the asynchronous ones
// resume their waiter on the main thread. Engine events are posted to the main thread
// behind a weak pointer, so a closed or dropped peer hears nothing. Include only inside
// the media area.

#include "CallEngine/RemoteAudioHold086.h"
#include "CallMedia/CallDesktopMedia.h"

#include "api/peer_connection_interface.h"

#include <QtCore/QObject>

#include <memory>
#include <optional>

namespace qelt {

class WebRTCEngine;
class WebRTCPeerDelegate;

// The log texts of the engine's ICE states, the same on every platform.
QString iceConnectionStateText(int state);
QString iceGatheringStateText(int state);
// A statistics member as JSON: 64-bit counts beyond the integer range saturate, lists
// become arrays, maps objects.
JSONValue statsValue(const webrtc::RTCStatsMemberInterface& member);

class WebRTCPeer final : public QObject, public CallDesktopPeer {
public:
    // Throws noDescription when the engine makes no connection.
    WebRTCPeer(std::shared_ptr<WebRTCEngine> engine, const QList<CallIceServer>& iceServers);
    ~WebRTCPeer() override;

    CallConnectionState connectionState() const override { return m_connectionState; }
    CallSignalingState signalingState() const override { return m_signalingState.value_or(CallSignalingState::stable); }

    void setRemoteAudioEnabled(bool enabled) override;
    void attachLocalStream(CallLocalStream& stream) override;
    void attachLocalVideo(CallLocalStream& stream) override;
    QCoro::Task<CallSessionDescription> createOffer() override;
    QCoro::Task<CallSessionDescription> createAnswer() override;
    QCoro::Task<void> setLocalDescription(CallSessionDescription description) override;
    QCoro::Task<void> setRemoteDescription(CallSessionDescription description) override;
    QCoro::Task<void> addCandidate(CallIceCandidate candidate) override;
    void restartIce() override;
    void close() override;
    // Read into the engine's figures on the signaling thread, where the reports arrive.
    QCoro::Task<CallStatsSample> stats() override;
    // Every statistics object with every member, as the connection reports them.
    QCoro::Task<QList<CallStatsReport>> reports();
    void setAudioMaxBitrate(int bitsPerSecond) override;
    void setVideoEncoding(int maxBitrate, int maxFramerate, double scaleDown) override;

    bool isClosed() const { return m_closed; }
    // The remote participant's video, none until it arrives.
    rtc::scoped_refptr<webrtc::VideoTrackInterface> remoteVideoTrack() const { return m_remoteVideoTrack; }
    CallVideoTrack remoteVideo() const override;

private:
    friend class WebRTCPeerDelegate;
    using AudioTrack = rtc::scoped_refptr<webrtc::AudioTrackInterface>;

    QCoro::Task<CallSessionDescription> describe(bool offer);
    QCoro::Task<void> apply(CallSessionDescription description, bool local);
    // Runs on the signalling thread after every call submitted before it.
    void onSignaling(std::function<void(webrtc::PeerConnectionInterface&)> work) const;
    // What an attachment refused, told by the next negotiation step (same order).
    void refuse(const QString& kind);

    // Main thread.
    void signalingChanged(int state);
    void connectionChanged(int state);
    void remoteTrack(rtc::scoped_refptr<webrtc::VideoTrackInterface> video, bool streamHasVideo);

    const std::shared_ptr<WebRTCEngine> m_engine;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> m_pc;
    std::shared_ptr<WebRTCPeerDelegate> m_delegate;
    bool m_closed = false;
    CallConnectionState m_connectionState = CallConnectionState::fresh;
    std::optional<CallSignalingState> m_signalingState;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> m_remoteVideoTrack;
    // Used only on the signalling thread.
    std::shared_ptr<RemoteAudioHold086<AudioTrack, QString>> m_remoteAudioHold;
    std::shared_ptr<std::optional<QString>> m_refused;
};

} // namespace qelt
