#pragma once
// Whether a change of the device's network during a call is a switch to another network,
// which needs the call's connectivity restarted, or a drop and return to the same one.

#include "Realtime/NetKind.h"
#include "Values/Date.h"

#include <optional>

namespace qelt {

class NetSwitchTracker {
public:
    enum class Reaction { ignored, baseline, settled, switched };

    void reset() { *this = {}; }
    Reaction handle(NetKind kind, Date now);

    std::optional<NetKind> kind() const { return m_kind; }
    std::optional<Date> noneSince() const { return m_noneSince; }
    std::optional<Date> switchAt() const { return m_switchAt; }
    std::optional<NetKind> lastReal() const { return m_lastReal; }

private:
    std::optional<NetKind> m_kind;
    std::optional<Date> m_noneSince;
    std::optional<Date> m_switchAt;
    std::optional<NetKind> m_lastReal;
};

} // namespace qelt
