#pragma once
// The link-quality report of a call: how the signalling path is doing, one node per
// remote participant and one voice leg each, with grades, sentences and numbers. The
// call screen draws its diagram and its strip of dots from it.

#include "CallModel/CallValues.h"
#include "CallModel/CallWebRTCValues.h"
#include "CallPorts/LinkProbe.h"
#include "Realtime/NetKind.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

enum class LinkGrade { unknown, good, ringing, weak, broken };

template <>
inline constexpr std::array<LinkGrade, 5> allCases<LinkGrade>{LinkGrade::unknown, LinkGrade::good, LinkGrade::ringing,
                                                              LinkGrade::weak, LinkGrade::broken};
QString rawValue(LinkGrade grade);
template <>
std::optional<LinkGrade> fromRawValue<LinkGrade>(QStringView raw);
// `unknown` ranks between `ringing` and `weak`.
int severity(LinkGrade grade);
quint32 argb(LinkGrade grade);
// The more severe of the two; the first on a tie.
LinkGrade worst(LinkGrade a, LinkGrade b);

// The letters of a participant's node: the upper-cased first characters (whole
// graphemes) of the first two words, or "?".
QString initialsOf(const std::optional<QString>& name);

struct PeerNode {
    QString badge;
    QString name;
    LinkGrade dot = LinkGrade::unknown;  // the participant's voice
    LinkGrade line = LinkGrade::unknown; // its link to the server
    friend bool operator==(const PeerNode&, const PeerNode&) = default;
};

struct VoiceLeg {
    QString name;
    LinkGrade grade = LinkGrade::unknown;
    VoicePath path = VoicePath::unknown;
    QString note;
    bool silent = false; // muted or on hold on either side
    std::optional<double> loss;
    std::optional<double> rttMs;

    QString pathText() const;
    // "Задержка N мс · Потери N %" and its shorter forms, or "Чисел пока нет".
    QString numbers() const;

    friend bool operator==(const VoiceLeg&, const VoiceLeg&) = default;
};

struct CallLinkReport {
    // What the engine knows of one participant.
    struct PeerInput {
        std::optional<QString> name;
        CallConnectionState state = CallConnectionState::fresh;
        bool remoteMuted = false;
        bool remoteHold = false;
        bool remoteRecovering = false;
        bool serverLost = false;
        std::optional<LinkProbe> probe;
        friend bool operator==(const PeerInput&, const PeerInput&) = default;
    };

    bool serverIdle = false;
    std::optional<NetKind> net;
    std::vector<PeerNode> nodes;
    LinkGrade selfGrade = LinkGrade::unknown;
    LinkGrade serverGrade = LinkGrade::unknown;
    LinkGrade signalNear = LinkGrade::unknown;
    QString signalNote;
    QString peerLabel;
    std::vector<VoiceLeg> voice;
    bool narrowChannel = false;

    static CallLinkReport build(NetTroubleCause cause, bool serverAcked, std::optional<NetKind> net, bool onHold,
                                bool poorLink, const std::vector<PeerInput>& peers);
    static VoiceLeg voiceLeg(const PeerInput& peer, bool onHold);
    static LinkGrade peerGrade(const PeerInput& peer, bool onHold) { return voiceLeg(peer, onHold).grade; }

    LinkGrade signalFar() const;
    LinkGrade overall() const;
    // The accessibility label of the link strip.
    QString spokenLabel() const;

    friend bool operator==(const CallLinkReport&, const CallLinkReport&) = default;
};

} // namespace qelt
