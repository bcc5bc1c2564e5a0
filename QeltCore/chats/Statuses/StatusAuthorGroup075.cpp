/*
 * Turns a flat list of statuses into one group per author, oldest status first inside a group and
 * the group with the newest status first overall. Repeated ids are dropped before any grouping.
 * Equal times are settled by id in both sorts, because std::sort promises no order for equal
 * elements.
 */
#include "Statuses/StatusAuthorGroup075.h"

#include <QtCore/QHash>

#include <algorithm>
#include <limits>

namespace qelt {

namespace {

// A missing time counts as the smallest one: undated statuses come first within a group, and a
// group with no dates at all goes to the end.
qint64 timeKey(const std::optional<Date>& date)
{
    return date ? date->microsecondsSinceEpoch : std::numeric_limits<qint64>::min();
}

// The first occurrence of an id wins, and the input order is kept.
std::vector<StatusItem> withoutRepeats(const std::vector<StatusItem>& items)
{
    std::vector<StatusItem> unique;
    unique.reserve(items.size());
    QSet<QString> ids;
    ids.reserve(qsizetype(items.size()));
    for (const StatusItem& item : items) {
        if (!ids.contains(item.id)) {
            ids.insert(item.id);
            unique.push_back(item);
        }
    }
    return unique;
}

void sortChronologically(std::vector<StatusItem>& items)
{
    std::sort(items.begin(), items.end(), [](const StatusItem& a, const StatusItem& b) {
        const qint64 ta = timeKey(a.createdAt);
        const qint64 tb = timeKey(b.createdAt);
        return ta != tb ? ta < tb : a.id < b.id;
    });
}

} // namespace

bool StatusAuthorGroup075::allViewed() const
{
    // This test must precede the one on the seen set, or an empty group would count as not viewed
    // whenever nothing has been seen.
    if (statuses.empty())
        return true;
    if (seen.isEmpty())
        return false;
    return std::all_of(statuses.begin(), statuses.end(), [this](const StatusItem& item) { return seen.contains(item.id); });
}

std::optional<Date> StatusAuthorGroup075::latest() const
{
    std::optional<Date> newest;
    for (const StatusItem& item : statuses) {
        if (item.createdAt && (!newest || *item.createdAt > *newest))
            newest = item.createdAt;
    }
    return newest;
}

int StatusAuthorGroup075::firstUnviewed() const
{
    if (seen.isEmpty())
        return 0;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        if (!seen.contains(statuses[i].id))
            return int(i);
    }
    // Zero also means that everything is seen, or that the group is empty, so the result is not
    // proof of an unviewed status or a valid index. With a, b, c and only a seen, the loop returns
    // 1.
    return 0;
}

std::vector<StatusItem> StatusAuthorGroup075::chronological(const std::vector<StatusItem>& items)
{
    std::vector<StatusItem> result = withoutRepeats(items);
    sortChronologically(result);
    return result;
}

std::vector<StatusAuthorGroup075> StatusAuthorGroup075::groups(const std::vector<StatusItem>& items,
                                                               const QSet<QString>& seen)
{
    std::vector<StatusAuthorGroup075> groups;
    QHash<QString, std::size_t> index;
    for (StatusItem& item : withoutRepeats(items)) {
        const auto found = index.constFind(item.author.id);
        std::size_t at = 0;
        if (found == index.constEnd()) {
            at = groups.size();
            index.insert(item.author.id, at);
            // The author is copied before the item is moved away below. The index stores
            // positions, not pointers, because groups may reallocate as it grows.
            groups.push_back({item.author, {}, seen});
        } else {
            at = *found;
        }
        groups[at].statuses.push_back(std::move(item));
    }
    std::vector<std::pair<qint64, std::size_t>> order;
    order.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        StatusAuthorGroup075& group = groups[i];
        sortChronologically(group.statuses);
        // A group is created only together with its first status, so back() has an element. After
        // the sort it is the latest one, and its copy of the author replaces the one met first.
        group.author = group.statuses.back().author;
        order.emplace_back(timeKey(group.latest()), i);
    }
    // Only the time and position pairs are sorted, so each group's latest time is computed once.
    // The comparison reads author ids from groups, so the groups can be moved out only afterwards.
    // Latest times 5, 9 and 7 at positions 0, 1 and 2 give the order 1, 2, 0.
    std::sort(order.begin(), order.end(), [&groups](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return groups[a.second].author.id < groups[b.second].author.id;
    });
    std::vector<StatusAuthorGroup075> sorted;
    sorted.reserve(groups.size());
    for (const auto& entry : order)
        sorted.push_back(std::move(groups[entry.second]));
    return sorted;
}

} // namespace qelt
