/*
 * Feeds network kinds to a tracker, stamped with the clock's time, and turns its reactions into
 * one pending delayed call of the switched callback. A kind passes through take, and the reaction
 * it returns goes to settle, which keeps, cancels or restarts the delay. Stopping drops the
 * subscription, the pending call and the tracker's state together.
 */
#include "CallEngine/CallNetWatch.h"

#include "CallPorts/CallTiming.h"

#include <QtCore/QObject>

namespace qelt {

CallNetWatch::CallNetWatch(std::shared_ptr<CallClock> clock, QObject* context, Kinds kinds,
                           std::function<void()> switched)
    : m_clock(std::move(clock)), m_context(context), m_kinds(std::move(kinds)), m_switched(std::move(switched))
{
}

// The hold's action reaches this object: it may not outlive it.
CallNetWatch::~CallNetWatch() { dropHold(); }

void CallNetWatch::start(std::function<void(std::optional<NetKind>)> handler)
{
    m_subscription.reset();
    m_tracker.reset();
    if (!m_kinds)
        return;
    // The raw pointer given to m_kinds is valid only until the next start or stop, which destroys
    // this object.
    m_subscription = std::make_shared<QObject>();
    m_kinds(m_subscription.get(), std::move(handler));
}

void CallNetWatch::stop()
{
    m_subscription.reset();
    dropHold();
    m_tracker.reset();
}

NetSwitchTracker::Reaction CallNetWatch::take(NetKind kind)
{
    return m_tracker.handle(kind, m_clock->now());
}

void CallNetWatch::settle(NetSwitchTracker::Reaction reaction)
{
    // These two reactions leave a running delay untouched; settled cancels it, and a further one
    // starts it anew.
    if (reaction == NetSwitchTracker::Reaction::ignored || reaction == NetSwitchTracker::Reaction::baseline)
        return;
    dropHold();
    if (reaction == NetSwitchTracker::Reaction::settled)
        return;
    m_hold = m_clock->after(CallTiming::netSwitchDebounce, m_context, [this] {
        m_hold.reset();
        m_switched();
    });
}

void CallNetWatch::dropHold()
{
    if (m_hold)
        m_hold->cancel();
    m_hold.reset();
}

} // namespace qelt
