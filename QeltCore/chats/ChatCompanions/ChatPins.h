#pragma once
// The rules of a chat's pins: the durations on offer, reading a pin list from the
// server's answer or a realtime event, the pin bar's preview, label and stepping, and
// who may pin.

#include "ChatCompanions/PinnedMessage.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatRoute.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace qelt {

struct PinDuration {
    qint64 hours = 0;
    QString label;

    friend bool operator==(const PinDuration&, const PinDuration&) = default;
};

inline size_t qHash(const PinDuration& d, size_t seed = 0) noexcept
{
    return qHashMulti(seed, d.hours, d.label);
}

struct ChatPins {
    static constexpr int max = 3;
    static inline const QString pinnedEvent = QStringLiteral("message:pinned");
    static inline const QString unpinnedEvent = QStringLiteral("message:unpinned");
    static inline const std::array<PinDuration, 3> durations{
        PinDuration{24, QStringLiteral("24 часа")}, PinDuration{168, QStringLiteral("7 дней")},
        PinDuration{720, QStringLiteral("30 дней")}};
    static inline const PinDuration defaultDuration = durations[1];

    // A message object with a "pinnedAt" ISO date and optional "pinnedUntil",
    // "pinnedById" and "pinnedByName"; the message is read with messageNow as its clock.
    static std::optional<PinnedMessage> parseOne(const JSONValue& json, Date messageNow = Date::now());
    // The readable pins of an array, normalised; anything else gives none.
    static std::vector<PinnedMessage> parseList(const std::optional<JSONValue>& json, Date now);
    // The live pins, the first of each message, newest pin first, at most three.
    static std::vector<PinnedMessage> normalize(std::vector<PinnedMessage> pins, Date now);
    // The whole new pin list of a pin event for this chat; none when the event is for
    // another chat or carries no list.
    static std::optional<std::vector<PinnedMessage>> fromEvent(const JSONValue& payload, const QString& chatId,
                                                               Date now);

    // The pin bar cycles from the last pin to the first.
    static qint64 nextIndex(qint64 index, qint64 count);
    static qint64 clampIndex(qint64 index, qint64 count);

    // One line: the text, else what the message carries ("Звонок", "Фото (3)", ...).
    static QString preview(const ChatMessage& message);
    // "Закреплённое сообщение 2 из 3: preview".
    static QString spokenLabel(qint64 index, qint64 count, const QString& preview);

    // Not in read-only or system-account chats, not local messages or call records; in
    // chats with a system key only administrators pin.
    static bool canPin(const ChatMessage& message, const ChatRoute& route, bool isAdmin);

    ChatPins() = delete;
};

} // namespace qelt
