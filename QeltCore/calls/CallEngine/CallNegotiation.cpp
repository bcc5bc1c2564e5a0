/*
 * Carries out the offer and answer exchange of a call's peer connections and feeds them remote ICE
 * candidates. Incoming messages are sorted on arrival, and the longer work runs as coroutines
 * started through the track hook. These hold a weak reference across their waits, so the
 * negotiation can go away while one is suspended. The steps share state through the PeerConn
 * record: awaitingAnswer marks an offer under way, remoteSet lets candidates through, and
 * addingCandidates keeps a single loop adding them.
 */
#include "CallEngine/CallNegotiation.h"

#include "CallModel/CallSignal.h"

#include <utility>

namespace qelt {

QString callLogText(const QString& text)
{
    // Counted in UTF-16 units: a text of 130 keeps 128 plus the ellipsis, 129 in all, while one of
    // exactly 128 stays whole.
    constexpr qsizetype cap = 128;
    return text.size() > cap ? text.left(cap) + QStringLiteral("…") : text;
}

QString callLogError(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

std::shared_ptr<CallNegotiation> CallNegotiation::create(std::shared_ptr<CallClock> clock, Hooks hooks)
{
    return std::shared_ptr<CallNegotiation>(new CallNegotiation(std::move(clock), std::move(hooks)));
}

CallNegotiation::CallNegotiation(std::shared_ptr<CallClock> clock, Hooks hooks)
    : m_clock(std::move(clock)), m_hooks(std::move(hooks))
{
}

void CallNegotiation::takeOffer(const QString& from, const std::shared_ptr<CallPeerConnection>& pc,
                                std::optional<QString> sdp, bool polite)
{
    const std::shared_ptr<PeerConn> record = m_hooks.record(from);
    // Either sign is enough. The connection's state covers the stretch between setting a local
    // offer and raising awaitingAnswer.
    const bool collides = (record && record->awaitingAnswer) || pc->signalingState() == CallSignalingState::haveLocalOffer;
    // When both sides offer at once, the impolite side keeps its own offer and drops the other
    // one, while the polite side takes its own back in acceptOffer(). Exactly one side of a pair
    // has to be polite, or both offers are dropped or both withdrawn.
    if (collides && !polite) {
        m_hooks.log(QStringLiteral("встречный offer от ") + callLogText(from)
                    + QStringLiteral(" игнорируем (наша роль ведущая)"));
        return;
    }
    m_hooks.track([weak = weak_from_this(), from, pc, sdp, collides]() {
        return acceptOffer(weak, from, pc, sdp, collides);
    });
}

void CallNegotiation::takeAnswer(const QString& from, const std::shared_ptr<PeerConn>& record,
                                 std::optional<QString> sdp)
{
    m_hooks.log(QStringLiteral("answer ← ") + callLogText(from));
    if (!record)
        return;
    // An answer that no offer waits for, such as a second copy after the first was applied, is
    // dropped here.
    if (!record->awaitingAnswer && record->pc->signalingState() != CallSignalingState::haveLocalOffer)
        return;
    m_hooks.track([weak = weak_from_this(), from, record, sdp]() { return acceptAnswer(weak, from, record, sdp); });
}

void CallNegotiation::takeCandidate(const std::shared_ptr<PeerConn>& record, const CallIceCandidate& candidate)
{
    // A connection cannot take candidates before its remote description, so early ones wait in the
    // record until flushPendingCandidates(). The log line appears when the drop count is 1 and is
    // not repeated for later drops.
    if (record->remoteSet) {
        applyRemoteCandidate(record, candidate);
    } else if (record->queueCandidate(candidate) && record->droppedCandidates == 1) {
        m_hooks.log(QStringLiteral("peer[") + callLogText(record->id)
                    + QStringLiteral("] прислал слишком много кандидатов — старые отброшены"));
    }
}

void CallNegotiation::takeNeedOffer(const QString& from, const std::shared_ptr<PeerConn>& record, bool ice)
{
    m_hooks.track([weak = weak_from_this(), from, record, ice]() { return answerNeedOffer(weak, from, record, ice); });
}

void CallNegotiation::restartIce(const QString& id, const std::shared_ptr<CallPeerConnection>& pc)
{
    const auto peer = m_hooks.record(id);
    if (!peer || peer->pc != pc)
        return;
    m_hooks.log(QStringLiteral("ICE restart → ") + callLogText(id));
    peer->restarting = true;
    m_hooks.touched();
    peer->lastIceRestartAt = m_clock->now();
    // Called before the offer is made, so that createOffer() produces new ICE credentials.
    pc->restartIce();
    // The captures of this coroutine live in the closure and not in its frame, so the closure has
    // to outlive the task.
    m_hooks.track([weak = weak_from_this(), id, pc]() -> QCoro::Task<void> {
        QString sdp;
        QString failure;
        try {
            sdp = co_await makeOffer(weak, pc, true);
        } catch (const std::exception& e) {
            failure = callLogError(e);
        }
        const auto self = weak.lock();
        if (!self)
            co_return;
        // Looked up again because the record may have been replaced during the wait. One with
        // another connection keeps its own flags and is not sent an offer made for the old
        // connection.
        const auto record = self->m_hooks.record(id);
        const bool same = record && record->pc == pc;
        if (!failure.isEmpty()) {
            self->m_hooks.log(QStringLiteral("ICE restart с ") + callLogText(id) + QStringLiteral(" не удался: ")
                              + failure);
        } else if (same && self->m_hooks.running()) {
            record->awaitingAnswer = true;
            self->m_hooks.send(id, CallSignal::offerData(sdp));
        }
        // Cleared after a failure as well, or the record would stay marked as restarting.
        if (same) {
            record->restarting = false;
            self->m_hooks.touched();
        }
    });
}

// The tuned text is both set locally and returned, so the peer is sent the same description this
// side uses. If the negotiation is gone, the offer is set without tuning or an audio cap.
// Exceptions from the connection pass to the caller, which logs them.
QCoro::Task<QString> CallNegotiation::makeOffer(Weak weak, std::shared_ptr<CallPeerConnection> pc, bool capAudio)
{
    const CallSessionDescription offer = co_await pc->createOffer();
    QString sdp = offer.sdp;
    if (const auto self = weak.lock())
        sdp = self->m_hooks.tune(sdp);
    // Named first: a braced temporary inside co_await is destroyed twice (GCC 12).
    const CallSessionDescription local{offer.type, sdp};
    co_await pc->setLocalDescription(local);
    if (capAudio)
        if (const auto self = weak.lock())
            self->m_hooks.capAudio(*pc);
    co_return sdp;
}

QCoro::Task<void> CallNegotiation::offerTo(Weak weak, QString id, std::shared_ptr<CallPeerConnection> pc,
                                           QString reason)
{
    QString sdp;
    try {
        sdp = co_await makeOffer(weak, pc, true);
    } catch (const std::exception& e) {
        if (const auto self = weak.lock())
            self->m_hooks.log(QStringLiteral("offer новичку ") + callLogText(id) + QStringLiteral(" не создан: ")
                              + callLogError(e));
        co_return;
    }
    const auto self = weak.lock();
    if (!self)
        co_return;
    // Raised before the offer is sent, so that the answer passes the check in takeAnswer() and a
    // crossing offer is recognised as a collision.
    if (const auto record = self->m_hooks.record(id))
        record->awaitingAnswer = true;
    self->m_hooks.log(QStringLiteral("offer → ") + callLogText(id) + reason);
    self->m_hooks.send(id, CallSignal::offerData(sdp));
}

QCoro::Task<void> CallNegotiation::acceptOffer(Weak weak, QString from, std::shared_ptr<CallPeerConnection> pc,
                                               std::optional<QString> sdp, bool rollback)
{
    std::shared_ptr<CallNegotiation> self;
    // Also locks self, so self may be used only after this returned true, which guarantees a
    // record for the peer too. Before the next wait self is released again, and after it the check
    // is repeated, since the call may have stopped or the connection been replaced.
    auto current = [&] {
        self = weak.lock();
        if (!self || !self->m_hooks.running())
            return false;
        const auto record = self->m_hooks.record(from);
        return record && record->pc == pc;
    };
    if (rollback) {
        try {
            co_await pc->setLocalDescription(CallSessionDescription::rollback());
        } catch (const std::exception& e) {
            if (const auto negotiation = weak.lock())
                negotiation->m_hooks.log(QStringLiteral("откат своего offer для ") + callLogText(from)
                                         + QStringLiteral(" не удался: ") + callLogError(e));
            // The exchange ends here, because the remote offer cannot be applied over a local one
            // still in place. The owner learns of it through rollbackFailed.
            if (current()) {
                self->m_hooks.record(from)->awaitingAnswer = false;
                self->m_hooks.rollbackFailed(from);
            }
            co_return;
        }
        if (!current())
            co_return;
        self->m_hooks.record(from)->awaitingAnswer = false;
        self.reset();
    }
    if (!sdp) {
        if (const auto negotiation = weak.lock())
            negotiation->m_hooks.log(QStringLiteral("offer от ") + callLogText(from)
                                     + QStringLiteral(" не применён: нет SDP"));
        co_return;
    }
    try {
        const CallSessionDescription remote{CallSdpType::offer, *sdp};
        co_await pc->setRemoteDescription(remote);
    } catch (const std::exception& e) {
        if (const auto negotiation = weak.lock())
            negotiation->m_hooks.log(QStringLiteral("offer от ") + callLogText(from) + QStringLiteral(" не применён: ")
                                     + callLogError(e));
        co_return;
    }
    if (!current())
        co_return;
    self.reset();
    // Comes after the remote description, which the candidates need, and before the answer is
    // created.
    co_await flushPendingCandidates(weak, from, pc);
    if (!current())
        co_return;
    self.reset();
    QString answerSdp;
    try {
        const CallSessionDescription answer = co_await pc->createAnswer();
        if (!current())
            co_return;
        answerSdp = self->m_hooks.tune(answer.sdp);
        self.reset();
        const CallSessionDescription local{answer.type, answerSdp};
        co_await pc->setLocalDescription(local);
    } catch (const std::exception& e) {
        if (const auto negotiation = weak.lock())
            negotiation->m_hooks.log(QStringLiteral("answer для ") + callLogText(from) + QStringLiteral(" не создан: ")
                                     + callLogError(e));
        co_return;
    }
    if (!current())
        co_return;
    self->m_hooks.capAudio(*pc);
    self->m_hooks.log(QStringLiteral("answer → ") + callLogText(from));
    self->m_hooks.send(from, CallSignal::answerData(answerSdp));
    self->m_hooks.answered(from);
}

QCoro::Task<void> CallNegotiation::acceptAnswer(Weak weak, QString from, std::shared_ptr<PeerConn> peer,
                                                std::optional<QString> sdp)
{
    auto failed = [&](const QString& error) {
        if (const auto self = weak.lock()) {
            self->m_hooks.log(QStringLiteral("answer от ") + callLogText(from) + QStringLiteral(" не применён: ")
                              + error);
            self->m_hooks.answerFailed(from);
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
        failed(callLogError(e));
        co_return;
    }
    // Cleared before the candidates are added, since that can take several waits and an offer
    // arriving meanwhile must not count as a collision.
    peer->awaitingAnswer = false;
    co_await flushPendingCandidates(weak, from, peer->pc);
}

// Puts the early candidates in front of those already being added: pending [a, b] and adding [c]
// become [a, b, c], with pending left empty.
QCoro::Task<void> CallNegotiation::flushPendingCandidates(Weak weak, QString id,
                                                          std::shared_ptr<CallPeerConnection> pc)
{
    std::shared_ptr<PeerConn> record;
    if (const auto self = weak.lock())
        record = self->m_hooks.record(id);
    // Only the record whose connection just took the description: a rebuilt record keeps
    // its queue for its own first description.
    if (!record || record->pc != pc)
        co_return;
    // Set even when no candidate is waiting, because from here on takeCandidate() passes new ones
    // straight to applyRemoteCandidate().
    record->remoteSet = true;
    if (record->pending.isEmpty())
        co_return;
    // Candidates arriving while these are added queue behind them.
    record->adding = std::exchange(record->pending, {}) + std::exchange(record->adding, {});
    if (record->addingCandidates)
        co_return; // the additions under way take them in turn
    // No wait lies between the check above and this line, so two loops cannot start for one
    // record.
    record->addingCandidates = true;
    co_await addQueuedCandidates(std::move(record));
}

QCoro::Task<void> CallNegotiation::answerNeedOffer(Weak weak, QString from, std::shared_ptr<PeerConn> peer, bool ice)
{
    // restartIce() checks the record itself and starts its own tracked task, so this one has
    // nothing left to do.
    if (ice) {
        if (const auto self = weak.lock())
            self->restartIce(from, peer->pc);
        co_return;
    }
    QString sdp;
    try {
        sdp = co_await makeOffer(weak, peer->pc, false);
    } catch (const std::exception& e) {
        if (const auto self = weak.lock())
            self->m_hooks.log(QStringLiteral("need-offer от ") + callLogText(from) + QStringLiteral(" не отработал: ")
                              + callLogError(e));
        co_return;
    }
    const auto self = weak.lock();
    if (!self)
        co_return;
    peer->awaitingAnswer = true;
    self->m_hooks.log(QStringLiteral("offer → ") + callLogText(from) + QStringLiteral(" (по просьбе собеседника)"));
    self->m_hooks.send(from, CallSignal::offerData(sdp));
}

void CallNegotiation::applyRemoteCandidate(const std::shared_ptr<PeerConn>& record, const CallIceCandidate& candidate)
{
    // While a loop is running, a new candidate joins its queue, which keeps the order of arrival.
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
    // Raised before the coroutine starts, so later candidates queue behind this one. The
    // counted(1) is balanced by counted(-1) in finishCandidates(). The returned task is not kept:
    // a QCoro coroutine runs to its end without it.
    record->addingCandidates = true;
    m_hooks.counted(1);
    finishCandidates(weak_from_this(), record, std::move(first));
}

QCoro::Task<void> CallNegotiation::addQueuedCandidates(std::shared_ptr<PeerConn> record)
{
    const std::shared_ptr<CallPeerConnection> pc = record->pc;
    // Emptiness is tested anew on each pass. With [a] queued and b arriving while a is being
    // added, b is appended and taken next.
    while (!record->adding.isEmpty()) {
        const CallIceCandidate next = record->adding.takeFirst();
        try {
            // A refused candidate must not end the loop, or the rest would be left in the queue
            // with the flag still set.
            co_await pc->addCandidate(next);
        } catch (...) {
        }
    }
    // Nothing is awaited between the last emptiness test and this line, so no candidate can slip
    // into the queue after the loop has ended.
    record->addingCandidates = false;
}

QCoro::Task<void> CallNegotiation::finishCandidates(Weak weak, std::shared_ptr<PeerConn> record,
                                                    QCoro::Task<void> first)
{
    try {
        co_await first;
    } catch (...) {
    }
    co_await addQueuedCandidates(std::move(record));
    // Reached after the first candidate and the queue behind it are done, so one count covers the
    // whole batch.
    if (const auto self = weak.lock())
        self->m_hooks.counted(-1);
}

} // namespace qelt
