// Link state of the peer connections: connected and lost links, watchdogs, ICE restarts,
// rebuilding a connection, dropping a peer, and the call's phase.

#include "CallEngine/CallEngine.h"

#include <algorithm>

#include "CallModel/CallSignal.h"
#include "CallPorts/CallRoles.h"
#include "CallPorts/CallTexts.h"
#include "CallPorts/CallTiming.h"

namespace qelt {

// Keeps peer links alive or gives them up, and derives the call's phase from them. Connection
// events and watchdog timers feed two paths: a connected link clears its timer and attempt count,
// while one that stays down climbs from an ICE restart to a rebuilt connection. A periodic tick
// ends a call whose connections have all been dead too long or whose participants have gone.
// Records are found by id, so code that comes back later compares the connection pointer before
// touching one.
void CallEngine::stopMonitor(PeerConn& peer)
{
    // The field is empty before detach() runs, so a second call finds no monitor and does nothing.
    if (const auto monitor = std::exchange(peer.monitor, nullptr))
        monitor->detach();
}

void CallEngine::connectionChanged(const QString& id, const std::shared_ptr<CallPeerConnection>& pc,
                                   CallConnectionState state)
{
    const auto keep = shared_from_this();
    // A late event of a replaced connection finds the same id with another pc and stops here;
    // otherwise an old failure would start recovery on the new link.
    const auto peer = m_peers.value(id);
    if (!peer || peer->pc != pc)
        return;
    log(QStringLiteral("peer[") + id + QStringLiteral("] ") + logName(state));
    switch (state) {
    case CallConnectionState::connected: {
        peer->everConnected = true;
        m_peerEverJoined = true;
        peer->awaitingAnswer = false;
        peer->restarting = false;
        if (peer->recoveryTimer)
            peer->recoveryTimer->cancel();
        peer->recoveryTimer.reset();
        cancelWatchdog(id);
        // The next loss begins again with an ICE restart, not with a rebuild.
        m_recoverAttempts.remove(id);
        // A reconnect on the same record keeps the monitor it has.
        if (!peer->monitor) {
            Weak weak = weak_from_this();
            peer->monitor = std::make_shared<WeakNetMonitor>(
                m_weak, pc, m_weakNet, *m_ports.clock, [weak](std::function<QCoro::Task<void>()> job) {
                    if (const auto self = weak.lock())
                        self->track(std::move(job));
                });
            peer->monitor->attach();
        }
        break;
    }
    // A disconnected link may heal by itself, so it gets a delay; a failed one goes straight to
    // recovery.
    case CallConnectionState::disconnected:
        armWatchdog(id, CallTiming::watchdogDisconnected);
        break;
    case CallConnectionState::failed:
        watchdogFired(id);
        break;
    case CallConnectionState::closed:
        if (m_direct)
            armWatchdog(id, CallTiming::watchdogClosedDirect);
        break;
    default:
        break;
    }
    refreshPhase();
    publishChange();
}

void CallEngine::armWatchdog(const QString& id, double seconds)
{
    cancelWatchdog(id);
    Weak weak = weak_from_this();
    m_watchdogs.insert(id, m_ports.clock->after(seconds, this, [weak, id] {
        if (const auto self = weak.lock())
            self->watchdogFired(id);
    }));
}

void CallEngine::cancelWatchdog(const QString& id)
{
    if (const auto timer = m_watchdogs.take(id))
        timer->cancel();
}

// The recovery ladder: an ICE restart first, then a new connection; after that the
// watchdog keeps watching at the longest interval.
void CallEngine::watchdogFired(const QString& id)
{
    const auto keep = shared_from_this();
    m_watchdogs.remove(id);
    const auto peer = m_peers.value(id);
    // A timer that fires after the call, the peer or the outage has ended stops here, before an
    // attempt is counted.
    if (!m_active || !peer || peer->isConnected())
        return;
    // value() gives 0 for an unknown id, so the first firing is attempt 1 (restart), the second 2
    // (rebuild), and 3 and later only arm the timer again.
    const int attempt = m_recoverAttempts.value(id) + 1;
    m_recoverAttempts.insert(id, attempt);
    const bool polite = CallRoles::isPolite(m_myId, id);
    if (attempt == 1) {
        // Only one side makes the offer: the polite one asks for it, so that the two do not cross.
        if (polite)
            sendSignal(id, CallSignal::needOfferData(true));
        else
            restartIce(id, peer->pc);
        armWatchdog(id, CallTiming::watchdogAfterSoft);
    } else if (attempt == 2) {
        log(QStringLiteral("peer[") + id + QStringLiteral("] пересоздаём соединение"));
        const std::optional<QString> name = peer->name;
        // Taken out before close(), so a closed event of the old connection no longer matches a
        // record. The attempt count stays, which keeps the ladder from starting over.
        const auto old = removePeer(id);
        stopMonitor(*old);
        old->pc->close();
        std::shared_ptr<CallPeerConnection> pc;
        try {
            pc = ensurePeer(id, name);
        } catch (const std::exception&) {
            return;
        }
        if (polite) {
            sendSignal(id, CallSignal::needOfferData(false));
        } else {
            Weak weak = weak_from_this();
            track([weak, id, pc]() { return offerTo(weak, id, pc, QStringLiteral(" (новое соединение)")); });
        }
        // Replaces the default watchdog that ensurePeer() has just armed.
        armWatchdog(id, CallTiming::watchdogAfterRecreate);
    } else {
        armWatchdog(id, CallTiming::watchdogAfterReport);
    }
    refreshPhase();
    publishChange();
}

void CallEngine::restartIce(const QString& id, const std::shared_ptr<CallPeerConnection>& pc)
{
    const auto peer = m_peers.value(id);
    if (!peer || peer->pc != pc)
        return;
    peer->restarting = true;
    peer->lastIceRestartAt = m_ports.clock->now();
    pc->restartIce();
    Weak weak = weak_from_this();
    track([weak, id, pc]() -> QCoro::Task<void> {
        co_await offerTo(weak, id, pc, QStringLiteral(" (ICE restart)"));
        // Reached after a failed offer too, since offerTo() logs the exception and returns. A
        // record rebuilt meanwhile keeps its own flag.
        if (const auto self = weak.lock())
            if (const auto record = self->m_peers.value(id); record && record->pc == pc)
                record->restarting = false;
    });
}

void CallEngine::dropPeer(const QString& id, bool clearAttempts)
{
    cancelWatchdog(id);
    if (clearAttempts)
        m_recoverAttempts.remove(id);
    // Early signals belong to ids without a record, so they go before the record is looked up.
    m_early.drop(id);
    const auto peer = removePeer(id);
    if (!peer)
        return;
    if (peer->recoveryTimer)
        peer->recoveryTimer->cancel();
    stopMonitor(*peer);
    peer->pc->close();
    // In a direct call the last peer's departure ends the call; the reason is set before leave()
    // runs.
    if (m_direct && m_peers.isEmpty() && m_active) {
        m_systemEndReason = CallSystemEndReason::remote;
        leave();
        return;
    }
    refreshPhase();
    publishChange();
}

void CallEngine::refreshPhase()
{
    if (!m_active)
        return;
    // One live link is enough for talking. With two peers, losing one changes nothing; losing both
    // gives recovering once talk has started, connecting before that.
    CallPhase next = m_phase;
    const bool anyConnected =
        std::any_of(m_peerList.begin(), m_peerList.end(), [](const auto& peer) { return peer->isConnected(); });
    if (!serverAcked())
        next = CallPhase::reaching;
    else if (m_peers.isEmpty())
        next = m_talkStartedAt ? CallPhase::recovering : CallPhase::ringing;
    else if (anyConnected)
        next = CallPhase::talking;
    else
        next = m_talkStartedAt ? CallPhase::recovering : CallPhase::connecting;
    // Set only while empty, so a recovery does not restart the talk time.
    if (next == CallPhase::talking && !m_talkStartedAt)
        m_talkStartedAt = m_ports.clock->now();
    if (next != m_phase) {
        m_phase = next;
        m_phaseAt = m_ports.clock->now();
    }
}

// Run by the phase timer, which holds the engine while it runs.
void CallEngine::phaseTick()
{
    const CallPhase before = m_phase;
    refreshPhase();
    if (!m_active)
        return;
    const Date now = m_ports.clock->now();
    auto since = [&](const std::optional<Date>& start) {
        return double(now.microsecondsSinceEpoch - start->microsecondsSinceEpoch) / 1e6;
    };
    const bool anyConnected =
        std::any_of(m_peerList.begin(), m_peerList.end(), [](const auto& peer) { return peer->isConnected(); });
    // An empty list is not a dead one: it is timed by m_emptySince below.
    if (m_peerList.empty() || anyConnected) {
        m_allDeadSince.reset();
    } else {
        if (!m_allDeadSince)
            m_allDeadSince = now;
        if (since(m_allDeadSince) >= CallTiming::allDeadLimit) {
            log(QStringLiteral("полторы минуты ни одного живого соединения — завершаем"));
            m_lastError = CallTexts::connectionLost;
            m_systemEndReason = CallSystemEndReason::failed;
            leave();
            return;
        }
    }
    // Counts only after some peer has connected, so a call nobody has joined is not ended here.
    if (!m_peerList.empty() || !m_peerEverJoined) {
        m_emptySince.reset();
    } else {
        if (!m_emptySince)
            m_emptySince = now;
        if (since(m_emptySince) >= CallTiming::emptyRoomLimit) {
            log(QStringLiteral("звонок активен, участников нет ") + QString::number(int(CallTiming::emptyRoomLimit))
                + QStringLiteral(" с — завершаем"));
            m_systemEndReason = CallSystemEndReason::failed;
            leave();
            return;
        }
    }
    if (m_phase != before)
        publishChange();
}

} // namespace qelt
