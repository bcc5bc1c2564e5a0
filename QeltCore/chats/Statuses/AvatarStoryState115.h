#pragma once
// The rules behind a person's story ring: when a status is still current, and which ring
// a person's statuses give with the set of statuses already seen.

#include "Presentation/AvatarStory115.h"
#include "Statuses/StatusItem.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt::AvatarStory115 {

// A protected story ends at its own expiry; another status ttlHours after it was made
// (none for ttlHours <= 0, without a time, or past what a date can hold).
std::optional<Date> expiry(const StatusItem& item, qint64 ttlHours);
// Its three identifiers are present and it has no expiry or one after now.
bool isAvailable(const StatusItem& item, qint64 ttlHours, Date now);
// The ring of the person from the statuses (others' statuses are skipped); an incomplete
// list reads unseen. The owner takes no part.
AvatarStoryState115 resolve(const std::vector<StatusItem>& items, const QString& userID, const QString& ownerID,
                            const QSet<QString>& seen, qint64 ttlHours, Date now, bool complete);
// The same over pointers into a store's records.
AvatarStoryState115 resolve(const std::vector<const StatusItem*>& items, const QString& userID,
                            const QSet<QString>& seen, qint64 ttlHours, Date now, bool complete);

} // namespace qelt::AvatarStory115
