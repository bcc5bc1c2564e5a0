/*
 * Splits a flat list of statuses into the user's own group, groups with something unseen and
 * groups seen in full. make() gathers items by author, orders each group by time and files it;
 * newestFirst() then orders the two lists of other people. The groups hold copies, so later
 * changes to the input do not reach them.
 */
#include "Statuses/StatusGroup.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <algorithm>
#include <limits>

namespace qelt {

namespace {

qint64 timeOf(const std::optional<Date>& date)
{
    // No date counts as the earliest possible time, so undated statuses come first inside a group
    // and groups without any date come last.
    return date ? date->microsecondsSinceEpoch : std::numeric_limits<qint64>::min();
}

void newestFirst(std::vector<StatusGroup>& groups)
{
    std::stable_sort(groups.begin(), groups.end(), [](const StatusGroup& a, const StatusGroup& b) {
        return timeOf(a.latestDate()) > timeOf(b.latestDate());
    });
}

} // namespace

std::optional<Date> StatusGroup::latestDate() const
{
    std::optional<Date> latest;
    for (const StatusItem& item : items) {
        if (item.createdAt && (!latest || *item.createdAt > *latest))
            latest = item.createdAt;
    }
    return latest;
}

int StatusGroup::firstUnseenIndex(const QSet<QString>& seen) const
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!seen.contains(items[i].id))
            return int(i);
    }
    return 0;
}

StatusGroups StatusGroups::make(const std::vector<StatusItem>& items, const QSet<QString>& seen,
                                const std::optional<QString>& me)
{
    QStringList keys;
    QHash<QString, std::vector<StatusItem>> byKey;
    for (const StatusItem& item : items) {
        // Without an author id the status id makes the key, so unrelated statuses of unknown
        // authors do not merge into one group.
        const QString key = item.author.id.isEmpty() ? QStringLiteral("status:") + item.id : item.author.id;
        auto found = byKey.find(key);
        if (found == byKey.end()) {
            keys << key;
            found = byKey.insert(key, {});
        }
        found->push_back(item);
    }
    StatusGroups groups;
    // Hash order is arbitrary; keys holds the order of first appearance, which the stable sorts
    // keep for groups of equal date.
    for (const QString& key : keys) {
        std::vector<StatusItem> list = byKey.value(key);
        std::stable_sort(list.begin(), list.end(),
                         [](const StatusItem& a, const StatusItem& b) { return timeOf(a.createdAt) < timeOf(b.createdAt); });
        // A key is added only together with a status, so front() exists; being the oldest, it
        // supplies the group's author.
        StatusGroup group{list.front().author, list, 0, false};
        const bool mine = std::any_of(list.begin(), list.end(), [](const StatusItem& s) { return s.mine; })
            || (me && *me == list.front().author.id);
        // The own group leaves before the count, so its unseen stays 0 whatever the seen set
        // holds.
        if (mine) {
            group.isMine = true;
            groups.mine = std::move(group);
            continue;
        }
        group.unseen = int(std::count_if(list.begin(), list.end(), [&](const StatusItem& s) { return !seen.contains(s.id); }));
        (group.unseen > 0 ? groups.recent : groups.viewed).push_back(std::move(group));
    }
    newestFirst(groups.recent);
    newestFirst(groups.viewed);
    return groups;
}

std::vector<StatusGroup> StatusGroups::all() const
{
    std::vector<StatusGroup> out;
    if (mine)
        out.push_back(*mine);
    out.insert(out.end(), recent.begin(), recent.end());
    out.insert(out.end(), viewed.begin(), viewed.end());
    return out;
}

} // namespace qelt
