#pragma once
// The call record that a call message carries, and the wording of its row.

#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ChatCallRecord {
    enum class Icon { outgoing, incoming, video };

    bool missed = false;
    bool video = false;
    qint64 durationSec = 0; // 0 when unknown

    // The "call" object of a message ("status", "video", "durationSec"); anything that is
    // no object gives an answered audio call of unknown length. Never fails.
    static ChatCallRecord fromJSON(const std::optional<JSONValue>& call);

    // mine: the user placed the call.
    QString title(bool mine) const;
    // canCall: the user may call this peer back.
    QString subtitle(bool mine, bool canCall) const;
    Icon icon(bool mine) const;
    // A missed call of the other side, shown as an alert to the user.
    bool alert(bool mine) const;

    // "Звонок", "45 сек.", "1 мин.", "1 ч 2 мин.".
    static QString shortDuration(qint64 seconds);

    friend bool operator==(const ChatCallRecord&, const ChatCallRecord&) = default;
};

} // namespace qelt
