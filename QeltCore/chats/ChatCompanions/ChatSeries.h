#pragma once
// Sender series of the message feed: consecutive messages of one sender on one day,
// with a larger gap above the first bubble of a series than inside it.

#include "Chats/ChatMessage.h"

#include <QtCore/QHash>
#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <span>
#include <vector>

namespace qelt {

struct ChatSeriesPosition {
    bool start = true; // no message of the same series above
    bool end = true;   // no message of the same series below

    static const ChatSeriesPosition single;

    friend bool operator==(const ChatSeriesPosition&, const ChatSeriesPosition&) = default;
};

inline constexpr ChatSeriesPosition ChatSeriesPosition::single{true, true};

inline size_t qHash(const ChatSeriesPosition& p, size_t seed = 0) noexcept
{
    return qHashMulti(seed, p.start, p.end);
}

struct ChatSeries {
    static constexpr double gapBetweenSeries = 8;
    static constexpr double gapInSeries = 2;

    // One known sender, no call record on either side, and one day in the zone.
    static bool sameSeries(const ChatMessage& a, const ChatMessage& b, const QTimeZone& timeZone);
    // Each message's place in its series, by id; of two messages with one id the later
    // one's place is kept.
    static QHash<QString, ChatSeriesPosition> positions(std::span<const ChatMessage> messages,
                                                        const QTimeZone& timeZone);
    // The same from the messages' day keys (`ChatDays::dayKeys`).
    static QHash<QString, ChatSeriesPosition> positions(std::span<const ChatMessage> messages,
                                                        const std::vector<qint64>& days);
    // The place of the message at `i` alone, from the messages' day keys.
    static ChatSeriesPosition positionAt(std::span<const ChatMessage> messages, const std::vector<qint64>& days,
                                         size_t i);
    static double gapAbove(const ChatSeriesPosition& position);
    // Attachments only of the kinds "image" and "video", at least one of them.
    static bool isVisualMedia(const ChatMessage& message);

    ChatSeries() = delete;
};

} // namespace qelt
