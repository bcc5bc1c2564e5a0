#pragma once
// The user's memberships, kept current (the list store bound to the account's sign-in),
// with family creation; and the family search with join requests, the newest search's
// answer alone shown; a join is asked again at every press.

#include "CommunityKit/RemoteListStore.h"
#include "Families/FamiliesAPI.h"

#include <QtCore/QSet>

namespace qelt {

class MyFamiliesStore final : public RemoteListStore<Membership> {
    Q_OBJECT
public:
    // Follows the membership and family events, reconnection and the "families" change.
    MyFamiliesStore(FamiliesAPI api, std::shared_ptr<CommunityContext> context, QObject* parent = nullptr);

    QList<Membership> approved() const;
    std::optional<Membership> membership(const QString& familyId) const;
    // Name and description trimmed; the list refreshes through the change it publishes.
    QCoro::Task<void> create(QString name, QString description);
    void reset() { resetList(); }

private:
    FamiliesAPI m_api;
};

// Not a list store: each query cancels the running one's request and drops its answer,
// and a failed search keeps the last results without an error, where the list store's
// coalesced refreshes would show the old query's answer and word its failure.
class FindFamilyStore final : public QObject {
    Q_OBJECT
public:
    FindFamilyStore(FamiliesAPI api, std::shared_ptr<CommunityContext> context, QObject* parent = nullptr);

    const QList<Family>& results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    const QSet<QString>& joinedIds() const { return m_joinedIds; }
    bool isJoined(const QString& familyId) const { return m_joinedIds.contains(familyId); }

    // Trimmed; fewer than two code units send nothing. A newer search supersedes a running one.
    QCoro::Task<void> search(QString query);
    // Asks every time: a second press sends a second request.
    QCoro::Task<void> join(QString familyId);

Q_SIGNALS:
    void resultsChanged();
    void isSearchingChanged();
    void joinedIdsChanged();

private:
    void setSearching(bool searching);

    FamiliesAPI m_api;
    std::shared_ptr<CommunityContext> m_context;
    QList<Family> m_results;
    bool m_isSearching = false;
    QSet<QString> m_joinedIds;
    quint64 m_search = 0;
    CancelToken m_searchCancel;
};

} // namespace qelt
