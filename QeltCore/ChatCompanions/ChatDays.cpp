/*
 * Splits a message list into runs that share a calendar day in one time zone, and rates how much
 * of a selection is picked. Sections follow the list's order and nothing is sorted, so a day that
 * comes back later opens another section with a higher occurrence number.
 */
#include "ChatCompanions/ChatDays.h"

#include "Dates/DartDateTime.h"

#include <QtCore/QHash>

namespace qelt {

qint64 ChatDays::dayKey(Date date, const QTimeZone& timeZone)
{
    const DartDateTime::Fields fields =
        DartDateTime::civilFields(DartDateTime::wallMicroseconds(DartDateTime::microseconds(date), timeZone));
    // Packs the date into decimal digits: 5 March 2024 gives 20240000 + 300 + 5 = 20240305.
    return fields.year * 10000 + fields.month * 100 + fields.day;
}

std::vector<ChatDaySection> ChatDays::sections(const std::vector<ChatMessage>& messages,
                                               const QTimeZone& timeZone)
{
    std::vector<ChatDaySection> result;
    if (messages.empty())
        return result;
    QHash<qint64, qint64> closedPerKey;
    ChatDaySection current;
    auto close = [&] {
        // Counts from 0 for each day key: days A, B, A get occurrences 0, 0, 1, which keeps the
        // two A sections' ids apart.
        qint64& closed = closedPerKey[current.id.dayKey];
        current.id.occurrence = closed++;
        result.push_back(std::move(current));
        // An empty messageIds is what marks a section as not yet opened, so the moved-from value
        // must be reset.
        current = {};
    };
    for (const ChatMessage& message : messages) {
        const qint64 key = dayKey(message.createdAt, timeZone);
        if (!current.messageIds.isEmpty() && key != current.id.dayKey)
            close();
        if (current.messageIds.isEmpty()) {
            current.id.dayKey = key;
            current.day = message.createdAt;
        }
        current.messageIds.append(message.id);
    }
    // The last run has no following message to close it. The list is not empty here, so this
    // section holds at least one id.
    close();
    return result;
}

ChatDayCheck chatDayCheck(qint64 total, qint64 picked)
{
    // Tested first, so that 0 picked of 0 is none and not all.
    if (picked == 0)
        return ChatDayCheck::none;
    return picked == total ? ChatDayCheck::all : ChatDayCheck::some;
}

} // namespace qelt
