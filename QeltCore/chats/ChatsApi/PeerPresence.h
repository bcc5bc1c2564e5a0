#pragma once
// Where a peer stands: online or not, last seen, hidden, gender and whether the
// signed-in user has blocked them; and the rules that read, update and word it.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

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

// The rules of a peer's presence: its reading and writing, the realtime event that
// updates it and the presence line of a direct chat's header.
struct ChatPresence {
    static inline const QString event = QStringLiteral("presence:update");
    static inline const QString stateEvent = QStringLiteral("presence:state");

    // None unless the value is an object; "blockedByMe" missing or null stays absent.
    static std::optional<PeerPresence> parse(const std::optional<JSONValue>& json);
    // "online", "hidden", "lastSeenAt" (ISO text or null) and "gender" (text or null);
    // never "blockedByMe".
    static JSONValue json(const PeerPresence& presence);

    // The presence after a "presence:update" payload for the open chat's peer; none when
    // the event is for someone else or changes nothing. A true "hidden" or "blockedByMe"
    // raises the flag, which no event clears; while either is raised the peer shows
    // offline without a last-seen time. The gender is never changed by an event.
    static std::optional<PeerPresence> apply(const JSONValue& event, const std::optional<QString>& peerId,
                                             const std::optional<PeerPresence>& current);

    // "в сети", "был недавно", "была сегодня в 9:05", "был(а) вчера в 23:59",
    // "был 3 мар. в 18:40", "была 3 мар. 2023"; none for a blocked or unknown peer.
    static std::optional<QString> label(const std::optional<PeerPresence>& presence, Date now,
                                        const QTimeZone& timeZone);

    // "был", "была", or "был(а)" when the gender is not known.
    static QString verb(const std::optional<QString>& gender);

    ChatPresence() = delete;
};

} // namespace qelt
