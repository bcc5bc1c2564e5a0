// The peers of a call: records and connections, the newcomer's offer, the small state
// signals peers send each other, and the negotiation's messages handed to m_negotiation.

#include "CallEngine/CallEngine.h"

#include "CallModel/CallSignal.h"
#include "CallPorts/CallRoles.h"
#include "CallPorts/CallTiming.h"

namespace qelt {

// Outgoing signals here all end in sendSignal, which drops them when the session is no longer
// current. Incoming ones enter through handleSignal, which updates the peer's record or passes the
// message to m_negotiation. Candidates and state signals from a peer without a record wait in
// m_early until ensurePeer creates the record and applies them. peerJoined and handleSignal both
// rely on ensurePeer, which may throw.
void CallEngine::sendSignal(const QString& to, const JSONValue& data)
{
    if (!isSessionCurrent116())
        return;
    send(QStringLiteral("call:signal"), CallOutgoing::signal(m_roomId, to, data));
}

// With a recipient the signal goes to that id without a check that a record exists; without one it
// goes to each id in a list taken before the first send.
void CallEngine::sendToPeers(const JSONValue& data, const std::optional<QString>& to)
{
    if (!m_active || !m_roomId)
        return;
    if (to) {
        sendSignal(*to, data);
        return;
    }
    const QList<QString> ids = m_peers.ids();
    for (const QString& id : ids)
        sendSignal(id, data);
}

// Without a local stream the peers are told the camera is off even if m_cameraOff is false, and a
// share is reported as not running while a hold lasts.
void CallEngine::sendMediaState(std::optional<QString> to)
{
    // No picture goes out without a video track, whatever the flag says.
    sendToPeers(CallSignal::mediaData(m_muted, m_cameraOff || !m_localStream || !m_localStream->hasVideo(),
                                      m_screenShare.sharing() && m_hold.live()),
                to);
}

void CallEngine::sendNetState(std::optional<QString> to)
{
    sendToPeers(CallSignal::netstateData(m_netStateSent), to);
}

void CallEngine::sendHoldState(std::optional<QString> to)
{
    sendToPeers(CallSignal::holdData(m_hold.onHold()), to);
}

// Returns the connection of an existing record unchanged, otherwise builds one and tells the new
// peer this side's state. Throws noLocalStream without a local stream and passes on a failure to
// attach it, so callers must catch. The invitation is cleared before the lookup, so a known peer's
// is cleared too.
std::shared_ptr<CallPeerConnection> CallEngine::ensurePeer(const QString& id, std::optional<QString> name)
{
    // Someone in the call is no longer invited.
    expireInvitations116();
    m_invites.joined(id);
    publishChange();
    if (const auto existing = m_peers.value(id))
        return existing->pc;
    const std::shared_ptr<CallPeerConnection> pc = m_ports.media->makePeerConnection(m_ice->forConnections());
    auto peer = std::make_shared<PeerConn>(id, pc, m_peerRoster.nameFor(id, std::move(name)));
    // Signals that came before the record are applied now. Candidates are queued, because a
    // connection cannot use them before it has a remote description; a state that never came
    // counts as false for recovering and hold.
    const EarlyPeerSignals early = m_early.take(id);
    for (const CallIceCandidate& candidate : early.candidates)
        peer->queueCandidate(candidate);
    if (early.media) {
        peer->remoteMuted = early.media->muted;
        peer->remoteCameraOff = early.media->cameraOff;
        peer->remoteScreenSharing = early.media->screenSharing;
    }
    peer->remoteRecovering = early.recovering.value_or(false);
    peer->remoteHold = early.hold.value_or(false);
    pc->setRemoteAudioEnabled(m_hold.live());
    // The record is added before the callbacks are set, since they look it up by id. Both failure
    // paths below must therefore take it out again and close the connection.
    m_peers.add(peer);

    // The connection stores these callbacks, so a strong pointer to itself in them would be a
    // cycle that never frees it.
    Weak weak = weak_from_this();
    std::weak_ptr<CallPeerConnection> weakPc = pc;
    pc->onIceCandidate = [weak, weakPc, id](const CallIceCandidate& candidate) {
        const auto self = weak.lock();
        const auto conn = weakPc.lock();
        if (!self || !conn || !self->m_active || !candidate.candidate)
            return;
        // The id alone is not enough: a late candidate from a connection that has since been
        // replaced must not go out as the current one's.
        const auto record = self->m_peers.value(id);
        if (record && record->pc == conn)
            self->sendSignal(id, CallSignal::candidateData(candidate));
    };
    pc->onConnectionState = [weak, weakPc, id](CallConnectionState state) {
        const auto self = weak.lock();
        const auto conn = weakPc.lock();
        if (self && conn)
            self->connectionChanged(id, conn, state);
    };
    pc->onIceConnectionState = [weak, weakPc, id](const QString& state) {
        const auto self = weak.lock();
        if (self && weakPc.lock())
            self->log(QStringLiteral("ICE[") + callLogText(id) + QStringLiteral("] ") + callLogText(state));
    };
    pc->onIceGatheringState = [weak, weakPc, id](const QString& state) {
        const auto self = weak.lock();
        if (self && weakPc.lock())
            self->log(QStringLiteral("сбор кандидатов[") + callLogText(id) + QStringLiteral("] ") + callLogText(state));
    };
    pc->onTrack = [weak, weakPc, id](bool video) {
        const auto self = weak.lock();
        const auto conn = weakPc.lock();
        if (!self || !conn)
            return;
        const auto record = self->m_peers.value(id);
        if (!record || record->pc != conn)
            return;
        // Set again for each track, so that one arriving during a hold stays silent.
        conn->setRemoteAudioEnabled(self->m_hold.live());
        record->hasVideo = video;
        if (video)
            self->m_isVideo = true;
        self->publishChange();
    };

    if (!m_localStream) {
        m_peers.take(id);
        pc->close();
        log(QStringLiteral("peer[") + callLogText(id) + QStringLiteral("] не создан: локального потока нет"));
        throw CallEngineError(CallEngineError::Case::noLocalStream);
    }
    try {
        pc->attachLocalStream(*m_localStream);
    } catch (const std::exception& e) {
        m_peers.take(id);
        pc->close();
        log(QStringLiteral("peer[") + callLogText(id) + QStringLiteral("] не создан: ") + callLogError(e));
        throw;
    }
    log(QStringLiteral("peer[") + callLogText(id) + QStringLiteral("] создан (")
        + (peer->name ? callLogText(*peer->name) : QStringLiteral("без имени")) + u')');
    // Once the local tracks are on the connection, so that its own senders take the limits.
    applyVideoLimits();
    sendMediaState(id);
    sendNetState(id);
    // Sent only when on, since a peer that heard nothing about a hold takes it as off, as the
    // early signals above do.
    if (m_hold.onHold())
        sendHoldState(id);
    // Armed only after the local stream is attached, so a peer that failed to build leaves no
    // watchdog behind.
    m_recovery->arm(id, CallTiming::watchdogDefault);
    refreshPhase();
    updateLostBeep();
    publishChange();
    return pc;
}

QString CallEngine::tunedSdp(const QString& sdp) const
{
    return m_weak ? WeakNetSteps::tuneOpus(sdp, m_weakNet->sdpPtime()) : sdp;
}

// Sets the bitrate only in weak mode. The peer is found by the connection's address; if its
// monitor is adapting and attached, ladder step 2 gives steps[2].bps. Otherwise the limit is
// audioStartBps.
void CallEngine::applyAudioStep(CallPeerConnection& pc)
{
    if (!m_weak)
        return;
    // A renegotiation keeps the step the connection's ladder stands on.
    for (const auto& peer : m_peers.ordered()) {
        if (peer->pc.get() == &pc && peer->monitor && peer->monitor->adapt() && peer->monitor->isAttached()) {
            pc.setAudioMaxBitrate(WeakNetSteps::steps[std::size_t(peer->monitor->ladder().step)].bps);
            return;
        }
    }
    pc.setAudioMaxBitrate(WeakNetSteps::audioStartBps);
}

// A repeated join on a live connection only updates the name, and an empty name is ignored. A
// record that is not connected goes on to ensurePeer, which returns its existing connection, and
// gets a new offer.
void CallEngine::peerJoined(const QString& id, std::optional<QString> name)
{
    if (serverAcked() && m_ports.socket->isConnected() && !id.isEmpty() && std::optional<QString>(id) != m_myId)
        m_conference116.arrived(id);
    if (const auto record = m_peers.value(id); record && record->isConnected()) {
        if (name && !name->isEmpty() && record->name != name) {
            record->name = name;
            m_peerRoster.setName(id, *name);
            publishChange();
        }
        log(QStringLiteral("повторный вход ") + callLogText(id) + QStringLiteral(" — соединение живо, offer не шлём"));
        return;
    }
    std::shared_ptr<CallPeerConnection> pc;
    try {
        pc = ensurePeer(id, name);
    } catch (const std::exception& e) {
        log(QStringLiteral("offer новичку ") + callLogText(id) + QStringLiteral(" не создан: ") + callLogError(e));
        return;
    }
    // The negotiation is held weakly, so a pending offer does not keep it alive, while the
    // connection is held strongly until the task is done.
    track([negotiation = std::weak_ptr<CallNegotiation>(m_negotiation), id, pc]() {
        return CallNegotiation::offerTo(negotiation, id, pc, QStringLiteral(" (новичок вошёл)"));
    });
}

void CallEngine::handleSignal(const QString& from, const CallSignal& signal)
{
    // May be null for an unknown sender, so each branch below decides whether to park the signal,
    // create the peer or pass the null on.
    std::shared_ptr<PeerConn> record = m_peers.record(from);

    if (const auto* offer = std::get_if<CallSignal::Offer>(&signal.value)) {
        log(QStringLiteral("offer ← ") + callLogText(from));
        std::shared_ptr<CallPeerConnection> pc;
        try {
            pc = ensurePeer(from, std::nullopt);
        } catch (const std::exception& e) {
            log(QStringLiteral("offer от ") + callLogText(from) + QStringLiteral(" отклонён: ") + callLogError(e));
            return;
        }
        m_negotiation->takeOffer(from, pc, offer->sdp, CallRoles::isPolite(m_myId, from));
    } else if (const auto* answer = std::get_if<CallSignal::Answer>(&signal.value)) {
        m_negotiation->takeAnswer(from, record, answer->sdp);
    } else if (const auto* candidate = std::get_if<CallSignal::Candidate>(&signal.value)) {
        if (!candidate->candidate)
            return;
        if (!record)
            m_early.addCandidate(*candidate->candidate, from);
        else
            m_negotiation->takeCandidate(record, *candidate->candidate);
    } else if (const auto* media = std::get_if<CallSignal::Media>(&signal.value)) {
        if (!record) {
            m_early.setMedia(media->muted, media->cameraOff, media->screenSharing, from);
            return;
        }
        const bool wasMuted = record->remoteMuted;
        m_peers.touch();
        record->remoteMuted = media->muted;
        record->remoteCameraOff = media->cameraOff;
        record->remoteScreenSharing = media->screenSharing;
        // Cleared at once on mute; unmuting does not set it back.
        if (media->muted)
            record->speaking = false;
        // Only a real change counts: a second media signal with muted still true, sent because the
        // camera changed, leaves the silence tracking and the beep alone.
        if (wasMuted != record->remoteMuted) {
            if (record->monitor)
                record->monitor->forgetSilence();
            updateLostBeep();
        }
        publishChange();
    } else if (const auto* net = std::get_if<CallSignal::Netstate>(&signal.value)) {
        if (!record) {
            m_early.setRecovering(net->recovering, from);
            return;
        }
        if (net->recovering != record->remoteRecovering) {
            m_peers.touch();
            record->remoteRecovering = net->recovering;
            if (net->recovering)
                record->speaking = false;
            updateLostBeep();
            publishChange();
        }
        // Outside the change check on purpose: a repeated "not recovering" publishes nothing but
        // still reaches m_recovery.
        if (!net->recovering)
            m_recovery->peerBack(from);
    } else if (const auto* hold = std::get_if<CallSignal::Hold>(&signal.value)) {
        if (!record) {
            m_early.setHold(hold->on, from);
            return;
        }
        // A repeated hold signal stops here, so it does not reset the silence tracking again.
        if (hold->on == record->remoteHold)
            return;
        m_peers.touch();
        record->remoteHold = hold->on;
        if (hold->on)
            record->speaking = false;
        if (record->monitor)
            record->monitor->forgetSilence();
        updateLostBeep();
        publishChange();
    } else if (const auto* need = std::get_if<CallSignal::NeedOffer>(&signal.value)) {
        // A request for an offer from an unknown peer creates its connection first. The record is
        // then read again, because the local pointer is still null and ensurePeer returns only the
        // connection.
        if (!record) {
            try {
                ensurePeer(from, std::nullopt);
            } catch (const std::exception&) {
                return;
            }
            record = m_peers.value(from);
            if (!record)
                return;
        }
        m_negotiation->takeNeedOffer(from, record, need->ice);
    }
}

} // namespace qelt
