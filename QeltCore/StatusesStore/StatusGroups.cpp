/*
 * Turns a flat list of statuses into one group per author, remembers which statuses a user has
 * seen, and counts the authors with something new. StatusGroups::make builds the groups from the
 * items, the seen ids and the own user id. StatusSeenBook keeps those seen ids and signals their
 * changes; SocialBadges listens to it and to the store, then counts through the same make, so its
 * number agrees with groups built from the same input.
 */
#include "StatusesStore/StatusGroups.h"

#include "Settings/UserDefaults.h"
#include "StatusesStore/StatusesStore.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>

#include <algorithm>
#include <limits>

namespace qelt {

namespace {

qint64 timeOf(const std::optional<Date>& date)
{
    // A status without a date gets the smallest possible time and so sorts as the oldest.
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
    // Goes by list order, not by date. A group seen to its end and an empty group both answer 0,
    // the same as a group whose first status is unseen.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!seen.contains(items[i].id))
            return int(i);
    }
    return 0;
}

StatusGroups StatusGroups::make(const std::vector<StatusItem>& items, const QSet<QString>& seen,
                                const std::optional<QString>& me)
{
    // QHash has no dependable order, so the keys record the order in which authors first appear;
    // the stable sorts fall back on it when times are equal.
    QStringList keys;
    QHash<QString, std::vector<StatusItem>> byKey;
    for (const StatusItem& item : items) {
        // A status without an author id is keyed by its own id; with the empty id as key, all such
        // statuses would merge into one group.
        const QString key = item.author.id.isEmpty() ? QStringLiteral("status:") + item.id : item.author.id;
        auto found = byKey.find(key);
        if (found == byKey.end()) {
            keys << key;
            found = byKey.insert(key, {});
        }
        found->push_back(item);
    }
    StatusGroups groups;
    for (const QString& key : keys) {
        std::vector<StatusItem> list = byKey.value(key);
        // Oldest first within a group. The list has at least one item, because a key is entered
        // together with its first status, so front() is valid.
        std::stable_sort(list.begin(), list.end(),
                         [](const StatusItem& a, const StatusItem& b) { return timeOf(a.createdAt) < timeOf(b.createdAt); });
        StatusGroup group{list.front().author, list, 0, false};
        const bool mine = std::any_of(list.begin(), list.end(), [](const StatusItem& s) { return s.mine; })
            || (me && *me == list.front().author.id);
        // The own group leaves the loop here: it lands in neither list and its unseen count stays
        // 0.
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

StatusSeenBook::StatusSeenBook(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {}

void StatusSeenBook::switchUser(const std::optional<QString>& user)
{
    if (m_user == user)
        return;
    m_user = user;
    m_order.clear();
    if (user) {
        const std::optional<UserDefaults::Value> stored = m_defaults.object(keyPrefix + *user);
        const QVariantList* list = stored ? std::get_if<QVariantList>(&*stored) : nullptr;
        // A single entry that is not a string discards the whole stored list, and the user starts
        // with nothing seen.
        if (list && std::all_of(list->begin(), list->end(), [](const QVariant& v) { return v.typeId() == QMetaType::QString; })) {
            for (const QVariant& id : *list)
                m_order << id.toString();
        }
    }
    m_ids = QSet<QString>(m_order.begin(), m_order.end());
    Q_EMIT idsChanged();
}

void StatusSeenBook::markSeen(const QString& id)
{
    if (m_ids.contains(id))
        return;
    m_order << id;
    // Drops the ids that were marked first. The set is then rebuilt from the list, so that both
    // hold the same ids.
    while (m_order.size() > bound)
        m_order.removeFirst();
    m_ids = QSet<QString>(m_order.begin(), m_order.end());
    // Without a user the ids stay in memory, and switching to a user clears them.
    if (m_user) {
        QVariantList list;
        for (const QString& seen : std::as_const(m_order))
            list << seen;
        m_defaults.set(keyPrefix + *m_user, UserDefaults::Value(list));
    }
    Q_EMIT idsChanged();
}

void SocialBadges::bind(StatusesStore* statuses, StatusSeenBook* seen, SavedFeed savedFeed, CurrentUserID currentUserID)
{
    m_store = statuses;
    m_seen = seen;
    m_savedFeed = std::move(savedFeed);
    m_currentUserID = std::move(currentUserID);
    if (statuses)
        connect(statuses, &StatusesStore::changed, this, &SocialBadges::scheduleRecount);
    if (seen)
        connect(seen, &StatusSeenBook::idsChanged, this, &SocialBadges::scheduleRecount);
    scheduleRecount();
}

void SocialBadges::scheduleRecount()
{
    // A burst of signals ends in one recount, run from the event loop after the current handlers
    // return.
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before counting, so that a change signalled during the recount schedules another
        // one.
        m_pending = false;
        recount();
    });
}

void SocialBadges::recount()
{
    if (!m_store || !m_seen)
        return;
    std::vector<StatusItem> items;
    // The saved feed stands in for as long as the store has no loaded value.
    if (std::optional<std::vector<StatusItem>> loaded = m_store->state().value())
        items = std::move(*loaded);
    else if (m_savedFeed)
        items = m_savedFeed().value_or(std::vector<StatusItem>());
    // Counts groups, not statuses: three unseen statuses of one author and one of another give 2.
    const int count = int(StatusGroups::make(items, m_seen->ids(), m_currentUserID ? m_currentUserID() : std::nullopt)
                              .recent.size());
    if (count == m_statuses)
        return;
    m_statuses = count;
    Q_EMIT statusesChanged(count);
}

} // namespace qelt
