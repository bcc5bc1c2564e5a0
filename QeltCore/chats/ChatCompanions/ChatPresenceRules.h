#pragma once
// The rules of a peer's presence beside its reading and writing (ChatPresence): the
// realtime event that updates it and the presence line of a direct chat's header.

#include "ChatsApi/PeerPresence.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

namespace qelt {

struct ChatPresenceRules {
    static inline const QString event = QStringLiteral("presence:update");
    static inline const QString stateEvent = QStringLiteral("presence:state");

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

    ChatPresenceRules() = delete;
};

} // namespace qelt
