#pragma once
// One person's entry in the status viewer's walk: the author, the author's statuses
// oldest first and the ids already seen; and how a flat list becomes those entries.

#include "Statuses/StatusItem.h"

#include <QtCore/QSet>

#include <optional>
#include <vector>

namespace qelt {

struct StatusAuthorGroup075 {
    StatusAuthor author;
    std::vector<StatusItem> statuses;
    QSet<QString> seen;

    const QString& id() const { return author.id; }
    // Empty groups count as viewed; an empty seen set as nothing viewed.
    bool allViewed() const;
    std::optional<Date> latest() const;
    // The first status not seen; 0 when all are, when nothing is, or without statuses.
    int firstUnviewed() const;

    // Groups by author, newest group first (ties by author id), each group's author the
    // record of its newest status; a status repeated keeps its first occurrence.
    static std::vector<StatusAuthorGroup075> groups(const std::vector<StatusItem>& items, const QSet<QString>& seen);
    // Without repeated ids (first kept), oldest first: no time is the distant past, ties by id.
    static std::vector<StatusItem> chronological(const std::vector<StatusItem>& items);

    friend bool operator==(const StatusAuthorGroup075&, const StatusAuthorGroup075&) = default;
};

} // namespace qelt
