#pragma once
// The one day rule of the message feed: the calendar day of a message in the user's
// zone as one integer, and the cutting of a message list into runs of one day. The
// sender series and the day selection decide by the same key.

#include "Chats/ChatMessage.h"
#include "Values/Date.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <span>
#include <vector>

namespace qelt {

struct ChatDaySectionID {
    qint64 dayKey = 0;
    qint64 occurrence = 0; // earlier sections of the same list with the same day key

    friend bool operator==(const ChatDaySectionID&, const ChatDaySectionID&) = default;
};

inline size_t qHash(const ChatDaySectionID& id, size_t seed = 0) noexcept
{
    return qHashMulti(seed, id.dayKey, id.occurrence);
}

struct ChatDaySection {
    ChatDaySectionID id;
    Date day; // the first message's creation time, not midnight
    QStringList messageIds;

    friend bool operator==(const ChatDaySection&, const ChatDaySection&) = default;
};

// The day keys of many dates in one zone, as `ChatDays::dayKey` gives them: a date within
// the span of the last date asked (its wall day, cut at the zone's offset changes around
// it) takes that key without asking the zone. The zone outlives the keys.
class ChatDayKeys {
public:
    explicit ChatDayKeys(const QTimeZone& timeZone) : m_zone(timeZone) {}
    qint64 key(Date date);
    // After the zone itself changed.
    void forget() { m_from = m_until = 0; }

private:
    const QTimeZone& m_zone;
    qint64 m_from = 0;  // microseconds since the epoch, inclusive
    qint64 m_until = 0; // exclusive; empty while both are equal
    qint64 m_key = 0;
};

enum class ChatDayCheck { none, some, all };

struct ChatDays {
    // year * 10000 + month * 100 + day of the date's wall clock in the zone, so that
    // later days have larger keys.
    static qint64 dayKey(Date date, const QTimeZone& timeZone);
    // Runs of consecutive messages of one day, in list order; a day that the list
    // returns to gets a further section rather than being regrouped.
    static std::vector<ChatDaySection> sections(std::span<const ChatMessage> messages,
                                                const QTimeZone& timeZone);
    // Each message's day key, in list order.
    static std::vector<qint64> dayKeys(std::span<const ChatMessage> messages, const QTimeZone& timeZone);
    // Goes on with the sections of a list's first `from` messages (those `sections` holds,
    // as `sections()` cut them) over the rest of the list; `days` are the list's day keys.
    static void extendSections(std::vector<ChatDaySection>& sections, std::span<const ChatMessage> messages,
                               const std::vector<qint64>& days, size_t from);

    ChatDays() = delete;
};

// none when nothing is picked (an empty day included), all when every message is.
ChatDayCheck chatDayCheck(qint64 total, qint64 picked);

} // namespace qelt
