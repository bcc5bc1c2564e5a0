#pragma once
// Which message makes a sound: the first claim of a message id decides and every
// later claim of it within a day is refused, so a message that arrives by the socket
// and is shown as a notice sounds once; two sounds are never less than 0.7 s apart.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

namespace qelt {

struct MessageSoundLedger {
    static constexpr qint64 lifetimeMicroseconds = 86'400'000'000;
    static constexpr qsizetype limit = 2048;
    static constexpr qint64 minGapMicroseconds = 700'000;

    struct Entry {
        QString delivery;
        Date time;
        bool audible = false;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    QHash<QString, Entry> entries;
    std::optional<Date> lastSound;
    friend bool operator==(const MessageSoundLedger&, const MessageSoundLedger&) = default;

    // The file form: {"entries": {id: {"delivery", "time", "audible"}}, "lastSound"?},
    // times in seconds since 2001-01-01 UTC. None when a member is missing or of
    // another kind.
    static std::optional<MessageSoundLedger> fromJSON(const JSONValue& json);
    JSONValue toJSON() const;

    // True when this claim may sound; the claim is recorded whether or not it may.
    bool claim(const QString& messageId, const QString& deliveryId, Date now, bool allowed);
};

} // namespace qelt
