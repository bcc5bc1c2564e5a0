#pragma once
// The connectivity verdict shown to the user.

#include <QtCore/QString>

#include <array>

namespace qelt {

enum class NetStatus { online, noInternet, connecting, serviceUnavailable, vamoUnreachable };

inline constexpr std::array<NetStatus, 5> allNetStatuses{NetStatus::online, NetStatus::noInternet,
                                                         NetStatus::connecting, NetStatus::serviceUnavailable,
                                                         NetStatus::vamoUnreachable};

// The status line's words; empty for online.
QString text(NetStatus status);

} // namespace qelt
