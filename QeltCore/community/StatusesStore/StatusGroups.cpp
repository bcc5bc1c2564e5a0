/*
 * Keeps the list of seen status ids for the current user and turns it, together with the feed,
 * into one badge number. switchUser loads a list, markSeen extends and stores it, and both
 * announce the change; SocialBadges answers that signal, and the store's, with a recount on a
 * later turn of the event loop. bind has to come first, since a recount without a store and a book
 * does nothing.
 */
#include "StatusesStore/StatusGroups.h"

#include "Settings/UserDefaults.h"
#include "StatusesStore/StatusesStore.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>

#include <algorithm>
#include <limits>

namespace qelt {

StatusSeenBook::StatusSeenBook(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {}

// Without a user the book starts empty, and its marks stay in memory until the next switch.
void StatusSeenBook::switchUser(const std::optional<QString>& user)
{
    if (m_user == user)
        return;
    m_user = user;
    m_order.clear();
    if (user) {
        const std::optional<UserDefaults::Value> stored = m_defaults.object(keyPrefix + *user);
        const QVariantList* list = stored ? std::get_if<QVariantList>(&*stored) : nullptr;
        // One entry that is not a string rejects the whole stored list.
        if (list && std::all_of(list->begin(), list->end(), [](const QVariant& v) { return v.typeId() == QMetaType::QString; })) {
            for (const QVariant& id : *list)
                m_order << id.toString();
        }
    }
    m_ids = QSet<QString>(m_order.begin(), m_order.end());
    Q_EMIT idsChanged();
}

// An id already present keeps its place, so age counts from the first showing. With 600 ids held,
// one more drops the oldest.
void StatusSeenBook::markSeen(const QString& id)
{
    if (m_ids.contains(id))
        return;
    m_order << id;
    while (m_order.size() > bound)
        m_order.removeFirst();
    m_ids = QSet<QString>(m_order.begin(), m_order.end());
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
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Many changes in one turn make one recount. The flag is cleared before it, so a change
        // raised during the count schedules another.
        m_pending = false;
        recount();
    });
}

void SocialBadges::recount()
{
    if (!m_store || !m_seen)
        return;
    std::vector<StatusItem> items;
    // A loaded feed wins even when it is empty; the remembered page serves while nothing is
    // loaded.
    if (std::optional<std::vector<StatusItem>> loaded = m_store->state().value())
        items = std::move(*loaded);
    else if (m_savedFeed)
        items = m_savedFeed().value_or(std::vector<StatusItem>());
    const int count = int(StatusGroups::make(items, m_seen->ids(), m_currentUserID ? m_currentUserID() : std::nullopt)
                              .recent.size());
    if (count == m_statuses)
        return;
    m_statuses = count;
    Q_EMIT statusesChanged(count);
}

} // namespace qelt
