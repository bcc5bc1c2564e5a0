/*
 * Compares the old and new message ids and returns the added ones if they may be animated, or an
 * empty set as soon as one condition fails.
 */
#include "ChatListSync/ChatInsertionMotion065.h"

#include <algorithm>

namespace qelt {

QSet<QString> ChatInsertionMotion065::appendedIDs(const std::vector<QString>& previous,
                                                  const std::vector<QString>& next, bool visible, bool readingHistory,
                                                  bool loading, bool explicitJump, bool selecting,
                                                  bool animationsAllowed)
{
    if (!visible || readingHistory || loading || explicitJump || selecting || !animationsAllowed)
        return {};
    // A list filled for the first time has no arrivals.
    if (previous.empty())
        return {};
    // The sizes are unsigned, so a shorter list must not be subtracted: it would wrap to a huge
    // number.
    const std::size_t added = next.size() > previous.size() ? next.size() - previous.size() : 0;
    if (added < 1 || added > std::size_t(maxAppended))
        return {};
    // next is known to be longer here, so reading previous.size() ids from it stays in range.
    if (!std::equal(previous.begin(), previous.end(), next.begin()))
        return {};
    QSet<QString> seen;
    seen.reserve(qsizetype(next.size()));
    for (const QString& id : next) {
        if (seen.contains(id))
            return {};
        seen.insert(id);
    }
    return QSet<QString>(next.begin() + qsizetype(previous.size()), next.end());
}

} // namespace qelt
