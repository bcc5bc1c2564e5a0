#pragma once
// The fixed delays, deadlines, intervals and counts of the call engine (durations in
// seconds), and the limits of the video it sends.

#include <array>
#include <optional>

namespace qelt {

struct CallTiming {
    static constexpr double ackDeadline = 10;
    static constexpr double joinRetryInterval = 2;
    static constexpr double mineRetryInterval = 10;
    static constexpr int joinRetryMax = 15;
    static constexpr double noNetGrace = 3;
    static constexpr double switchGrace = 12;
    static constexpr double noServerGrace = 3;
    static constexpr double phaseMinInterval = 1;
    static constexpr double tick = 1;
    static constexpr double levelTick = 0.25;
    static constexpr int levelTicksPerDecision = 4;
    static constexpr double allDeadLimit = 90;
    static constexpr double emptyRoomLimit = 50;
    static constexpr double inviteWait = 45;
    static constexpr double ringTimeoutOutgoing = 60;
    static constexpr double ringTimeoutIncoming = 45;
    static constexpr double watchdogDefault = 9;
    static constexpr double watchdogDisconnected = 8;
    static constexpr double watchdogClosedDirect = 0.4;
    static constexpr double watchdogAnswerFailed = 3;
    static constexpr double watchdogAfterSoft = 11;
    static constexpr double watchdogAfterRecreate = 14;
    static constexpr double watchdogRetryAfterError = 8;
    static constexpr double watchdogAfterReport = 15;
    static constexpr double watchdogAfterNetSwitch = 6;
    static constexpr double recoveryDeadline = 12;
    static constexpr double iceRestartMinInterval = 10;
    static constexpr double netstateRestartCalm = 3;
    static constexpr double netSwitchDebounce = 0.8;
    static constexpr double routeSettle = 2;
    static constexpr double hangupToneGrace = 0.55;
    static constexpr int audioPollTicks = 2;
    static constexpr std::array<double, 3> icePrefetchDelays{0, 20, 120};
    static constexpr double iceFetchTimeout = 4;
};

struct CallVideoLimits {
    static constexpr int soloBps = 1200000;
    static constexpr int soloFps = 30;
    static constexpr int groupBps = 180000;
    static constexpr int groupFps = 15;
    static constexpr double groupWidth = 320;

    // The group limits apply from two other peers on.
    static constexpr bool shouldCap(int peerCount) { return peerCount >= 2; }
    // The factor that brings the sent video to groupWidth: a width over it divided by it;
    // 2 for a width within it and when the width is unknown (or not a finite number).
    static double scaleDown(std::optional<double> width);
};

} // namespace qelt
