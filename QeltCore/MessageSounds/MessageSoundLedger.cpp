#include "MessageSounds/MessageSoundLedger.h"

#include <algorithm>
#include <vector>

namespace qelt {

bool MessageSoundLedger::claim(const QString& messageId, const QString& deliveryId, Date now, bool allowed)
{
    // A day either way: entries dated far ahead of a clock set back would otherwise
    // fill the ledger and push every new claim out at once, so that each delivery sounds.
    for (auto it = entries.begin(); it != entries.end();) {
        const qint64 age = now.microsecondsSinceEpoch - it->time.microsecondsSinceEpoch;
        if (age >= lifetimeMicroseconds || -age > lifetimeMicroseconds)
            it = entries.erase(it);
        else
            ++it;
    }
    if (entries.contains(messageId))
        return false;
    bool audible = allowed;
    if (audible && lastSound) {
        const qint64 since = now.microsecondsSinceEpoch - lastSound->microsecondsSinceEpoch;
        audible = since < 0 || since >= minGapMicroseconds;
    }
    entries.insert(messageId, Entry{deliveryId, now, audible});
    if (audible)
        lastSound = now;
    if (entries.size() > limit) {
        std::vector<std::pair<QString, Entry>> ordered;
        ordered.reserve(size_t(entries.size()));
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            ordered.emplace_back(it.key(), it.value());
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            return a.second.time.microsecondsSinceEpoch > b.second.time.microsecondsSinceEpoch;
        });
        ordered.resize(size_t(limit));
        entries.clear();
        for (auto& [id, entry] : ordered)
            entries.insert(id, entry);
    }
    return audible;
}

} // namespace qelt
