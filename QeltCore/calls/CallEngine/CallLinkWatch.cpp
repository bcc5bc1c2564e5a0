/*
 * Keeps one timer and one rung per peer in separate maps, so cancelling a watchdog leaves the rung
 * in place.
 */
#include "CallEngine/CallLinkWatch.h"

namespace qelt {

void CallLinkWatch::arm(const QString& id, double seconds)
{
    cancel(id);
    // The callback carries its own copy of m_fire and does not reach back into this object.
    const auto fire = m_fire;
    m_watchdogs.insert(id, m_clock->after(seconds, m_context, [fire, id] { fire(id); }));
}

void CallLinkWatch::cancel(const QString& id)
{
    if (const auto timer = m_watchdogs.take(id))
        timer->cancel();
}

int CallLinkWatch::climb(const QString& id, bool gone)
{
    const int reached = m_rungs.value(id);
    // From no rung: 1, or 2 when gone. From rung 2: 3, whatever gone says.
    const int next = (reached > 0 ? reached : gone ? 1 : 0) + 1;
    m_rungs.insert(id, next);
    return next;
}

void CallLinkWatch::clear()
{
    for (const auto& timer : std::as_const(m_watchdogs))
        timer->cancel();
    m_watchdogs.clear();
    m_rungs.clear();
}

} // namespace qelt
