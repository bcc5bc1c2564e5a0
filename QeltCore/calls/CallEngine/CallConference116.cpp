/*
 * Follows which other users are live in a call and latches it as a conference once two are live or
 * admission says so. Losing people does not undo the latch; only reset(true) does.
 */
#include "CallEngine/CallConference116.h"

namespace qelt {

void CallConference116::admitted(const std::vector<CallPeerInfo>& peers, const std::optional<QString>& myId,
                                 bool conference)
{
    m_live.clear();
    for (const CallPeerInfo& peer : peers)
        if (!peer.userId.isEmpty() && std::optional<QString>(peer.userId) != myId)
            m_live.insert(peer.userId);
    m_admittedWith = m_live;
    // The user's own id was left out above: admission with two others latches at once, while one
    // other latches only if the conference flag is set.
    if (conference || m_live.size() >= 2)
        m_latched = true;
}

void CallConference116::arrived(const QString& id)
{
    m_live.insert(id);
    if (m_live.size() >= 2)
        m_latched = true;
}

void CallConference116::linkReported(const QString& id, bool online, const std::optional<QString>& myId,
                                     bool inRoom)
{
    // Once latched, who is live is read again only after it is rebuilt from scratch.
    if (m_latched)
        return;
    if (!online)
        m_live.remove(id);
    else if (inRoom && !id.isEmpty() && (!myId || *myId != id))
        arrived(id);
}

void CallConference116::reset(bool endConference)
{
    m_live.clear();
    if (endConference)
        m_latched = false;
}

} // namespace qelt
