#include "CallEngine/CallPhaseCheck.h"

#include <algorithm>

namespace qelt {

const std::vector<CallPhasePeer>& CallPhaseCheck::read(const CallPeerTable& peers, const CallLinkWatch& links)
{
    m_peers.clear();
    // Most calls have no recovery under way: no lookup per peer then.
    const bool attempts = links.anyRung();
    for (const auto& peer : peers.ordered())
        m_peers.push_back({peer->connectionState(), attempts ? links.rung(peer->id) : 0, peer->restarting});
    return m_peers;
}

bool CallPhaseCheck::anyConnected(const std::vector<CallPhasePeer>& peers)
{
    return std::any_of(peers.begin(), peers.end(),
                       [](const CallPhasePeer& peer) { return peer.state == CallConnectionState::connected; });
}

} // namespace qelt
