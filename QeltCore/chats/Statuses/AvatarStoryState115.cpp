/*
 * Reduces a person's statuses to one ring state in a single pass: expiry finds when a status ends,
 * isAvailable drops those already over, and resolveOver compares the rest with the seen ids. Both
 * resolve overloads share that template, and deref hides whether the list holds records or
 * pointers, which must not be null.
 */
#include "Statuses/AvatarStoryState115.h"

#include "Statuses/StatusRules.h"

namespace qelt::AvatarStory115 {

std::optional<Date> expiry(const StatusItem& item, qint64 ttlHours)
{
    // Returned even when empty: a protected item without an expiry never falls back to ttlHours,
    // and isAvailable then treats it as not ending.
    if (item.protectedMedia114)
        return item.expiresAt114;
    if (ttlHours > 0 && item.createdAt)
        return StatusRules::lifetimeEnd(*item.createdAt, ttlHours);
    return std::nullopt;
}

bool isAvailable(const StatusItem& item, qint64 ttlHours, Date now)
{
    if (item.id.isEmpty() || item.author.id.isEmpty() || item.videoUrl.isEmpty())
        return false;
    const std::optional<Date> end = expiry(item, ttlHours);
    // The comparison is strict, so a status whose end equals now is already gone.
    return !end || *end > now;
}

namespace {

const StatusItem& deref(const StatusItem& item) { return item; }
const StatusItem& deref(const StatusItem* item) { return *item; }

template<typename List>
AvatarStoryState115 resolveOver(const List& items, const QString& userID, const QSet<QString>& seen,
                                qint64 ttlHours, Date now, bool complete)
{
    if (userID.isEmpty())
        return AvatarStoryState115::none;
    bool any = false;
    bool allSeen = !seen.isEmpty();
    for (const auto& entry : items) {
        const StatusItem& item = deref(entry);
        if (item.author.id != userID || !isAvailable(item, ttlHours, now))
            continue;
        any = true;
        if (allSeen && !seen.contains(item.id))
            allSeen = false;
    }
    if (!any)
        return AvatarStoryState115::none;
    // With available ids a and b, seen {a} gives unseen; seen {a, b} gives viewed, but only for a
    // complete list.
    return complete && allSeen ? AvatarStoryState115::viewed : AvatarStoryState115::unseen;
}

} // namespace

AvatarStoryState115 resolve(const std::vector<StatusItem>& items, const QString& userID, const QString& ownerID,
                            const QSet<QString>& seen, qint64 ttlHours, Date now, bool complete)
{
    Q_UNUSED(ownerID);
    return resolveOver(items, userID, seen, ttlHours, now, complete);
}

AvatarStoryState115 resolve(const std::vector<const StatusItem*>& items, const QString& userID,
                            const QSet<QString>& seen, qint64 ttlHours, Date now, bool complete)
{
    return resolveOver(items, userID, seen, ttlHours, now, complete);
}

} // namespace qelt::AvatarStory115
