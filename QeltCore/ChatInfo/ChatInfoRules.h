#pragma once
// Pure rules of a chat's info screen: the month groups of a list and the index of what
// the conversation shared.

#include "ChatInfo/ChatInfoValues.h"
#include "Values/Date.h"

#include <QtCore/QSet>
#include <QtCore/QTimeZone>

#include <utility>
#include <vector>

namespace qelt {

struct ChatInfoRules {
    // "Январь 2024"; the month is clamped into 1...12.
    static QString monthTitle(qint64 year, qint64 month);
    // The Gregorian year and month of the point in time in that zone.
    static std::pair<qint64, qint64> yearMonth(Date date, const QTimeZone& timeZone);

    // A new section wherever the year or month differs from the previous item's; the
    // items keep their order and nothing is sorted, so a month that comes back later
    // opens a second section of the same title.
    template<typename Item, typename At>
    static std::vector<MonthSection<Item>> byMonth(const std::vector<Item>& items, const QTimeZone& timeZone, At at)
    {
        std::vector<MonthSection<Item>> sections;
        std::pair<qint64, qint64> open{};
        for (const Item& item : items) {
            const std::pair<qint64, qint64> ym = yearMonth(at(item), timeZone);
            if (sections.empty() || ym != open) {
                sections.push_back({monthTitle(ym.first, ym.second), {}});
                open = ym;
            }
            sections.back().items.push_back(item);
        }
        return sections;
    }

    // A file of any kind but image, video and voice that has an address.
    static bool isDocument(const Attachment& attachment);
    // Media newest first; links and documents newest message first, each message once
    // and call records and unsent local messages left out.
    static ChatMediaIndex index(const std::vector<ChatMessage>& messages);
    // The media of the starred messages, in the index's order; no links or documents.
    static ChatMediaIndex starred(const ChatMediaIndex& index, const QSet<QString>& starredIds);
};

} // namespace qelt
