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
    m_switchOwed = false;
    if (!m_kinds)
        return;
    m_subscription = std::make_shared<QObject>();
    m_kinds(m_subscription.get(), std::move(handler));
}

void CallNetWatch::stop()
{
    m_subscription.reset();
    dropHold();
    m_switchOwed = false;
    m_tracker.reset();
}

NetSwitchTracker::Reaction CallNetWatch::take(NetKind kind)
{
    return m_tracker.handle(kind, m_clock->now());
}

void CallNetWatch::settle(NetSwitchTracker::Reaction reaction)
{
    if (reaction == NetSwitchTracker::Reaction::ignored || reaction == NetSwitchTracker::Reaction::baseline)
        return;
    const bool owed = m_hold != nullptr || m_switchOwed;
    dropHold();
    if (reaction == NetSwitchTracker::Reaction::settled) {
        // A drop while a switch waited does not undo the switch: the tracker reads the return
        // to the network switched to as a return to the same one, yet the call's paths are
        // still those of the network before. The return holds for the moment anew.
        m_switchOwed = owed && m_tracker.kind() == NetKind::none;
        if (!owed || m_switchOwed)
            return;
    }
    m_switchOwed = false;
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
