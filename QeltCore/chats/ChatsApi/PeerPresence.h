#pragma once
// Where a peer stands: online or not, last seen, hidden, gender and whether the
// signed-in user has blocked them.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct PeerPresence {
    bool online = false;
    std::optional<Date> lastSeenAt;
    bool hidden = false;
    std::optional<QString> gender; // "male" or "female"
    std::optional<bool> blockedByMe;

    friend bool operator==(const PeerPresence&, const PeerPresence&) = default;
};

struct ChatPresence {
    // None unless the value is an object; "blockedByMe" missing or null stays absent.
    static std::optional<PeerPresence> parse(const std::optional<JSONValue>& json);
    // "online", "hidden", "lastSeenAt" (ISO text or null) and "gender" (text or null);
    // never "blockedByMe".
    static JSONValue json(const PeerPresence& presence);

    ChatPresence() = delete;
};

} // namespace qelt
