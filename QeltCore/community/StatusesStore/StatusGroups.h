#pragma once
// The device's book of seen statuses per user, and the count of people with unseen
// statuses for the rail's badge; the groups they count are Statuses/StatusGroup.h.

#include "Statuses/StatusGroup.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class StatusesStore;
class UserDefaults;

// The statuses this device has shown, per user and across launches: at most 600 ids,
// oldest dropped first, under "qelt.statuses.seen." and the user's id. Main thread only.
class StatusSeenBook final : public QObject {
    Q_OBJECT
public:
    static inline const QString keyPrefix = QStringLiteral("qelt.statuses.seen.");
    static constexpr int bound = 600;

    // The defaults outlive the book.
    explicit StatusSeenBook(UserDefaults& defaults, QObject* parent = nullptr);

    const QSet<QString>& ids() const { return m_ids; }
    const QStringList& order() const { return m_order; }
    const std::optional<QString>& user() const { return m_user; }
    void switchUser(const std::optional<QString>& user);
    void markSeen(const QString& id);

Q_SIGNALS:
    void idsChanged();

private:
    UserDefaults& m_defaults;
    QSet<QString> m_ids;
    QStringList m_order;
    std::optional<QString> m_user;
};

// The number of other people with unseen statuses: from the store's loaded feed, else
// from the remembered first page. Recounted a turn after each change. Main thread only.
class SocialBadges final : public QObject {
    Q_OBJECT
public:
    using SavedFeed = std::function<std::optional<std::vector<StatusItem>>()>;
    using CurrentUserID = std::function<std::optional<QString>()>;

    using QObject::QObject;

    int statuses() const { return m_statuses; }
    // The store and the book may go before the counter; it then counts nothing more.
    void bind(StatusesStore* statuses, StatusSeenBook* seen, SavedFeed savedFeed, CurrentUserID currentUserID);

Q_SIGNALS:
    void statusesChanged(int count);

private:
    void scheduleRecount();
    void recount();

    QPointer<StatusesStore> m_store;
    QPointer<StatusSeenBook> m_seen;
    SavedFeed m_savedFeed;
    CurrentUserID m_currentUserID;
    int m_statuses = 0;
    bool m_pending = false;
};

} // namespace qelt
