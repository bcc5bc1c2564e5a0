/*
 * Times a call with a repeating tick, two single timers, and stored instants that are compared
 * with the clock when the owner asks. The timers only call the hooks; the limits and the
 * acknowledgement deadline are polled. A derived phase goes through show(), which either takes it
 * or arms one timer that asks the owner to derive again. begin() and end() reset the phase, the
 * talk and the limits, but leave the timers and the acknowledgement to their own methods.
 */
#include "CallEngine/CallPhaseClock.h"

#include "CallPorts/CallPhaseRules.h"
#include "CallPorts/CallTiming.h"

namespace qelt {

namespace {

void stop(std::shared_ptr<CallTimer>& timer)
{
    if (timer)
        timer->cancel();
    timer.reset();
}

} // namespace

CallPhaseClock::CallPhaseClock(std::shared_ptr<CallClock> clock, QObject* context, Hooks hooks)
    : m_clock(std::move(clock)), m_context(context), m_hooks(std::move(hooks))
{
}

// The timers' actions reach this object: none may outlive it.
CallPhaseClock::~CallPhaseClock()
{
    stopTicking();
    cancelRing();
}

void CallPhaseClock::begin()
{
    m_phase = CallPhase::reaching;
    m_phaseAt = m_clock->now();
    m_pending = false;
    m_talkStartedAt.reset();
    clearLimits();
}

void CallPhaseClock::end()
{
    clearLimits();
    m_talkStartedAt.reset();
    m_phase = CallPhase::ringing;
    m_phaseAt.reset();
    m_pending = false;
}

bool CallPhaseClock::show(CallPhase next)
{
    // Deriving the phase already shown clears the pending mark but leaves a held timer running; it
    // then merely causes one more derivation.
    m_pending = next != m_phase;
    if (!m_pending)
        return false;
    const Date now = m_clock->now();
    if (const std::optional<double> wait = CallPhaseRules::phaseChangeDelay(m_phaseAt, now)) {
        // The phase held back is not stored. If two different phases are derived during one wait,
        // the first arms the timer, the second finds it armed, and the owner derives afresh when
        // it fires.
        if (!m_held)
            m_held = m_clock->after(*wait, m_context, [this] {
                // Reset before the hook: due() may lead back into show(), which arms a new timer
                // only when none is held.
                m_held.reset();
                m_hooks.due();
            });
        return false;
    }
    stop(m_held);
    m_pending = false;
    m_phase = next;
    m_phaseAt = now;
    return true;
}

void CallPhaseClock::startTicking()
{
    if (m_tick)
        m_tick->cancel();
    m_tick = m_clock->every(CallTiming::tick, m_context, [this] { m_hooks.tick(); });
}

void CallPhaseClock::stopTicking()
{
    stop(m_tick);
    stop(m_held);
}

void CallPhaseClock::armRing(bool outgoing)
{
    if (m_ring)
        m_ring->cancel();
    m_ring = m_clock->after(outgoing ? CallTiming::ringTimeoutOutgoing : CallTiming::ringTimeoutIncoming, m_context,
                            [this] {
                                m_ring.reset();
                                m_hooks.ringExpired();
                            });
}

void CallPhaseClock::cancelRing()
{
    stop(m_ring);
}

bool CallPhaseClock::startTalk()
{
    if (m_talkStartedAt)
        return false;
    m_talkStartedAt = m_clock->now();
    return true;
}

bool CallPhaseClock::acknowledge()
{
    if (m_ackAt)
        return false;
    m_ackAt = m_clock->now();
    return true;
}

void CallPhaseClock::forgetAck()
{
    m_ackAt.reset();
    m_joinSentAt.reset();
}

void CallPhaseClock::ackExpired()
{
    // The wait starts over from now; the old entry time would count the life of the stale
    // acknowledgement against it.
    m_ackAt.reset();
    m_joinSentAt = m_clock->now();
}

bool CallPhaseClock::ackDeadlinePassed() const
{
    return CallAckRules::deadlinePassed(m_talkStartedAt.has_value(), m_ackAt.has_value(), m_joinSentAt,
                                        m_clock->now());
}

CallPhaseClock::Limit CallPhaseClock::checkLimits(bool anyPeer, bool anyConnected, bool everJoined)
{
    // Most ticks start no limit: the clock is read only when one runs.
    std::optional<Date> nowRead;
    auto now = [&] {
        if (!nowRead)
            nowRead = m_clock->now();
        return *nowRead;
    };
    // The start is kept from tick to tick, and a single connected peer discards it, so only an
    // unbroken stretch counts.
    if (!anyPeer || anyConnected) {
        m_allDeadSince.reset();
    } else {
        if (!m_allDeadSince)
            m_allDeadSince = now();
        if (secondsBetween(*m_allDeadSince, now()) >= CallTiming::allDeadLimit)
            return Limit::linksDead;
    }
    // A room nobody has joined yet does not count as empty. This count needs no peer and the one
    // above needs one, so they never advance in the same check.
    if (anyPeer || !everJoined) {
        m_emptySince.reset();
    } else {
        if (!m_emptySince)
            m_emptySince = now();
        if (secondsBetween(*m_emptySince, now()) >= CallTiming::emptyRoomLimit)
            return Limit::roomEmpty;
    }
    return Limit::none;
}

} // namespace qelt
