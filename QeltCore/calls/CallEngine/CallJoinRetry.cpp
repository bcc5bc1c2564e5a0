/*
 * Runs two independent timers that send the call's entry again: a repeating one for an empty room
 * and a single delayed one. Starting either replaces its own predecessor, and stop() leaves the
 * delayed one running.
 */
#include "CallEngine/CallJoinRetry.h"

#include "CallPorts/CallTiming.h"

namespace qelt {

CallJoinRetry::CallJoinRetry(std::shared_ptr<CallClock> clock, QObject* context, Hooks hooks)
    : m_clock(std::move(clock)), m_context(context), m_hooks(std::move(hooks))
{
}

// The timers' actions reach this object: none may outlive it.
CallJoinRetry::~CallJoinRetry()
{
    stop();
    cancelMine();
}

void CallJoinRetry::start()
{
    if (m_repeat)
        m_repeat->cancel();
    m_tries = 0;
    m_repeat = m_clock->every(CallTiming::joinRetryInterval, m_context, [this] { tick(); });
}

void CallJoinRetry::stop()
{
    if (m_repeat)
        m_repeat->cancel();
    m_repeat.reset();
}

void CallJoinRetry::tick()
{
    // Fifteen ticks can send; the sixteenth finds the count used up and ends the timer.
    if (m_hooks.inRoom() && m_hooks.alone() && m_tries < CallTiming::joinRetryMax) {
        ++m_tries;
        m_hooks.rejoin();
        return;
    }
    stop();
}

void CallJoinRetry::afterMine()
{
    cancelMine();
    m_mine = m_clock->after(CallTiming::mineRetryInterval, m_context, [this] {
        // Asked when the timer fires, since the call may have left its room during the wait.
        if (m_hooks.inRoom())
            m_hooks.rejoin();
    });
}

void CallJoinRetry::cancelMine()
{
    if (m_mine)
        m_mine->cancel();
    m_mine.reset();
}

} // namespace qelt
