#pragma once
// What the call screen knows about one remote participant.

#include "CallModel/CallWebRTCValues.h"
#include "CallPorts/CallLinkReport.h"
#include "CallPorts/LinkProbe.h"

#include <QtCore/QString>

#include <optional>

namespace qelt::CallUI {

struct Peer {
    QString id;
    std::optional<QString> name;
    CallConnectionState connection = CallConnectionState::fresh;
    bool remoteMuted = false;
    bool remoteCameraOff = false;
    bool screenSharing = false;
    bool remoteHold = false;
    bool remoteRecovering = false;
    bool serverLost = false;
    bool speaking = false;
    std::optional<LinkProbe> probe;
    std::optional<QString> avatarUrl;
    double level = 0;

    // The callers' argument order, with screen sharing last; a braced list would
    // silently swap it with the hold flag.
    static Peer make(QString id, std::optional<QString> name, CallConnectionState connection, bool remoteMuted,
                     bool remoteCameraOff, bool remoteHold, bool remoteRecovering, bool serverLost, bool speaking,
                     std::optional<LinkProbe> probe, std::optional<QString> avatarUrl, double level,
                     bool screenSharing)
    {
        return Peer{std::move(id), std::move(name), connection, remoteMuted, remoteCameraOff, screenSharing,
                    remoteHold, remoteRecovering, serverLost, speaking, probe, std::move(avatarUrl), level};
    }

    CallLinkReport::PeerInput linkInput() const
    {
        return {name, connection, remoteMuted, remoteHold, remoteRecovering, serverLost, probe};
    }

    friend bool operator==(const Peer&, const Peer&) = default;
};

} // namespace qelt::CallUI
