#pragma once
// The kind of the device's current network path.

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace qelt {

enum class NetKind { none, wifi, mobile, vpn, other };

inline constexpr std::array<NetKind, 5> allNetKinds{NetKind::none, NetKind::wifi, NetKind::mobile, NetKind::vpn,
                                                    NetKind::other};

QString rawValue(NetKind kind);
std::optional<NetKind> netKindFromRawValue(QStringView raw);

} // namespace qelt
