#pragma once
// The phase of a call as its screen shows it, why its link is in trouble, and the size
// limit of one call room.

#include "Values/EnumCases.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace qelt {

// The most participants one call room holds.
inline constexpr int kCallRoomMax = 6;

enum class CallPhase { reaching, ringing, connecting, recovering, talking, netLost };

template <>
inline constexpr std::array<CallPhase, 6> allCases<CallPhase>{CallPhase::reaching,   CallPhase::ringing,
                                                              CallPhase::connecting, CallPhase::recovering,
                                                              CallPhase::talking,    CallPhase::netLost};

QString rawValue(CallPhase phase);
// The raw value, under the name the design gives it.
inline QString name(CallPhase phase)
{
    return rawValue(phase);
}
template <>
std::optional<CallPhase> fromRawValue<CallPhase>(QStringView raw);
inline std::size_t qHash(CallPhase phase, std::size_t seed = 0)
{
    return qHash(rawValue(phase), seed);
}

enum class NetTroubleCause { unknown, noNetwork, switchingNetwork, noServer, media };

template <>
inline constexpr std::array<NetTroubleCause, 5> allCases<NetTroubleCause>{
    NetTroubleCause::unknown, NetTroubleCause::noNetwork, NetTroubleCause::switchingNetwork, NetTroubleCause::noServer,
    NetTroubleCause::media};

QString rawValue(NetTroubleCause cause);
template <>
std::optional<NetTroubleCause> fromRawValue<NetTroubleCause>(QStringView raw);
inline std::size_t qHash(NetTroubleCause cause, std::size_t seed = 0)
{
    return qHash(rawValue(cause), seed);
}
// The call screen's banner for the cause; none for `unknown` and `media`.
std::optional<QString> bannerText(NetTroubleCause cause);

} // namespace qelt
