#pragma once
// Why the server ended a sign-in.

#include <array>

namespace qelt {

enum class SessionEnd { expired, banned, deleted };

inline constexpr std::array<SessionEnd, 3> allSessionEnds{SessionEnd::expired, SessionEnd::banned,
                                                          SessionEnd::deleted};

} // namespace qelt
