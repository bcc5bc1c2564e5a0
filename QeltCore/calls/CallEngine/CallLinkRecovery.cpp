/*
 * Moves a peer's broken link up the ladder through the owner's hooks, each repair step arming the
 * watchdog that leads to the next. Two timers work side by side: the watchdogs in m_watch drive
 * climb, while the recoveryTimer that failed puts in a record leads to lost. Hooks may drop
 * records or end the call, so running and the record are asked again after a drop or an await.
 * connected, dropped and clear are the ways out, and they stop both timers.
 */
#include "CallEngine/CallLinkRecovery.h"

#include "CallEngine/CallNegotiation.h"
#include "CallModel/CallSignal.h"
#include "CallPorts/CallTiming.h"

#include <utility>

namespace qelt {

std::shared_ptr<CallLinkRecovery> CallLinkRecovery::create(std::shared_ptr<CallClock> clock, QObject* context,
                                                           Hooks hooks)
{
    // The constructor is private, so make_shared cannot reach it; a shared_ptr has to own the
    // object for weak_from_this to work.
    return std::shared_ptr<CallLinkRecovery>(new CallLinkRecovery(std::move(clock), context, std::move(hooks)));
}

CallLinkRecovery::CallLinkRecovery(std::shared_ptr<CallClock> clock, QObject* context, Hooks hooks)
    : m_clock(std::move(clock)), m_context(context), m_hooks(std::move(hooks)),
      // Its watchdogs end with the context: none goes off after the call's owner is gone.
      m_watch(m_clock, context, [this](const QString& id) {
          // self and owner are both held until climb returns, since a hook it calls may let go of
          // the last other reference.
          const auto self = weak_from_this().lock();
          if (!self)
              return;
          if (const auto owner = m_hooks.keep())
              climb(id);
      })
{
}

void CallLinkRecovery::arm(const QString& id, double seconds)
{
    if (m_hooks.running())
        m_watch.arm(id, seconds);
}

// A missing or closed connection starts at the rebuild: nothing is left to restart.
void CallLinkRecovery::climb(const QString& id)
{
    if (!m_hooks.running())
        return;
    // The spent watchdog leaves the map even when the link turns out connected; otherwise
    // recovering would go on reporting it.
    m_watch.fired(id);
    const auto peer = m_hooks.record(id);
    if (peer && peer->isConnected())
        return;
    // An open link climbs 1, 2, 3: restart, rebuild, lost. A missing or closed one without a rung
    // gets 2 at once.
    const int step = m_watch.climb(id, !peer || peer->connectionState() == CallConnectionState::closed);
    m_hooks.touched();
    m_underWay = true;
    m_hooks.log(QStringLiteral("сторож[") + callLogText(id) + QStringLiteral("] попытка ") + QString::number(step));
    m_hooks.refresh();
    const bool polite = m_hooks.polite(id);
    if (step == 1 && peer) {
        if (polite)
            m_hooks.send(id, CallSignal::needOfferData(true));
        else
            m_hooks.restartIce(id, peer->pc);
        arm(id, CallTiming::watchdogAfterSoft);
    } else if (step <= 2) {
        m_hooks.log(QStringLiteral("пересоздаём соединение с ") + callLogText(id));
        m_hooks.drop(id);
        // The drop may have ended the call; no new connection is made for it then.
        if (!m_hooks.running())
            return;
        if (polite) {
            m_hooks.send(id, CallSignal::needOfferData(true));
            // No record exists here until the peer's offer brings one. If none comes, this
            // watchdog climbs to 3 and lost runs without a record.
            arm(id, CallTiming::watchdogAfterRecreate);
        } else {
            std::shared_ptr<CallPeerConnection> pc;
            try {
                pc = m_hooks.connect(id);
            } catch (const std::exception& e) {
                stepFailed(id, 2, callLogError(e));
                // This return skips the publish at the end of climb, so the change is published
                // here.
                m_hooks.publish();
                return;
            }
            // The offer hook is copied because only a weak reference to this object crosses the
            // await. The captures live in the closure, not in the coroutine's frame, so the
            // closure has to outlast the task.
            m_hooks.track([weak = weak_from_this(), offer = m_hooks.offer, id, pc]() -> QCoro::Task<void> {
                QString sdp;
                try {
                    sdp = co_await offer(pc);
                } catch (const std::exception& e) {
                    if (const auto self = weak.lock())
                        self->stepFailed(id, 2, callLogError(e));
                    co_return;
                }
                const auto self = weak.lock();
                if (!self || !self->m_hooks.running())
                    co_return;
                // A peer that left meanwhile, or whose connection was rebuilt again, owes no answer to it.
                const auto record = self->m_hooks.record(id);
                if (!record || record->pc != pc)
                    co_return;
                record->awaitingAnswer = true;
                self->m_hooks.log(QStringLiteral("offer → ") + callLogText(id) + QStringLiteral(" (после пересоздания)"));
                self->m_hooks.send(id, CallSignal::offerData(sdp));
            });
            // Armed without waiting for the offer, so an offer that stalls is covered too.
            arm(id, CallTiming::watchdogAfterRecreate);
        }
    } else {
        m_hooks.log(QStringLiteral("сторож[") + callLogText(id) + QStringLiteral("] попытки исчерпаны"));
        lost(id);
    }
    m_hooks.publish();
}

void CallLinkRecovery::rebuild(const QString& id)
{
    m_watch.cancel(id);
    // With rung 1 set, climb goes to 2, the rebuild, however far the ladder had come.
    m_watch.setRung(id, 1);
    m_hooks.touched();
    climb(id);
}

void CallLinkRecovery::stepFailed(const QString& id, int step, const QString& error)
{
    m_hooks.log(QStringLiteral("сторож[") + callLogText(id) + QStringLiteral("] попытка ") + QString::number(step)
                + QStringLiteral(" сорвалась: ") + error);
    // With a record left, a short watchdog leads on to the next rung: a failed step 2 is followed
    // by 3. Without one there is nothing to retry, and the link is lost now.
    if (m_hooks.record(id))
        arm(id, CallTiming::watchdogRetryAfterError);
    else
        lost(id);
}

void CallLinkRecovery::lost(const QString& id)
{
    if (!m_hooks.running())
        return;
    // Someone else still hears us: the call goes on without a word.
    if (m_hooks.heard())
        return;
    const auto peer = m_hooks.record(id);
    m_hooks.tell(peer);
    if (peer) {
        // The rung is forgotten before arming, so the next climb starts again at 1, or at 2 if the
        // connection is closed by then.
        m_watch.forget(id);
        m_hooks.touched();
        arm(id, CallTiming::watchdogAfterReport);
    } else if (m_hooks.deserted()) {
        // No record and no watchdog: nothing brings this link back, and nobody else is here.
        m_hooks.log(QStringLiteral("связь с ") + callLogText(id) + QStringLiteral(" не вернулась — завершаем"));
        m_hooks.end();
        return;
    }
    m_hooks.publish();
}

void CallLinkRecovery::failed(const QString& id)
{
    const auto peer = m_hooks.record(id);
    if (!peer || !m_hooks.running())
        return;
    m_hooks.log(QStringLiteral("связь с ") + callLogText(id) + QStringLiteral(" разорвалась — пробуем восстановить"));
    m_underWay = true;
    // A repeated failure replaces the earlier timer and gets the full deadline again.
    stopTimer(*peer);
    // The record holds the timer, so a strong reference in the timer's callback could keep the
    // record alive through itself.
    const std::weak_ptr<PeerConn> record = peer;
    peer->recoveryTimer = m_clock->after(CallTiming::recoveryDeadline, m_context, [weak = weak_from_this(), record, id] {
        const auto self = weak.lock();
        if (!self)
            return;
        const auto owner = self->m_hooks.keep();
        if (!owner)
            return;
        // A record that is no longer the peer's took its timer along.
        const auto timed = record.lock();
        // Compared by record, not by id: a rebuilt connection has a new record under the same id.
        if (!timed || self->m_hooks.record(id) != timed)
            return;
        timed->recoveryTimer.reset();
        self->m_timed.remove(id);
        if (timed->isConnected())
            return;
        self->m_hooks.log(QStringLiteral("восстановить связь с ") + callLogText(id)
                          + QStringLiteral(" пока не удалось — продолжаем попытки"));
        self->lost(id);
    });
    m_timed.insert(id, peer);
    m_hooks.refresh();
    // The polite side only waits here, for the peer's offer or its own watchdog; a restart already
    // running is not doubled.
    if (!m_hooks.polite(id) && !peer->restarting)
        m_hooks.restartIce(id, peer->pc);
}

void CallLinkRecovery::peerBack(const QString& id)
{
    const auto peer = m_hooks.record(id);
    if (!peer || !peer->everConnected)
        return;
    // Times are in microseconds, the calm in seconds: a calm of 5 s would need a gap above
    // 5,000,000. A record never restarted counts as calm.
    const Date now = m_clock->now();
    const bool calm = !peer->lastIceRestartAt
                      || now.microsecondsSinceEpoch - peer->lastIceRestartAt->microsecondsSinceEpoch
                             > qint64(CallTiming::netstateRestartCalm * 1e6);
    if (!calm)
        return;
    // A connected link that carries no voice is as good as a broken one.
    const bool silent = peer->monitor && peer->monitor->probe().voiceArriving == false;
    if (peer->isConnected() && !silent)
        return;
    m_hooks.log(QStringLiteral("собеседник восстановился — пере-согласование сразу"));
    m_hooks.restartIce(id, peer->pc);
}

void CallLinkRecovery::stopTimer(PeerConn& record)
{
    if (const auto timer = std::exchange(record.recoveryTimer, nullptr))
        timer->cancel();
    // The entry under this id may already belong to a newer record; removing it would hide that
    // record's timer from clear.
    if (m_timed.value(record.id).lock().get() == &record)
        m_timed.remove(record.id);
}

void CallLinkRecovery::connected(PeerConn& record)
{
    stopTimer(record);
    // Both go, since recovering answers true for either a watchdog or a rung. m_underWay stays
    // until settle.
    m_watch.cancel(record.id);
    m_watch.forget(record.id);
}

bool CallLinkRecovery::dropped(const QString& id, bool clearAttempts)
{
    // Read first: the cancel and forget below erase what it looks at.
    const bool recovering = m_watch.recovering(id);
    m_watch.cancel(id);
    if (clearAttempts)
        m_watch.forget(id);
    if (const auto record = m_hooks.record(id))
        stopTimer(*record);
    return recovering;
}

void CallLinkRecovery::clear()
{
    m_watch.clear();
    // Records are reached through m_timed because the record hook gives none once the call has
    // ended.
    for (const auto& timed : std::as_const(m_timed)) {
        if (const auto record = timed.lock()) {
            if (const auto timer = std::exchange(record->recoveryTimer, nullptr))
                timer->cancel();
        }
    }
    m_timed.clear();
}

} // namespace qelt
