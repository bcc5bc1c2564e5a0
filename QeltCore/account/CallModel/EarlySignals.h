#pragma once
// Signals of peers for which the call engine has no peer connection yet, held per peer
// until the connection is made. Bounded: a room member cannot make it buffer without
// end (at most a room's worth of peers, and a fixed number of candidates each).

#include "CallModel/CallSignal.h"
#include "CallModel/CallValues.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

struct EarlyPeerSignals {
    struct Media {
        bool muted = false;
        bool cameraOff = false;
        bool screenSharing = false;
        friend bool operator==(const Media&, const Media&) = default;
    };

    std::vector<CallIceCandidate> candidates; // in arrival order
    std::optional<Media> media;
    std::optional<bool> recovering;
    std::optional<bool> hold;

    friend bool operator==(const EarlyPeerSignals&, const EarlyPeerSignals&) = default;
};

class EarlySignals {
public:
    static constexpr int maxPeers = kCallRoomMax;
    static constexpr int maxCandidatesPerPeer = 200;

    bool isEmpty() const { return m_byPeer.isEmpty(); }

    // Each answers false, and keeps nothing, when the signal is over the bounds: a new
    // peer beyond maxPeers, or a candidate beyond maxCandidatesPerPeer.
    bool addCandidate(const CallIceCandidate& candidate, const QString& from);
    bool setMedia(bool muted, bool cameraOff, bool screenSharing, const QString& from);
    bool setRecovering(bool recovering, const QString& from);
    bool setHold(bool hold, const QString& from);

    // The peer's entry, removed; the empty entry when it has none.
    EarlyPeerSignals take(const QString& peer);
    std::optional<EarlyPeerSignals> peek(const QString& peer) const;
    void drop(const QString& peer) { m_byPeer.remove(peer); }
    void removeAll() { m_byPeer.clear(); }

private:
    EarlyPeerSignals* entry(const QString& peer); // null when a new peer would exceed maxPeers

    QHash<QString, EarlyPeerSignals> m_byPeer;
};

} // namespace qelt
