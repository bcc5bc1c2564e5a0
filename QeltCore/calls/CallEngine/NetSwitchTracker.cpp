/*
 * Remembers the current network kind and the last real one, so that a return after a gap can be
 * told from a switch.
 */
#include "CallEngine/NetSwitchTracker.h"

namespace qelt {

NetSwitchTracker::Reaction NetSwitchTracker::handle(NetKind kind, Date now)
{
    if (m_kind == kind)
        return Reaction::ignored;
    const std::optional<NetKind> previous = m_kind;
    m_kind = kind;
    if (kind == NetKind::none) {
        m_noneSince = now;
        return previous ? Reaction::settled : Reaction::baseline;
    }
    m_noneSince.reset();
    if (!previous) {
        m_lastReal = kind;
        return Reaction::baseline;
    }
    // m_lastReal outlives a spell of none, so a return to the same kind settles.
    if (m_lastReal == kind)
        return Reaction::settled;
    m_lastReal = kind;
    m_switchAt = now;
    return Reaction::switched;
}

} // namespace qelt
