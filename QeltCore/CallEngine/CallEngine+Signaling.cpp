// Peer negotiation: records and connections, offers, answers, crossing offers, ICE
// candidates and the small state signals peers send each other.

#include "CallEngine/CallEngine.h"

#include "CallModel/CallSignal.h"
#include "CallPorts/CallRoles.h"
#include "CallPorts/CallTiming.h"

namespace qelt {

// Turns peers' signals into connections and session descriptions and sends the local ones back.
// ensurePeer() builds a record with its connection; handleSignal() applies state signals at once
// and starts tracked coroutines for offers, answers and offer requests. These hold the engine
// weakly and look it up again after a wait. State that comes before its record waits in m_early,
// and remote candidates wait in the record until the remote description is set, then go in one at
// a time, in order.
QString CallEngine::shown(const QString& text)
{
    // Ids and names come from other peers, so their logged length is bounded: a text of 200 UTF-16
    // units is cut to 128 and an ellipsis.
    constexpr qsizetype cap = 128;
    return text.size() > cap ? text.left(cap) + QStringLiteral("…") : text;
}

QString CallEngine::describe(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

void CallEngine::addPeer(std::shared_ptr<PeerConn> peer)
{
    const QString id = peer->id;
    // A known id keeps its place in the order and only its record is replaced.
    if (!m_peerOrder.contains(id))
        m_peerOrder.push_back(id);
    m_peers.insert(id, std::move(peer));
    rebuildPeerList();
}

std::shared_ptr<PeerConn> CallEngine::removePeer(const QString& id)
{
    // A peer removed and added again moves to the end of the order. An unknown id returns null,
    // which dropPeer() tests for.
    m_peerOrder.removeAll(id);
    std::shared_ptr<PeerConn> removed = m_peers.take(id);
    rebuildPeerList();
    return removed;
}

void CallEngine::rebuildPeerList()
{
    // m_peerList is a copy of m_peers in the order of m_peerOrder, so both must be up to date
    // before this runs. The phase and audio step code loops over that copy.
    touchPeers();
    m_peerList.clear();
    m_peerList.reserve(std::size_t(m_peerOrder.size()));
    for (const QString& id : std::as_const(m_peerOrder))
        if (const auto peer = m_peers.value(id))
            m_peerList.push_back(peer);
}

void CallEngine::sendSignal(const QString& to, const JSONValue& data)
{
    // Without a current session the signal is dropped, and the caller is not told.
    if (!isSessionCurrent116())
        return;
    send(QStringLiteral("call:signal"), CallOutgoing::signal(m_roomId, to, data));
}

void CallEngine::sendToPeers(const JSONValue& data, const std::optional<QString>& to)
{
    if (to) {
        sendSignal(*to, data);
        return;
    }
    // The loop runs over a copy, so a change of m_peerOrder during a send does not disturb it.
    const QList<QString> ids = m_peerOrder;
    for (const QString& id : ids)
        sendSignal(id, data);
}

void CallEngine::sendMediaState(std::optional<QString> to)
{
    // An audio call reports its camera as off whatever m_cameraOff says, and sharing counts only
    // while the hold state is live.
    sendToPeers(CallSignal::mediaData(m_muted, m_cameraOff || !m_isVideo,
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

std::shared_ptr<CallPeerConnection> CallEngine::ensurePeer(const QString& id, std::optional<QString> name)
{
    // Someone in the call is no longer invited.
    expireInvitations116();
    if (m_invites.joined(id))
        publishChange();
    // An existing connection is returned whatever its state; a caller that needs a new one removes
    // the record first, as watchdogFired() does.
    if (const auto existing = m_peers.value(id))
        return existing->pc;
    const std::shared_ptr<CallPeerConnection> pc = m_ports.media->makePeerConnection(m_ice->forConnections());
    auto peer = std::make_shared<PeerConn>(id, pc, m_peerRoster.nameFor(id, std::move(name)));
    // Taken and applied before addPeer(), so the record enters the list with the mute, hold and
    // recovery state the peer has already sent.
    const EarlyPeerSignals early = m_early.take(id);
    // Only queued: a new connection has no remote description yet and could not take candidates.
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
    addPeer(peer);
    applyVideoLimits();

    Weak weak = weak_from_this();
    // The callbacks are stored in the connection itself, so a strong pointer to it would keep it
    // alive for good.
    std::weak_ptr<CallPeerConnection> weakPc = pc;
    pc->onIceCandidate = [weak, weakPc, id](const CallIceCandidate& candidate) {
        const auto self = weak.lock();
        const auto conn = weakPc.lock();
        if (!self || !conn || !self->m_active || !candidate.candidate)
            return;
        // A connection that has been replaced must not send its candidates under the id of the new
        // one.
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
    pc->onTrack = [weak, weakPc, id](bool video) {
        const auto self = weak.lock();
        const auto conn = weakPc.lock();
        if (!self || !conn)
            return;
        const auto record = self->m_peers.value(id);
        if (!record || record->pc != conn)
            return;
        // Applied again because the call made when the connection was created came before this
        // track existed.
        conn->setRemoteAudioEnabled(self->m_hold.live());
        record->hasVideo = video;
        // Only ever switched on here: a later audio track does not turn the call back into an
        // audio call.
        if (video)
            self->m_isVideo = true;
        self->publishChange();
    };

    // By now the record is in the list, so both failure paths remove it and close the connection
    // before throwing; the caller finds no half-made peer.
    if (!m_localStream) {
        removePeer(id);
        pc->close();
        log(QStringLiteral("peer[") + shown(id) + QStringLiteral("] не создан: локального потока нет"));
        throw CallEngineError(CallEngineError::Case::noLocalStream);
    }
    try {
        pc->attachLocalStream(*m_localStream);
    } catch (const std::exception& e) {
        removePeer(id);
        pc->close();
        log(QStringLiteral("peer[") + shown(id) + QStringLiteral("] не создан: ") + describe(e));
        throw;
    }
    log(QStringLiteral("peer[") + shown(id) + QStringLiteral("] создан (")
        + (peer->name ? shown(*peer->name) : QStringLiteral("без имени")) + u')');
    // The other side may have no record of us yet; it can keep these as early signals, as
    // handleSignal() does here.
    sendMediaState(id);
    sendNetState(id);
    if (m_hold.onHold())
        sendHoldState(id);
    // Armed from creation, so a link that never connects enters recovery as well.
    armWatchdog(id, CallTiming::watchdogDefault);
    refreshPhase();
    publishChange();
    return pc;
}

QString CallEngine::tunedSdp(const QString& sdp) const
{
    return m_weak ? WeakNetSteps::tuneOpus(sdp, m_weakNet->sdpPtime()) : sdp;
}

void CallEngine::applyAudioStep(CallPeerConnection& pc)
{
    if (!m_weak)
        return;
    // A renegotiation keeps the step the connection's ladder stands on.
    for (const auto& peer : m_peerList) {
        // The connection is matched by pointer, and its step counts only while its monitor adapts
        // and is attached; otherwise the starting bitrate below applies.
        if (peer->pc.get() == &pc && peer->monitor && peer->monitor->adapt() && peer->monitor->isAttached()) {
            pc.setAudioMaxBitrate(WeakNetSteps::steps[std::size_t(peer->monitor->ladder().step)].bps);
            return;
        }
    }
    pc.setAudioMaxBitrate(WeakNetSteps::audioStartBps);
}

// Creates the offer, tunes it, sets it as the local description and returns that same text for
// sending. Errors go to the caller as exceptions. If the engine goes away during the first wait,
// the SDP stays untuned.
QCoro::Task<QString> CallEngine::makeOffer(Weak weak, std::shared_ptr<CallPeerConnection> pc, bool capAudio)
{
    const CallSessionDescription offer = co_await pc->createOffer();
    QString sdp = offer.sdp;
    if (const auto self = weak.lock())
        sdp = self->tunedSdp(sdp);
    // Named first: a braced temporary inside co_await is destroyed twice (GCC 12).
    const CallSessionDescription local{offer.type, sdp};
    co_await pc->setLocalDescription(local);
    if (capAudio)
        if (const auto self = weak.lock())
            self->applyAudioStep(*pc);
    co_return sdp;
}

QCoro::Task<void> CallEngine::offerTo(Weak weak, QString id, std::shared_ptr<CallPeerConnection> pc, QString reason)
{
    QString sdp;
    try {
        sdp = co_await makeOffer(weak, pc, true);
    } catch (const std::exception& e) {
        if (const auto self = weak.lock())
            self->log(QStringLiteral("offer новичку ") + shown(id) + QStringLiteral(" не создан: ") + describe(e));
        co_return;
    }
    const auto self = weak.lock();
    if (!self)
        co_return;
    // Set before the offer is sent, so the answer cannot arrive ahead of the flag. Until then the
    // haveLocalOffer state marks the offer as open.
    if (const auto record = self->m_peers.value(id))
        record->awaitingAnswer = true;
    self->log(QStringLiteral("offer → ") + shown(id) + reason);
    self->sendSignal(id, CallSignal::offerData(sdp));
}

void CallEngine::peerJoined(const QString& id, std::optional<QString> name)
{
    // The local user's own id and an empty one do not count as arrivals.
    if (serverAcked() && m_ports.socket->isConnected() && !id.isEmpty() && std::optional<QString>(id) != m_myId)
        m_conference116.arrived(id);
    // A live link is not negotiated again; only a new, non-empty name is taken over.
    if (const auto record = m_peers.value(id); record && record->isConnected()) {
        if (name && !name->isEmpty() && record->name != name) {
            record->name = name;
            m_peerRoster.setName(id, *name);
            publishChange();
        }
        log(QStringLiteral("повторный вход ") + shown(id) + QStringLiteral(" — соединение живо, offer не шлём"));
        return;
    }
    std::shared_ptr<CallPeerConnection> pc;
    try {
        pc = ensurePeer(id, name);
    } catch (const std::exception& e) {
        log(QStringLiteral("offer новичку ") + shown(id) + QStringLiteral(" не создан: ") + describe(e));
        return;
    }
    Weak weak = weak_from_this();
    // The lambda is no coroutine itself: it passes copies to offerTo(), whose frame then owns
    // them.
    track([weak, id, pc]() { return offerTo(weak, id, pc, QStringLiteral(" (новичок вошёл)")); });
}

void CallEngine::handleSignal(const QString& from, const CallSignal& signal)
{
    // Null for a peer without a record; each kind of signal below handles that in its own way.
    std::shared_ptr<PeerConn> record = peerRecord(from);

    if (const auto* offer = std::get_if<CallSignal::Offer>(&signal.value)) {
        log(QStringLiteral("offer ← ") + shown(from));
        std::shared_ptr<CallPeerConnection> pc;
        try {
            pc = ensurePeer(from, std::nullopt);
        } catch (const std::exception& e) {
            log(QStringLiteral("offer от ") + shown(from) + QStringLiteral(" отклонён: ") + describe(e));
            return;
        }
        // Read again, since ensurePeer() may just have created the record.
        record = m_peers.value(from);
        // Two signs of an own open offer: the flag covers one already sent, the signaling state
        // one that is set locally but not yet sent.
        const bool collides = (record && record->awaitingAnswer) || pc->signalingState() == CallSignalingState::haveLocalOffer;
        // When offers cross, the impolite side ignores the other's and waits for its answer, while
        // the polite side rolls back its own and accepts. If both did the same, neither offer or
        // both would survive.
        if (collides && !CallRoles::isPolite(m_myId, from)) {
            log(QStringLiteral("встречный offer от ") + shown(from) + QStringLiteral(" игнорируем (наша роль ведущая)"));
            return;
        }
        const std::optional<QString> sdp = offer->sdp;
        track([weak = weak_from_this(), from, pc, sdp, collides]() { return acceptOffer(weak, from, pc, sdp, collides); });
    } else if (const auto* answer = std::get_if<CallSignal::Answer>(&signal.value)) {
        log(QStringLiteral("answer ← ") + shown(from));
        if (!record)
            return;
        // An answer counts only while an own offer is open, so a repeat that comes after the first
        // has been applied is ignored.
        if (!record->awaitingAnswer && record->pc->signalingState() != CallSignalingState::haveLocalOffer)
            return;
        const std::optional<QString> sdp = answer->sdp;
        track([weak = weak_from_this(), from, record, sdp]() { return acceptAnswer(weak, from, record, sdp); });
    } else if (const auto* candidate = std::get_if<CallSignal::Candidate>(&signal.value)) {
        if (!candidate->candidate)
            return;
        // Three cases: without a record the candidate waits in m_early, with a remote description
        // it goes to the connection, and before that it is queued in the record.
        if (!record) {
            m_early.addCandidate(*candidate->candidate, from);
        } else if (record->remoteSet) {
            applyRemoteCandidate(record, *candidate->candidate);
        } else if (record->queueCandidate(*candidate->candidate) && record->droppedCandidates == 1) {
            log(QStringLiteral("peer[") + shown(from) + QStringLiteral("] прислал слишком много кандидатов — старые отброшены"));
        }
    } else if (const auto* media = std::get_if<CallSignal::Media>(&signal.value)) {
        if (!record) {
            m_early.setMedia(media->muted, media->cameraOff, media->screenSharing, from);
            return;
        }
        // A state the record holds already (sent again after a renegotiation) moves no phase input
        // and wakes no listener.
        if (record->remoteMuted == media->muted && record->remoteCameraOff == media->cameraOff
            && record->remoteScreenSharing == media->screenSharing && !(media->muted && record->speaking))
            return;
        // Kept from before the update, because the monitor's silence is forgotten only when the
        // mute changes, not for a camera or sharing change.
        const bool wasMuted = record->remoteMuted;
        touchPeers();
        record->remoteMuted = media->muted;
        record->remoteCameraOff = media->cameraOff;
        record->remoteScreenSharing = media->screenSharing;
        // A muted peer stops showing as speaking at once, without waiting for the next level
        // decision.
        if (media->muted)
            record->speaking = false;
        if (wasMuted != record->remoteMuted && record->monitor)
            record->monitor->forgetSilence();
        publishChange();
    } else if (const auto* net = std::get_if<CallSignal::Netstate>(&signal.value)) {
        if (!record) {
            m_early.setRecovering(net->recovering, from);
            return;
        }
        if (net->recovering != record->remoteRecovering) {
            touchPeers();
            record->remoteRecovering = net->recovering;
            if (net->recovering)
                record->speaking = false;
            publishChange();
        }
        // Runs even when the flag was false already, so a repeated report that the link is back
        // still gets through.
        if (!net->recovering)
            peerLinkBack(from);
    } else if (const auto* hold = std::get_if<CallSignal::Hold>(&signal.value)) {
        if (!record) {
            m_early.setHold(hold->on, from);
            return;
        }
        if (hold->on == record->remoteHold)
            return;
        touchPeers();
        record->remoteHold = hold->on;
        if (hold->on)
            record->speaking = false;
        if (record->monitor)
            record->monitor->forgetSilence();
        publishChange();
    } else if (const auto* need = std::get_if<CallSignal::NeedOffer>(&signal.value)) {
        // An offer cannot be made without a connection, so this signal builds the record instead
        // of waiting in m_early.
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
        const bool ice = need->ice;
        track([weak = weak_from_this(), from, record, ice]() { return answerNeedOffer(weak, from, record, ice); });
    }
}

QCoro::Task<void> CallEngine::acceptOffer(Weak weak, QString from, std::shared_ptr<CallPeerConnection> pc,
                                          std::optional<QString> sdp, bool rollback)
{
    std::shared_ptr<CallEngine> self;
    // Takes the engine into self and tells whether this connection is still the peer's. It is
    // called after a wait, and self is reset before the next one, so the coroutine does not keep
    // the engine alive while suspended.
    auto current = [&] {
        self = weak.lock();
        if (!self || !self->m_active)
            return false;
        const auto record = self->m_peers.value(from);
        return record && record->pc == pc;
    };
    // With an own offer open, a remote one cannot be applied; the rollback first returns the
    // connection to its stable state.
    if (rollback) {
        try {
            co_await pc->setLocalDescription(CallSessionDescription::rollback());
        } catch (const std::exception& e) {
            if (const auto engine = weak.lock())
                engine->log(QStringLiteral("откат своего offer для ") + shown(from) + QStringLiteral(" не удался: ")
                            + describe(e));
            // The remote offer cannot be applied over the own one, so a failed rollback leads to
            // recovery instead of an answer, provided the connection is still the peer's.
            if (current()) {
                self->m_peers.value(from)->awaitingAnswer = false;
                self->m_links.cancel(from);
                self->m_links.setRung(from, 1);
                self->touchPeers();
                self->recoverPeer(from);
            }
            co_return;
        }
        if (!current())
            co_return;
        self->m_peers.value(from)->awaitingAnswer = false;
        self.reset();
    }
    if (!sdp) {
        if (const auto engine = weak.lock())
            engine->log(QStringLiteral("offer от ") + shown(from) + QStringLiteral(" не применён: нет SDP"));
        co_return;
    }
    try {
        const CallSessionDescription remote{CallSdpType::offer, *sdp};
        co_await pc->setRemoteDescription(remote);
    } catch (const std::exception& e) {
        if (const auto engine = weak.lock())
            engine->log(QStringLiteral("offer от ") + shown(from) + QStringLiteral(" не применён: ") + describe(e));
        co_return;
    }
    if (!current())
        co_return;
    self.reset();
    // The queued candidates could not be added before the remote description, and go in before the
    // answer is made.
    co_await flushPendingCandidates(weak, from, pc);
    if (!current())
        co_return;
    self.reset();
    QString answerSdp;
    try {
        const CallSessionDescription answer = co_await pc->createAnswer();
        if (!current())
            co_return;
        // The tuned text is used twice, as the local description and in the signal, so both sides
        // work from the same SDP.
        answerSdp = self->tunedSdp(answer.sdp);
        self.reset();
        const CallSessionDescription local{answer.type, answerSdp};
        co_await pc->setLocalDescription(local);
    } catch (const std::exception& e) {
        if (const auto engine = weak.lock())
            engine->log(QStringLiteral("answer для ") + shown(from) + QStringLiteral(" не создан: ") + describe(e));
        co_return;
    }
    if (!current())
        co_return;
    self->applyAudioStep(*pc);
    self->log(QStringLiteral("answer → ") + shown(from));
    self->sendSignal(from, CallSignal::answerData(answerSdp));
    // Sent again after each accepted offer; a receiver that holds the same state already ignores
    // it.
    self->sendMediaState(from);
    self->sendNetState(from);
    if (self->m_hold.onHold())
        self->sendHoldState(from);
}

QCoro::Task<void> CallEngine::acceptAnswer(Weak weak, QString from, std::shared_ptr<PeerConn> peer,
                                           std::optional<QString> sdp)
{
    // A failed answer leaves the negotiation open, so a watchdog is armed, which starts recovery
    // if the link is not connected when it fires.
    auto failed = [&](const QString& error) {
        if (const auto self = weak.lock()) {
            self->log(QStringLiteral("answer от ") + shown(from) + QStringLiteral(" не применён: ") + error);
            self->armWatchdog(from, CallTiming::watchdogAnswerFailed);
        }
    };
    if (!sdp) {
        failed(QStringLiteral("нет SDP"));
        co_return;
    }
    try {
        const CallSessionDescription remote{CallSdpType::answer, *sdp};
        co_await peer->pc->setRemoteDescription(remote);
    } catch (const std::exception& e) {
        failed(describe(e));
        co_return;
    }
    // Cleared only after success: until then the record still counts as waiting, and another
    // answer is accepted.
    peer->awaitingAnswer = false;
    co_await flushPendingCandidates(weak, from, peer->pc);
}

QCoro::Task<void> CallEngine::flushPendingCandidates(Weak weak, QString id, std::shared_ptr<CallPeerConnection> pc)
{
    std::shared_ptr<PeerConn> record;
    if (const auto self = weak.lock())
        record = self->m_peers.value(id);
    // Only the record whose connection just took the description: a rebuilt record keeps
    // its queue for its own first description.
    if (!record || record->pc != pc)
        co_return;
    // Set even when nothing is queued, since from now on handleSignal() passes candidates to the
    // connection instead of queueing them.
    record->remoteSet = true;
    if (record->pending.isEmpty())
        co_return;
    // Candidates arriving while these are added queue behind them.
    record->adding = std::exchange(record->pending, {}) + std::exchange(record->adding, {});
    // The merge above keeps the order: pending a, b and adding c become a, b, c.
    if (record->addingCandidates)
        co_return; // the additions under way take them in turn
    // Set before the first wait, so candidates arriving meanwhile join the queue instead of
    // starting a second loop.
    record->addingCandidates = true;
    co_await addQueuedCandidates(std::move(record));
}

QCoro::Task<void> CallEngine::answerNeedOffer(Weak weak, QString from, std::shared_ptr<PeerConn> peer, bool ice)
{
    // restartIce() sends an offer of its own, so none is made here.
    if (ice) {
        if (const auto self = weak.lock())
            self->restartIce(from, peer->pc);
        co_return;
    }
    QString sdp;
    try {
        // The false leaves the audio bitrate as it is, unlike in offerTo().
        sdp = co_await makeOffer(weak, peer->pc, false);
    } catch (const std::exception& e) {
        if (const auto self = weak.lock())
            self->log(QStringLiteral("need-offer от ") + shown(from) + QStringLiteral(" не отработал: ") + describe(e));
        co_return;
    }
    const auto self = weak.lock();
    if (!self)
        co_return;
    peer->awaitingAnswer = true;
    self->log(QStringLiteral("offer → ") + shown(from) + QStringLiteral(" (по просьбе собеседника)"));
    self->sendSignal(from, CallSignal::offerData(sdp));
}

void CallEngine::applyRemoteCandidate(const std::shared_ptr<PeerConn>& record, const CallIceCandidate& candidate)
{
    // While an addition runs, new candidates line up behind it, which keeps them in order of
    // arrival.
    if (record->addingCandidates) {
        record->adding.push_back(candidate);
        return;
    }
    QCoro::Task<void> first;
    try {
        first = record->pc->addCandidate(candidate);
    } catch (...) {
        return; // a refused candidate is ignored
    }
    // A connection that takes it at once needs no task behind it (a refusal is ignored as well).
    if (first.isReady())
        return;
    record->addingCandidates = true;
    // This coroutine is not started through track(), so it is counted here and finishCandidates()
    // takes the count back.
    ++m_inFlight;
    finishCandidates(weak_from_this(), record, std::move(first));
}

QCoro::Task<void> CallEngine::addQueuedCandidates(std::shared_ptr<PeerConn> record)
{
    const std::shared_ptr<CallPeerConnection> pc = record->pc;
    // The list is tested anew on each turn, because applyRemoteCandidate() may append to it during
    // the wait. A refused candidate does not stop those behind it.
    while (!record->adding.isEmpty()) {
        const CallIceCandidate next = record->adding.takeFirst();
        try {
            co_await pc->addCandidate(next);
        } catch (...) {
        }
    }
    // Nothing suspends between the empty test and this line, so no candidate is queued in that gap
    // and left behind.
    record->addingCandidates = false;
}

QCoro::Task<void> CallEngine::finishCandidates(Weak weak, std::shared_ptr<PeerConn> record, QCoro::Task<void> first)
{
    try {
        // The first candidate must finish, or be refused, before the queued ones start.
        co_await first;
    } catch (...) {
    }
    co_await addQueuedCandidates(std::move(record));
    // If the engine is gone its counter is gone too, so there is nothing to take back.
    if (const auto self = weak.lock())
        --self->m_inFlight;
}

} // namespace qelt
