#pragma once
// A message pinned in a chat, for a chosen time or for good.

#include "Chats/ChatMessage.h"
#include "Values/Date.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct PinnedMessage {
    ChatMessage message; // identifies the pin
    Date pinnedAt;
    std::optional<Date> pinnedUntil; // none: it does not expire
    std::optional<QString> pinnedById;   // never empty
    std::optional<QString> pinnedByName; // never empty

    // An expiry must lie strictly after the instant.
    bool isAlive(Date at) const { return !pinnedUntil || *pinnedUntil > at; }

    friend bool operator==(const PinnedMessage&, const PinnedMessage&) = default;
};

} // namespace qelt
