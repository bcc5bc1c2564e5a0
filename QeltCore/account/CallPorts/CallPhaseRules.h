#pragma once
// The stateless decisions of the call engine: the phase of a call and its text, the
// cause of network trouble, the pacing of visible phase changes, and when the
// server's acknowledgement of a join is no longer valid or never came. Every rule is
// given "now" by its caller.

#include "CallModel/CallValues.h"
#include "CallModel/CallWebRTCValues.h"
#include "Realtime/NetKind.h"
#include "Values/Date.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt {

// What the phase rules need to know of one peer connection.
struct CallPhasePeer {
    CallConnectionState state = CallConnectionState::fresh;
    qint64 recoverAttempts = 0;
    bool restarting = false;
    friend bool operator==(const CallPhasePeer&, const CallPhasePeer&) = default;
};

struct CallPhaseRules {
    static CallPhase compute(const std::vector<CallPhasePeer>& peers, bool serverAcked, bool talkStarted,
                             bool socketConnected, bool recoveringPeer);
    static QString text(CallPhase phase, bool initiator);
    static NetTroubleCause troubleCause(std::optional<NetKind> netKind, std::optional<Date> netNoneSince,
                                        std::optional<Date> netSwitchAt, bool socketConnected,
                                        std::optional<Date> troubleAt, Date now);
    // Seconds to wait before the next phase change may be shown; none for no wait.
    static std::optional<double> phaseChangeDelay(std::optional<Date> lastChangeAt, Date now);
};

struct CallAckRules {
    static bool shouldExpire(bool acked, bool socketConnected, NetTroubleCause cause);
    static bool deadlinePassed(bool talkStarted, bool acked, std::optional<Date> joinSentAt, Date now);
    static QString deadlineText(bool initiator, NetTroubleCause cause);
};

// Seconds from `since` to `now`.
inline double secondsBetween(Date since, Date now)
{
    return double(now.microsecondsSinceEpoch - since.microsecondsSinceEpoch) / 1e6;
}

} // namespace qelt
