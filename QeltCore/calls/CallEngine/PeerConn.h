#pragma once
// The call engine's record of one remote participant and of the peer connection to them.
// The engine writes the fields; the call screen reads them and the derived values.
// Main thread only.

#include "CallEngine/LevelProbe.h"
#include "CallEngine/VoiceMeter.h"
#include "CallEngine/WeakNet.h"
#include "CallPorts/CallClock.h"
#include "CallPorts/CallPeerConnection.h"
#include "CallPorts/LinkProbe.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace qelt {

class PeerConn {
public:
    // Candidates that wait for the remote description; a peer that sends more loses its oldest.
    static constexpr qsizetype maxPending = 64;

    PeerConn(QString id, std::shared_ptr<CallPeerConnection> pc, std::optional<QString> name = std::nullopt)
        : id(std::move(id)), pc(std::move(pc)), name(std::move(name))
    {
    }

    const QString id;
    const std::shared_ptr<CallPeerConnection> pc;
    std::optional<QString> name;
    bool hasVideo = false;
    bool remoteSet = false;
    QList<CallIceCandidate> pending;
    std::shared_ptr<WeakNetMonitor> monitor;
    // Runs from a failure of the connection until it connects, or the record goes.
    std::shared_ptr<CallTimer> recoveryTimer;
    bool restarting = false;
    std::optional<Date> lastIceRestartAt;
    bool awaitingAnswer = false;
    bool everConnected = false;
    bool remoteMuted = false;
    bool remoteCameraOff = false;
    bool remoteScreenSharing = false;
    bool speaking = false;
    bool remoteRecovering = false;
    bool serverLost = false;
    bool remoteHold = false;
    LevelProbe level;
    VoiceMeter meter;

    CallConnectionState connectionState() const { return pc->connectionState(); }
    bool isConnected() const { return connectionState() == CallConnectionState::connected; }
    LinkProbe probe() const { return monitor ? monitor->probe() : LinkProbe{}; }
    QString displayName() const { return name ? *name : QStringLiteral("Участник"); }
    bool showsSpeaking() const { return speaking && !remoteHold; }
    double voiceLevel() const { return speaking ? meter.value() : 0; }
    bool showsVideoOff() const { return remoteCameraOff || remoteHold; }

    // Candidates dropped from the queue so far.
    qsizetype droppedCandidates = 0;
    // Remote candidates that came while the connection was still adding an earlier one:
    // they follow it in arrival order, never beside it.
    QList<CallIceCandidate> adding;
    bool addingCandidates = false;

    // Queues a candidate for after the remote description; true when the oldest had to go.
    bool queueCandidate(CallIceCandidate candidate)
    {
        pending.push_back(std::move(candidate));
        if (pending.size() <= maxPending)
            return false;
        pending.removeFirst();
        ++droppedCandidates;
        return true;
    }
};

} // namespace qelt
