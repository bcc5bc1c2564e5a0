/*
 * Pure rules that derive a call's phase, the cause of its network trouble and the fate of its
 * acknowledgement from values passed in. The current time is an argument, so nothing here reads a
 * clock or keeps state. The cause found by troubleCause() is what the acknowledgement rules take
 * to decide on expiry and wording.
 */
#include "CallPorts/CallPhaseRules.h"

#include "CallPorts/CallTiming.h"

#include <algorithm>

namespace qelt {

CallPhase CallPhaseRules::compute(const std::vector<CallPhasePeer>& peers, bool serverAcked, bool talkStarted,
                                  bool socketConnected, bool recoveringPeer)
{
    // One connected peer is enough, and this comes before the socket test, so losing the socket
    // does not end the talking phase while media still flows.
    if (std::any_of(peers.begin(), peers.end(), [](const CallPhasePeer& p) { return p.state == CallConnectionState::connected; }))
        return CallPhase::talking;
    if (!(serverAcked || talkStarted))
        return CallPhase::reaching;
    if (!socketConnected)
        return CallPhase::netLost;
    if (peers.empty())
        return recoveringPeer ? CallPhase::recovering : CallPhase::ringing;
    // A single recovering peer puts the whole call in recovery, even if others are connecting for
    // the first time.
    if (std::any_of(peers.begin(), peers.end(), [](const CallPhasePeer& p) { return p.recoverAttempts > 0 || p.restarting; }))
        return CallPhase::recovering;
    return CallPhase::connecting;
}

QString CallPhaseRules::text(CallPhase phase, bool initiator)
{
    switch (phase) {
    case CallPhase::reaching: return initiator ? QStringLiteral("Отправляем вызов…") : QStringLiteral("Подключаемся к звонку…");
    case CallPhase::ringing: return QStringLiteral("Вызов…");
    case CallPhase::connecting: return QStringLiteral("Соединяем…");
    case CallPhase::recovering: return QStringLiteral("Плохая связь, восстанавливаем…");
    case CallPhase::talking: return QStringLiteral("Разговор");
    case CallPhase::netLost: return QStringLiteral("Связь потеряна, восстанавливаем…");
    }
    return {};
}

NetTroubleCause CallPhaseRules::troubleCause(std::optional<NetKind> netKind, std::optional<Date> netNoneSince,
                                             std::optional<Date> netSwitchAt, bool socketConnected,
                                             std::optional<Date> troubleAt, Date now)
{
    // An empty `netKind` does not equal NetKind::none, so an unreported network is never taken for
    // a missing one. The absence must also last the full grace period.
    if (netKind == NetKind::none && netNoneSince && secondsBetween(*netNoneSince, now) >= CallTiming::noNetGrace)
        return NetTroubleCause::noNetwork;
    // Tested before the socket, so a recent switch is named as the cause even while the socket is
    // connected.
    if (netSwitchAt && secondsBetween(*netSwitchAt, now) <= CallTiming::switchGrace)
        return NetTroubleCause::switchingNetwork;
    if (socketConnected)
        return NetTroubleCause::media;
    if (troubleAt && secondsBetween(*troubleAt, now) >= CallTiming::noServerGrace) {
        // The server is blamed only when the device has a usable network of its own.
        const bool usable = netKind == NetKind::wifi || netKind == NetKind::mobile || netKind == NetKind::vpn;
        return usable ? NetTroubleCause::noServer : NetTroubleCause::unknown;
    }
    return NetTroubleCause::unknown;
}

// None means the phase may change at once; otherwise the result is what remains of the minimum
// interval, always above zero.
std::optional<double> CallPhaseRules::phaseChangeDelay(std::optional<Date> lastChangeAt, Date now)
{
    if (!lastChangeAt)
        return std::nullopt;
    const double elapsed = secondsBetween(*lastChangeAt, now);
    if (elapsed >= CallTiming::phaseMinInterval)
        return std::nullopt;
    return CallTiming::phaseMinInterval - elapsed;
}

bool CallAckRules::shouldExpire(bool acked, bool socketConnected, NetTroubleCause cause)
{
    // An acknowledgement that was never given cannot expire.
    if (!acked)
        return false;
    return !socketConnected || cause == NetTroubleCause::noNetwork;
}

bool CallAckRules::deadlinePassed(bool talkStarted, bool acked, std::optional<Date> joinSentAt, Date now)
{
    // Without a sending time the deadline has not started running.
    if (talkStarted || acked || !joinSentAt)
        return false;
    return secondsBetween(*joinSentAt, now) >= CallTiming::ackDeadline;
}

QString CallAckRules::deadlineText(bool initiator, NetTroubleCause cause)
{
    const QString head = initiator ? QStringLiteral("Вызов не отправлен") : QStringLiteral("Не удалось подключиться к звонку");
    // The desktop edition's wording: the device is a computer.
    const QString tail = cause == NetTroubleCause::noNetwork
        ? QStringLiteral(": на компьютере нет интернета. Проверьте связь и попробуйте снова")
        : QStringLiteral(": нет связи с нашим сервером. Попробуйте ещё раз");
    return head + tail;
}

} // namespace qelt
