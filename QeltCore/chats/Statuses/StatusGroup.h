#pragma once
// What the flat list of statuses becomes on screen: the user's own group, the people with
// unseen statuses and the people whose statuses were all seen.

#include "Statuses/StatusItem.h"

#include <QtCore/QSet>

#include <optional>
#include <vector>

namespace qelt {

struct StatusGroup {
    StatusAuthor author;
    std::vector<StatusItem> items; // oldest first
    int unseen = 0;
    bool isMine = false;

    const QString& id() const { return author.id; }
    std::optional<Date> latestDate() const;
    // The first item not seen; 0 when all are or the group is empty.
    int firstUnseenIndex(const QSet<QString>& seen) const;
    friend bool operator==(const StatusGroup&, const StatusGroup&) = default;
};

struct StatusGroups {
    std::optional<StatusGroup> mine;
    std::vector<StatusGroup> recent; // someone's unseen statuses, newest first
    std::vector<StatusGroup> viewed; // all seen, newest first

    static StatusGroups make(const std::vector<StatusItem>& items, const QSet<QString>& seen,
                             const std::optional<QString>& me);
    // The own group, then recent, then viewed.
    std::vector<StatusGroup> all() const;
    friend bool operator==(const StatusGroups&, const StatusGroups&) = default;
};

} // namespace qelt
