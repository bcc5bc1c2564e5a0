/*
 * Picks cache entries to delete, least recently used first, until the remaining bytes fit the
 * budget.
 */
#include "Media/CacheTrim.h"

#include <algorithm>

namespace qelt::CacheTrim {

std::vector<Entry> victims(std::vector<Entry> entries, qint64 maxBytes, const QSet<QString>& keep)
{
    qint64 remaining = 0;
    for (const Entry& entry : entries)
        remaining += entry.bytes;
    if (maxBytes >= remaining)
        return {};
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const bool aValid = a.lastUsed.isValid(), bValid = b.lastUsed.isValid();
        // Invalid times are compared apart from valid ones, and ties fall to the key, so the order
        // is the same on each run.
        if (aValid != bValid)
            return !aValid;
        if (aValid && a.lastUsed != b.lastUsed)
            return a.lastUsed < b.lastUsed;
        return a.key < b.key;
    });
    std::vector<Entry> chosen;
    for (Entry& entry : entries) {
        if (remaining <= maxBytes)
            break;
        // Kept entries still count towards the total, so the result can stay above the budget.
        if (keep.contains(entry.key))
            continue;
        remaining -= entry.bytes;
        chosen.push_back(std::move(entry));
    }
    return chosen;
}

} // namespace qelt::CacheTrim
