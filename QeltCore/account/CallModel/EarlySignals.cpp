/*
 * Holds what peers signal before their connection exists, one entry per peer. The adding and
 * setting methods all go through entry, which finds or makes the peer's place within the limit;
 * take hands the collected state over and removes it.
 */
#include "CallModel/EarlySignals.h"

namespace qelt {

EarlyPeerSignals* EarlySignals::entry(const QString& peer)
{
    const auto found = m_byPeer.find(peer);
    if (found != m_byPeer.end())
        return &found.value();
    if (m_byPeer.size() >= maxPeers)
        return nullptr;
    // A known peer is served even when the table is full: with six held, only a seventh gets null.
    // The pointer is for immediate use, as a later insertion or removal can invalidate it.
    return &m_byPeer[peer];
}

bool EarlySignals::addCandidate(const CallIceCandidate& candidate, const QString& from)
{
    EarlyPeerSignals* signals = entry(from);
    if (!signals || signals->candidates.size() >= std::size_t(maxCandidatesPerPeer))
        return false;
    signals->candidates.push_back(candidate);
    return true;
}

bool EarlySignals::setMedia(bool muted, bool cameraOff, bool screenSharing, const QString& from)
{
    EarlyPeerSignals* signals = entry(from);
    if (!signals)
        return false;
    // The latest state replaces the earlier one; only candidates pile up.
    signals->media = EarlyPeerSignals::Media{muted, cameraOff, screenSharing};
    return true;
}

bool EarlySignals::setRecovering(bool recovering, const QString& from)
{
    EarlyPeerSignals* signals = entry(from);
    if (!signals)
        return false;
    signals->recovering = recovering;
    return true;
}

bool EarlySignals::setHold(bool hold, const QString& from)
{
    EarlyPeerSignals* signals = entry(from);
    if (!signals)
        return false;
    signals->hold = hold;
    return true;
}

EarlyPeerSignals EarlySignals::take(const QString& peer)
{
    return m_byPeer.take(peer);
}

std::optional<EarlyPeerSignals> EarlySignals::peek(const QString& peer) const
{
    const auto found = m_byPeer.constFind(peer);
    if (found == m_byPeer.constEnd())
        return std::nullopt;
    // Returns a copy and leaves the entry in place.
    return found.value();
}

} // namespace qelt
