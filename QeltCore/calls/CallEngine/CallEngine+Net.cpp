// The device's network during a call, as m_netWatch tells it: each kind shown, and a real
// switch to another network, once it held for a moment, sends the call into its room again
// and renews every peer's ICE paths; and the beep that tells the user the call's link is broken.

#include "CallEngine/CallEngine.h"

#include "CallModel/CallSignal.h"
#include "CallPorts/CallRoles.h"
#include "CallPorts/CallTiming.h"

namespace qelt {

namespace {

QString logName(std::optional<NetKind> kind)
{
    return kind ? rawValue(*kind) : QStringLiteral("неизвестно");
}

} // namespace

void CallEngine::netKindChanged(NetKind kind)
{
    const auto keep = shared_from_this();
    if (!m_active)
        return;
    const std::optional<NetKind> old = m_netWatch.kind();
    const NetSwitchTracker::Reaction reaction = m_netWatch.take(kind);
    if (reaction == NetSwitchTracker::Reaction::ignored)
        return;
    log(QStringLiteral("сеть: ") + logName(old) + QStringLiteral(" → ") + logName(kind));
    publishChange();
    m_netWatch.settle(reaction);
}

void CallEngine::netSwitched()
{
    const auto keep = shared_from_this();
    if (!m_active || !m_roomId || m_peers.isEmpty())
        return;
    log(QStringLiteral("сеть сменилась — перезапускаем ICE и входим в комнату заново"));
    m_recovery->watch().forgetRungs();
    m_peers.touch();
    m_moderation->reset();
    m_conference116.reset(false);
    m_join->sendJoin(false);
    // The old addresses are gone: every link gets new paths, also one that still looks connected.
    const auto peers = m_peers.ordered();
    for (const auto& peer : peers) {
        if (peer->restarting || m_peers.value(peer->id) != peer)
            continue;
        if (CallRoles::isPolite(m_myId, peer->id)) {
            sendSignal(peer->id, CallSignal::needOfferData(true));
        } else {
            m_negotiation->restartIce(peer->id, peer->pc);
        }
        if (m_active)
            m_recovery->arm(peer->id, CallTiming::watchdogAfterNetSwitch);
    }
    refreshPhase();
}

// The server's word on a participant's link to it, and the name it goes by.
void CallEngine::peerNetReported(const CallServerEvent::PeerNet& report)
{
    const QString& id = report.userId;
    m_conference116.linkReported(id, report.online, m_myId, serverAcked());
    bool renamed = false;
    const std::shared_ptr<PeerConn>& peer = m_peers.record(id);
    if (report.name) {
        m_peerRoster.setName(id, *report.name);
        if (peer && peer->name != report.name) {
            peer->name = report.name;
            renamed = true;
        }
    }
    if (!peer)
        return;
    if (peer->serverLost == report.online) {
        peer->serverLost = !report.online;
        m_peers.touch();
        log(QStringLiteral("сервер: ") + id + (report.online ? QStringLiteral(" вернулся") : QStringLiteral(" отвалился")));
        publishChange();
    } else if (renamed) {
        publishChange();
    }
}

void CallEngine::updateLostBeep()
{
    const bool idle = m_leaving || !m_phaseClock.talkStartedAt() || m_hold.onHold();
    updateLostBeep(idle ? m_phaseCheck.last() : m_phaseCheck.read(m_peers, m_recovery->watch()));
}

void CallEngine::updateLostBeep(const std::vector<CallPhasePeer>& peers)
{
    // Runs with every phase check: one pass over the peers, and none when the answer is off anyway.
    bool wanted = false;
    if (!m_leaving && m_phaseClock.talkStartedAt() && !m_hold.onHold()) {
        bool recovering = false;
        bool broken = false;
        bool remoteHold = false;
        for (std::size_t i = 0; i < m_peers.ordered().size() && i < peers.size() && !remoteHold; ++i) {
            const PeerConn& peer = *m_peers.ordered()[i];
            remoteHold = peer.remoteHold;
            recovering = recovering || peer.remoteRecovering;
            broken = broken || linkBroken(peer, peers[i].state);
        }
        wanted = !remoteHold
                 && (phase() == CallPhase::recovering || phase() == CallPhase::netLost || recovering || broken);
    }
    if (wanted == m_lostBeepOn)
        return;
    m_lostBeepOn = wanted;
    log(wanted ? QStringLiteral("гудок потери связи: вкл") : QStringLiteral("гудок потери связи: выкл"));
    if (wanted)
        m_ports.sound->startLostBeep();
    else
        m_ports.sound->stopLostBeep();
}

} // namespace qelt
