// Link state of the peer connections: connected and lost links, dropping a peer, and the
// call's phase. The recovery ladder of a lost link is m_recovery's.

#include "CallEngine/CallEngine.h"

#include <algorithm>

#include "CallModel/CallSignal.h"
#include "CallModel/CallValues.h"
#include "CallPorts/CallPhaseRules.h"
#include "CallPorts/CallTexts.h"
#include "CallPorts/CallTiming.h"

namespace qelt {

void CallEngine::stopMonitor(PeerConn& peer)
{
    if (const auto monitor = std::exchange(peer.monitor, nullptr)) {
        m_peers.touch();
        monitor->detach();
    }
}

void CallEngine::connectionChanged(const QString& id, const std::shared_ptr<CallPeerConnection>& pc,
                                   CallConnectionState state)
{
    const auto keep = shared_from_this();
    const auto peer = m_peers.value(id);
    if (!peer || peer->pc != pc) {
        log(QStringLiteral("conn[") + callLogText(id) + QStringLiteral("] ") + logName(state)
            + QStringLiteral(" (старое соединение, пропускаем)"));
        return;
    }
    log(QStringLiteral("conn[") + callLogText(id) + QStringLiteral("] ") + logName(state));
    m_peers.touch();
    switch (state) {
    case CallConnectionState::connected: {
        m_peerEverJoined = true;
        m_recovery->settle();
        if (m_phaseClock.startTalk()) {
            if (const std::optional<QUuid> uuid = m_join->systemCallUUID())
                m_ports.voip->outgoingConnected(*uuid);
            if (m_initiator)
                m_ports.sound->connectTone();
        }
        m_phaseClock.cancelRing();
        m_lastError.reset();
        peer->everConnected = true;
        peer->awaitingAnswer = false;
        peer->restarting = false;
        peer->remoteRecovering = false;
        m_recovery->connected(*peer);
        m_audioRoute->reapplyAudioRoute();
        if (!peer->monitor) {
            Weak weak = weak_from_this();
            peer->monitor = std::make_shared<WeakNetMonitor>(
                m_weak, pc, m_weakNet, *m_ports.clock, [weak](int delta) {
                    if (const auto self = weak.lock())
                        self->m_inFlight += delta;
                });
            // The speaking decision's reading feeds it: one statistics request a second per link.
            peer->monitor->attachFed();
        }
        // Limits set while the link was still coming up may not have reached its sender.
        applyVideoLimits();
        break;
    }
    case CallConnectionState::disconnected:
        m_recovery->arm(id, CallTiming::watchdogDisconnected);
        break;
    case CallConnectionState::failed:
        m_recovery->failed(id);
        break;
    case CallConnectionState::closed:
        if (m_direct && !peer->everConnected && m_recovery->watch().rung(id) < 2) {
            m_recovery->arm(id, CallTiming::watchdogClosedDirect);
        } else {
            if (!peer->everConnected && m_peers.size() == 1)
                m_lastError = CallTexts::notEstablished;
            dropPeer(id, true);
            return;
        }
        break;
    default:
        break;
    }
    refreshPhase();
    publishChange();
}

void CallEngine::releaseHoldAlone()
{
    if (!m_hold.onHold())
        return;
    const CallHold::Kept kept = m_hold.release();
    m_muted = kept.muted.value_or(false);
    m_cameraOff = kept.cameraOff.value_or(false);
    applyLocalTrackState();
    log(QStringLiteral("удержание снято (разговаривать больше не с кем)"));
}

void CallEngine::dropPeer(const QString& id, bool clearAttempts)
{
    m_early.drop(id);
    // A peer whose record the recovery ladder took down is still one of the call's.
    const bool recovering = m_recovery->dropped(id, clearAttempts);
    const auto peer = m_peers.take(id);
    if (peer) {
        stopMonitor(*peer);
        peer->pc->close();
        log(QStringLiteral("соединение с ") + callLogText(id) + QStringLiteral(" снято"));
        applyVideoLimits();
    }
    // Nobody left to talk to: a hold has nothing to hold.
    if (clearAttempts && m_peers.isEmpty() && m_hold.onHold())
        releaseHoldAlone();
    // The last peer gone from a call that had a link, or from a direct call, ends it.
    if (clearAttempts && (peer || recovering) && m_active && m_peers.isEmpty() && (m_peerEverJoined || m_direct)) {
        m_systemEndReason = CallSystemEndReason::remote;
        leave();
        return;
    }
    refreshPhase();
    publishChange();
}

CallPhase CallEngine::derivePhase(const std::vector<CallPhasePeer>& peers) const
{
    return CallPhaseRules::compute(peers, serverAcked(), m_phaseClock.talkStartedAt().has_value(), m_ports.socket->isConnected(),
                                   m_recovery->underWay());
}

void CallEngine::refreshPhase()
{
    if (!m_active)
        return;
    refreshPhase(m_phaseCheck.read(m_peers, m_recovery->watch()));
}

void CallEngine::refreshPhase(const std::vector<CallPhasePeer>& peers)
{
    if (!m_active)
        return;
    updateLostBeep(peers);
    // The talk's clock is started by the first link reported connected, with its tone and
    // the system's report, never by a state read ahead of that report.
    const CallPhase next = derivePhase(peers);
    // At most one visible change a second; the part derives the phase again then.
    if (!m_phaseClock.show(next))
        return;
    log(QStringLiteral("состояние: ") + rawValue(next));
    updateLostBeep(peers);
    syncNetState();
    publishChange();
}

void CallEngine::syncNetState()
{
    const bool recovering = phase() == CallPhase::recovering || phase() == CallPhase::netLost;
    if (recovering == m_netStateSent)
        return;
    m_netStateSent = recovering;
    sendNetState();
}

NetTroubleCause CallEngine::netTroubleCause() const
{
    return CallPhaseRules::troubleCause(m_netWatch.kind(), m_netWatch.tracker().noneSince(), m_netWatch.tracker().switchAt(),
                                        m_ports.socket->isConnected(), m_phaseClock.phaseAt(), m_ports.clock->now());
}

bool CallEngine::peerRecovering() const
{
    return std::any_of(m_peers.ordered().begin(), m_peers.ordered().end(),
                       [](const auto& peer) { return peer->remoteRecovering && !peer->remoteHold; });
}

bool CallEngine::anyRemoteHold() const
{
    return std::any_of(m_peers.ordered().begin(), m_peers.ordered().end(), [](const auto& peer) { return peer->remoteHold; });
}

bool CallEngine::netTrouble() const
{
    if (m_hold.onHold() || anyRemoteHold())
        return false;
    return phase() == CallPhase::recovering || phase() == CallPhase::netLost || peerRecovering();
}

bool CallEngine::linkBroken(const PeerConn& peer)
{
    return linkBroken(peer, peer.connectionState());
}

bool CallEngine::linkBroken(const PeerConn& peer, CallConnectionState state)
{
    if (peer.remoteMuted || peer.remoteHold)
        return false;
    if (peer.serverLost)
        return true;
    if (state == CallConnectionState::disconnected || state == CallConnectionState::failed
        || state == CallConnectionState::closed)
        return true;
    // Unknown counts as arriving.
    return peer.monitor && peer.monitor->probe().voiceArriving == false;
}

bool CallEngine::anyPeerBroken() const
{
    return std::any_of(m_peers.ordered().begin(), m_peers.ordered().end(), [](const auto& peer) { return linkBroken(*peer); });
}

std::optional<QString> CallEngine::netBannerText() const
{
    if (m_hold.onHold() || anyRemoteHold() || (phase() != CallPhase::recovering && phase() != CallPhase::netLost))
        return std::nullopt;
    return bannerText(netTroubleCause());
}

CallLinkReport CallEngine::linkReport() const
{
    std::vector<CallLinkReport::PeerInput> peers;
    peers.reserve(m_peers.ordered().size());
    for (const auto& peer : m_peers.ordered())
        peers.push_back({peer->name, peer->connectionState(), peer->remoteMuted, peer->remoteHold,
                         peer->remoteRecovering, peer->serverLost,
                         peer->monitor ? std::optional<LinkProbe>(peer->probe()) : std::nullopt});
    return CallLinkReport::build(netTroubleCause(), serverAcked(), m_netWatch.kind(), m_hold.onHold(), m_poorLink, peers);
}

bool CallEngine::proximityWanted() const
{
    return m_active && !m_isVideo && m_audioRoute->atEar();
}

QString CallEngine::phaseText() const
{
    return CallPhaseRules::text(phase(), m_initiator);
}

QString CallEngine::statusText() const
{
    if (m_lastError)
        return *m_lastError;
    if (phase() == CallPhase::talking && talkStartedAt())
        return CallTexts::clock(secondsBetween(*talkStartedAt(), m_ports.clock->now()));
    return phaseText();
}

// An acknowledgement given before the socket went away says nothing of the room now.
void CallEngine::expireStaleAck(bool socketUp)
{
    if (!m_active || !m_phaseClock.acked())
        return;
    // The cause counts only while the socket is up, and can only be "no network" without one.
    const bool noNetwork = socketUp && m_netWatch.kind() == NetKind::none;
    if (!CallAckRules::shouldExpire(true, socketUp, noNetwork ? netTroubleCause() : NetTroubleCause::noServer))
        return;
    m_phaseClock.ackExpired();
    log(QStringLiteral("подтверждение сервера протухло — ждём нового"));
    publishChange();
}

bool CallEngine::checkAckDeadline()
{
    if (!m_phaseClock.ackDeadlinePassed())
        return false;
    m_lastError = CallAckRules::deadlineText(m_initiator, netTroubleCause());
    m_systemEndReason = CallSystemEndReason::failed;
    log(QStringLiteral("сервер не подтвердил вызов за ") + QString::number(int(CallTiming::ackDeadline))
        + QStringLiteral(" с — прекращаем"));
    leave();
    return true;
}

void CallEngine::settleConnectedPeers(const std::vector<CallPhasePeer>& peers)
{
    if (!m_active)
        return;
    bool changed = false;
    bool anyConnected = false;
    for (std::size_t i = 0; i < m_peers.ordered().size() && i < peers.size(); ++i) {
        if (peers[i].state != CallConnectionState::connected)
            continue;
        PeerConn& peer = *m_peers.ordered()[i];
        anyConnected = true;
        if (peer.remoteRecovering)
            m_peers.touch();
        changed = changed || peer.remoteRecovering;
        peer.remoteRecovering = false;
    }
    if (anyConnected && (m_lastError == CallTexts::notEstablished || m_lastError == CallTexts::connectionLost)) {
        m_lastError.reset();
        changed = true;
    }
    if (changed)
        publishChange();
}

// Run by the phase timer, which holds the engine while it runs. The peers are read once a tick; a published
// change may have let a listener move them, and then they are read again. A tick that finds every input of
// the last full check unchanged, with no phase change held back, reads no peer: the check would find what
// it found then (a connected peer never carries a stale error away unseen: that case is always checked).
void CallEngine::phaseTick()
{
    const CallPhase before = phase();
    if (m_invites.ringing())
        expireInvitations116();
    const bool socketUp = m_ports.socket->isConnected();
    // Only a lost socket or a lost network can make the acknowledgement stale.
    if (m_phaseClock.acked() && (!socketUp || m_netWatch.kind() == NetKind::none))
        expireStaleAck(socketUp);
    const CallPhaseCheck::Inputs inputs = phaseInputs(socketUp);
    if (m_phaseCheck.unchanged(inputs, m_lastError.has_value())) {
        // Talk started or acknowledged: no deadline to check.
        if (!m_active || (!talkStartedAt() && !serverAcked() && checkAckDeadline()))
            return;
        if (m_initiator || m_ringbackOn)
            updateRingback();
        m_audioRoute->pollTick();
        // Unless something moved since the check, its reading of the peers holds.
        const bool held = m_phaseCheck.changes() == inputs.changes && m_peers.revision() == inputs.peers;
        if (held && (m_peers.ordered().empty() ? !m_peerEverJoined : m_phaseCheck.connectedThen())) {
            m_phaseClock.clearLimits();
            if (phase() != before)
                publishChange();
            return;
        }
        finishTick(before, held ? m_phaseCheck.connectedThen() : CallPhaseCheck::anyConnected(m_phaseCheck.read(m_peers, m_recovery->watch())));
        return;
    }
    fullPhaseCheck(before, inputs);
}

// The tick's check over the peer records, with the duties that follow it.
void CallEngine::fullPhaseCheck(CallPhase before, const CallPhaseCheck::Inputs& inputs)
{
    quint64 readAt = m_phaseCheck.changes();
    const std::vector<CallPhasePeer>* peers = nullptr;
    auto current = [&]() -> const std::vector<CallPhasePeer>& {
        if (!peers || readAt != m_phaseCheck.changes() || peers->size() != m_peers.ordered().size()) {
            readAt = m_phaseCheck.changes();
            peers = &m_phaseCheck.read(m_peers, m_recovery->watch());
        }
        return *peers;
    };
    settleConnectedPeers(current());
    refreshPhase(current());
    if (m_phaseClock.pending() || !m_active) {
        m_phaseCheck.forget();
    } else {
        m_phaseCheck.checked(inputs, CallPhaseCheck::anyConnected(current()));
    }
    if (!m_active || (!talkStartedAt() && !serverAcked() && checkAckDeadline()))
        return;
    updateRingback();
    m_audioRoute->pollTick();
    finishTick(before, CallPhaseCheck::anyConnected(current()));
}

// The dead-link and empty-room limits, then the change of a phase that moved in this tick.
void CallEngine::finishTick(CallPhase before, bool anyConnected)
{
    switch (m_phaseClock.checkLimits(!m_peers.ordered().empty(), anyConnected, m_peerEverJoined)) {
    case CallPhaseClock::Limit::linksDead:
        log(QStringLiteral("полторы минуты ни одного живого соединения — завершаем"));
        m_lastError = CallTexts::connectionLost;
        m_systemEndReason = CallSystemEndReason::failed;
        leave();
        return;
    case CallPhaseClock::Limit::roomEmpty:
        log(QStringLiteral("звонок активен, участников нет ") + QString::number(int(CallTiming::emptyRoomLimit))
            + QStringLiteral(" с — завершаем"));
        m_systemEndReason = CallSystemEndReason::failed;
        leave();
        return;
    case CallPhaseClock::Limit::none:
        break;
    }
    if (phase() != before)
        publishChange();
}

} // namespace qelt
