#pragma once
// The call's phase and the clocks that end a call: the phase shown and since when (at most
// one change a second, a later one held back on a timer until it may show), the tick that
// checks the call every second, the ring timeout, the deadline of the server's
// acknowledgement of the entry, the talk's start, and how long every link has been dead and
// the room empty. The owner derives the phase and ends the call; this part says when.

#include "CallModel/CallValues.h"
#include "CallPorts/CallClock.h"
#include "Values/Date.h"

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace qelt {

class CallPhaseClock {
public:
    struct Hooks {
        // Every second while ticking.
        std::function<void()> tick;
        // A held-back change may show now: the phase is to be derived again.
        std::function<void()> due;
        // Nobody answered in time.
        std::function<void()> ringExpired;
    };

    // The timers run on the clock while the context lives.
    CallPhaseClock(std::shared_ptr<CallClock> clock, QObject* context, Hooks hooks);
    ~CallPhaseClock();
    CallPhaseClock(const CallPhaseClock&) = delete;
    CallPhaseClock& operator=(const CallPhaseClock&) = delete;

    // A join: reaching from now, no talk, no limit running.
    void begin();
    // The call ended (its timers stopped before): ringing, nothing remembered.
    void end();

    CallPhase phase() const { return m_phase; }
    // When the phase shown last changed; none before the first join and after a leave.
    const std::optional<Date>& phaseAt() const { return m_phaseAt; }
    // The derived phase, shown when a second has passed since the last change; else held
    // back (pending()) and derived again when the second is over. True when it changed.
    bool show(CallPhase next);
    // The last phase derived was not shown yet.
    bool pending() const { return m_pending; }

    // The check every second, and the held-back change with it.
    void startTicking();
    void stopTicking();
    bool ticking() const { return m_tick != nullptr; }

    // The ring timeout, longer for a call this user makes.
    void armRing(bool outgoing);
    void cancelRing();
    bool ringArmed() const { return m_ring != nullptr; }

    // The first link up starts the talk; true when this one did.
    bool startTalk();
    const std::optional<Date>& talkStartedAt() const { return m_talkStartedAt; }

    // The entry into the room was sent (again); the acknowledgement's deadline counts from it.
    void joinSent() { m_joinSentAt = m_clock->now(); }
    // The server acknowledged the entry; true when it had not yet.
    bool acknowledge();
    bool acked() const { return m_ackAt.has_value(); }
    // Neither the entry nor its acknowledgement is known any more.
    void forgetAck();
    // An acknowledgement gone stale: a new one is awaited from now.
    void ackExpired();
    // No talk, no acknowledgement, and the deadline since the entry passed.
    bool ackDeadlinePassed() const;

    // The limits a tick checks: every link dead, or the room empty after somebody was in it.
    enum class Limit { none, linksDead, roomEmpty };
    // With the peers as the tick found them; the times start at the first tick that finds
    // the case and end at the first that does not.
    Limit checkLimits(bool anyPeer, bool anyConnected, bool everJoined);
    void clearLimits()
    {
        m_emptySince.reset();
        m_allDeadSince.reset();
    }

private:
    const std::shared_ptr<CallClock> m_clock;
    QObject* const m_context;
    const Hooks m_hooks;
    CallPhase m_phase = CallPhase::ringing;
    std::optional<Date> m_phaseAt;
    bool m_pending = false;
    std::shared_ptr<CallTimer> m_tick;
    std::shared_ptr<CallTimer> m_held;
    std::shared_ptr<CallTimer> m_ring;
    std::optional<Date> m_talkStartedAt;
    std::optional<Date> m_ackAt;
    std::optional<Date> m_joinSentAt;
    std::optional<Date> m_emptySince;
    std::optional<Date> m_allDeadSince;
};

} // namespace qelt
