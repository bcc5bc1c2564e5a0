/*
 * Gives the call phases and the causes of network trouble their text forms, and the causes their
 * banner. The header hashes both enums through rawValue, so two cases sharing one text would also
 * share a hash. fromRawValue goes the other way and answers with an optional, since a text may
 * match no case.
 */
#include "CallModel/CallValues.h"

namespace qelt {

QString rawValue(CallPhase phase)
{
    switch (phase) {
    case CallPhase::reaching: return QStringLiteral("reaching");
    case CallPhase::ringing: return QStringLiteral("ringing");
    case CallPhase::connecting: return QStringLiteral("connecting");
    case CallPhase::recovering: return QStringLiteral("recovering");
    case CallPhase::talking: return QStringLiteral("talking");
    case CallPhase::netLost: return QStringLiteral("netLost");
    }
    // Reached only by a number cast to the enum that names no case; the result is then a null
    // string.
    return {};
}

template <>
std::optional<CallPhase> fromRawValue<CallPhase>(QStringView raw)
{
    return caseWithRawValue<CallPhase>(raw);
}

QString rawValue(NetTroubleCause cause)
{
    // There is no default label, so a compiler can warn when a new cause is left out of the
    // switch.
    switch (cause) {
    case NetTroubleCause::unknown: return QStringLiteral("unknown");
    case NetTroubleCause::noNetwork: return QStringLiteral("noNetwork");
    case NetTroubleCause::switchingNetwork: return QStringLiteral("switchingNetwork");
    case NetTroubleCause::noServer: return QStringLiteral("noServer");
    case NetTroubleCause::media: return QStringLiteral("media");
    }
    return {};
}

template <>
std::optional<NetTroubleCause> fromRawValue<NetTroubleCause>(QStringView raw)
{
    return caseWithRawValue<NetTroubleCause>(raw);
}

std::optional<QString> bannerText(NetTroubleCause cause)
{
    // The desktop edition's wording: the device is a computer.
    switch (cause) {
    case NetTroubleCause::noNetwork: return QStringLiteral("Нет интернета на вашем компьютере");
    case NetTroubleCause::switchingNetwork: return QStringLiteral("Компьютер меняет сеть — подождите");
    case NetTroubleCause::noServer: return QStringLiteral("Нет связи с сервером — восстанавливаем");
    // Listed by name although they show no banner, which keeps the switch complete.
    case NetTroubleCause::unknown:
    case NetTroubleCause::media: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace qelt
