#pragma once
// A peer connection that records what the engine asks of it. Statistics answer at once
// with the queued batch, or wait on a gate, or fail; descriptions carry a counter so a
// test can tell one offer from the next.

#include "Support/SharedTask.h"
#include "CallPorts/CallPeerConnection.h"

#include <QtCore/QStringList>

#include <deque>
#include <stdexcept>

namespace qelt::test {

class FakeCallPeer : public CallPeerConnection {
public:
    CallConnectionState state = CallConnectionState::fresh;
    CallSignalingState signaling = CallSignalingState::stable;
    QStringList calls;
    QList<int> bitrates;
    QList<CallIceCandidate> added;
    std::optional<CallSessionDescription> local;
    std::optional<CallSessionDescription> remote;
    QString offerSdp = QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n");
    bool failRemote = false;
    bool failCandidates = false;
    bool failBitrates = false;
    bool closed = false;
    int offers = 0;
    int statsCalls = 0;
    // Like a real pair: one local candidate per local description, and connected once an
    // answer is applied on either side.
    bool linked = false;
    int gathered = 0;
    // Holds setRemoteDescription open until finished.
    std::optional<SharedTask> remoteGate;
    // Every candidate handed to addCandidate, in the order of the calls; the gate, when
    // set, holds each addition open until it is finished.
    QList<CallIceCandidate> asked;
    std::optional<SharedTask> candidateGate;
    // Off: candidates are counted only, so that a benchmark times the engine, not this list.
    bool keepsCandidates = true;
    int candidateCount = 0;

    // One answer of stats(): a batch of reports, read into its figures as it is queued, as the
    // media layer reads its own; none: the request fails.
    struct StatsAnswer {
        std::optional<CallStatsSample> sample;
        StatsAnswer(std::nullopt_t) {}
        StatsAnswer(const QList<CallStatsReport>& reports) : sample(CallStatsSample::fromReports(reports)) {}
        StatsAnswer(CallStatsSample figures) : sample(std::move(figures)) {}
    };
    // Answers of stats(), one per call; none left: an empty batch. A failure throws.
    std::deque<StatsAnswer> statsAnswers;
    std::optional<SharedTask> statsGate;

    CallConnectionState connectionState() const override { return state; }
    CallSignalingState signalingState() const override { return signaling; }

    void reportState(CallConnectionState next)
    {
        state = next;
        if (onConnectionState)
            onConnectionState(next);
    }

    void setRemoteAudioEnabled(bool enabled) override { calls << QStringLiteral("remoteAudio %1").arg(enabled); }
    void attachLocalStream(CallLocalStream&) override { calls << QStringLiteral("attachLocalStream"); }
    void attachLocalVideo(CallLocalStream&) override { calls << QStringLiteral("attachLocalVideo"); }
    QCoro::Task<CallSessionDescription> createOffer() override
    {
        if (closed)
            throw std::runtime_error("closed");
        ++offers;
        calls << QStringLiteral("createOffer");
        co_return CallSessionDescription{CallSdpType::offer, offerSdp + QStringLiteral("a=x-n:%1\r\n").arg(offers)};
    }
    QCoro::Task<CallSessionDescription> createAnswer() override
    {
        if (closed)
            throw std::runtime_error("closed");
        calls << QStringLiteral("createAnswer");
        co_return CallSessionDescription{CallSdpType::answer, offerSdp};
    }
    QCoro::Task<void> setLocalDescription(CallSessionDescription description) override
    {
        calls << QStringLiteral("setLocal ") + rawValue(description.type);
        if (description.type == CallSdpType::rollback) {
            signaling = CallSignalingState::stable;
            co_return;
        }
        local = description;
        if (description.type == CallSdpType::offer)
            signaling = CallSignalingState::haveLocalOffer;
        else
            signaling = CallSignalingState::stable;
        if (linked) {
            ++gathered;
            if (onIceCandidate)
                onIceCandidate(CallIceCandidate{"candidate:" + QByteArray::number(gathered), QStringLiteral("0"), 0});
            if (description.type == CallSdpType::answer && state != CallConnectionState::connected)
                reportState(CallConnectionState::connected);
        }
        co_return;
    }
    QCoro::Task<void> setRemoteDescription(CallSessionDescription description) override
    {
        calls << QStringLiteral("setRemote ") + rawValue(description.type);
        if (remoteGate)
            co_await *remoteGate;
        if (failRemote)
            throw std::runtime_error("remote description refused");
        remote = description;
        signaling = description.type == CallSdpType::offer ? CallSignalingState::haveRemoteOffer
                                                           : CallSignalingState::stable;
        if (linked && description.type == CallSdpType::answer && state != CallConnectionState::connected)
            reportState(CallConnectionState::connected);
        co_return;
    }
    QCoro::Task<void> addCandidate(CallIceCandidate candidate) override
    {
        ++candidateCount;
        if (keepsCandidates)
            asked.push_back(candidate);
        if (candidateGate) {
            const SharedTask gate = *candidateGate;
            co_await gate;
        }
        if (failCandidates || !remote)
            throw std::runtime_error("no remote description");
        if (keepsCandidates)
            added.push_back(std::move(candidate));
        co_return;
    }
    void restartIce() override { calls << QStringLiteral("restartIce"); }
    void close() override
    {
        if (closed)
            return;
        closed = true;
        calls << QStringLiteral("close");
        state = CallConnectionState::closed;
        signaling = CallSignalingState::closed;
    }
    QCoro::Task<CallStatsSample> stats() override
    {
        ++statsCalls;
        if (statsGate)
            co_await *statsGate;
        if (statsAnswers.empty())
            co_return CallStatsSample{};
        std::optional<CallStatsSample> answer = std::move(statsAnswers.front().sample);
        statsAnswers.pop_front();
        if (!answer)
            throw std::runtime_error("stats failed");
        co_return std::move(*answer);
    }
    void setAudioMaxBitrate(int bitsPerSecond) override
    {
        if (failBitrates)
            throw std::runtime_error("sender gone");
        bitrates.push_back(bitsPerSecond);
    }
    void setVideoEncoding(int maxBitrate, int maxFramerate, double scaleDown) override
    {
        calls << QStringLiteral("video %1 %2 %3").arg(maxBitrate).arg(maxFramerate).arg(scaleDown);
    }
};

} // namespace qelt::test
