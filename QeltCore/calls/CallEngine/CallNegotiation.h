#pragma once
// The negotiation with each peer of a call: the offers this side makes (to a newcomer, on the
// peer's request, for an ICE restart), the peer's offers answered (a crossing offer is given
// way to on the polite side only), the peer's answers, and the remote candidates, which reach
// a connection after its remote description and in arrival order. The owner keeps the peer
// records, makes their connections and says whether the call runs; a step whose record left
// or was rebuilt meanwhile, or whose call ended, sends nothing. Main thread only.

#include "CallEngine/PeerConn.h"
#include "CallPorts/CallClock.h"
#include "CallPorts/CallPeerConnection.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qelt {

// Peer and server text in call log lines: one line each, and short.
QString callLogText(const QString& text);
QString callLogError(const std::exception& e);

class CallNegotiation final : public std::enable_shared_from_this<CallNegotiation> {
public:
    struct Hooks {
        // The call's record of a peer; none once it left or the call ended.
        std::function<std::shared_ptr<PeerConn>(const QString& id)> record;
        // The call runs.
        std::function<bool()> running;
        // A signal to one peer.
        std::function<void(const QString& to, const JSONValue& data)> send;
        std::function<void(const QString& line)> log;
        // A step run as the call's work in flight, until it ends.
        std::function<void(std::function<QCoro::Task<void>()>)> track;
        // The call's work in flight moved by a delta: a burst of candidates counts from its
        // first addition that did not finish at once to its last.
        std::function<void(int delta)> counted;
        // The local description as sent, and the audio bit rate set after it (the weak
        // network's mode).
        std::function<QString(const QString& sdp)> tune;
        std::function<void(CallPeerConnection& pc)> capAudio;
        // A record's phase inputs changed: a restart began or ended.
        std::function<void()> touched;
        // An answer went to the peer: this side's own states follow it.
        std::function<void(const QString& id)> answered;
        // This side's crossing offer could not be taken back: the link is to be repaired.
        std::function<void(const QString& id)> rollbackFailed;
        // The peer's answer could not be applied.
        std::function<void(const QString& id)> answerFailed;
    };

    static std::shared_ptr<CallNegotiation> create(std::shared_ptr<CallClock> clock, Hooks hooks);
    CallNegotiation(const CallNegotiation&) = delete;
    CallNegotiation& operator=(const CallNegotiation&) = delete;

    // The peer's messages, for the record the call holds for it (offers and requests after the
    // owner made it). `polite`: this side gives way to a crossing offer.
    void takeOffer(const QString& from, const std::shared_ptr<CallPeerConnection>& pc, std::optional<QString> sdp,
                   bool polite);
    void takeAnswer(const QString& from, const std::shared_ptr<PeerConn>& record, std::optional<QString> sdp);
    void takeCandidate(const std::shared_ptr<PeerConn>& record, const CallIceCandidate& candidate);
    // A request for a new offer; with `ice`, for new ICE paths as well.
    void takeNeedOffer(const QString& from, const std::shared_ptr<PeerConn>& record, bool ice);

    // New ICE paths for the record that holds this connection, and an offer with them.
    void restartIce(const QString& id, const std::shared_ptr<CallPeerConnection>& pc);

    // A local offer, tuned and set on the connection; with `capAudio`, the audio bit rate after it.
    static QCoro::Task<QString> makeOffer(std::weak_ptr<CallNegotiation> weak, std::shared_ptr<CallPeerConnection> pc,
                                          bool capAudio);
    // An offer sent to the peer, which then owes an answer; `reason` ends the log line.
    static QCoro::Task<void> offerTo(std::weak_ptr<CallNegotiation> weak, QString id,
                                     std::shared_ptr<CallPeerConnection> pc, QString reason);

private:
    using Weak = std::weak_ptr<CallNegotiation>;
    CallNegotiation(std::shared_ptr<CallClock> clock, Hooks hooks);

    static QCoro::Task<void> acceptOffer(Weak weak, QString from, std::shared_ptr<CallPeerConnection> pc,
                                         std::optional<QString> sdp, bool rollback);
    static QCoro::Task<void> acceptAnswer(Weak weak, QString from, std::shared_ptr<PeerConn> peer,
                                          std::optional<QString> sdp);
    static QCoro::Task<void> flushPendingCandidates(Weak weak, QString id, std::shared_ptr<CallPeerConnection> pc);
    static QCoro::Task<void> answerNeedOffer(Weak weak, QString from, std::shared_ptr<PeerConn> peer, bool ice);
    // A remote candidate for a record whose remote description is set: added at once, or
    // queued behind the ones its connection is still adding.
    void applyRemoteCandidate(const std::shared_ptr<PeerConn>& record, const CallIceCandidate& candidate);
    // Adds the record's queued candidates one after another until none is left.
    static QCoro::Task<void> addQueuedCandidates(std::shared_ptr<PeerConn> record);
    // Counted by its caller: the addition that did not finish at once, then the queue.
    static QCoro::Task<void> finishCandidates(Weak weak, std::shared_ptr<PeerConn> record, QCoro::Task<void> first);

    const std::shared_ptr<CallClock> m_clock;
    const Hooks m_hooks;
};

} // namespace qelt
