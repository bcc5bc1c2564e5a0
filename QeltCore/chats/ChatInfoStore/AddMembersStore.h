#pragma once
// The model of the sheet that adds people to a group: the people search as the query is
// typed (debounced; the latest query wins), the people found and picked, and the add.
// It knows nothing of chats or of who is signed in: its maker hands it who not to offer,
// the search and the add. Main thread only.

#include "ChatInfoStore/AddMembersPort.h"
#include "ChatSearch/UserSearchResult.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class AddMembersStore final : public AddMembersPort {
    Q_OBJECT

public:
    using Search = std::function<QCoro::Task<std::vector<UserSearchResult>>(QString query)>;
    using Add = std::function<QCoro::Task<void>(QStringList userIds)>;

    AddMembersStore(QSet<QString> exclude, Search search, Add add, QObject* parent = nullptr);
    ~AddMembersStore() override;

    // The latest current search's people, in its order, without the excluded, read-only
    // people and the system account.
    const std::vector<UserSearchResult>& results() const override { return m_results; }
    const std::vector<UserSearchResult>& picked() const override { return m_picked; }
    bool searching() const override { return m_searching; }
    bool saving() const override { return m_saving; }
    const std::optional<QString>& error() const override { return m_error; }
    // The wait after an edit before its search starts, in seconds.
    double delay() const { return m_delay; }
    void setDelay(double seconds) { m_delay = seconds; }

    // A query of one character searches nothing, ends the search under way and keeps
    // what was found; an empty one or one of two or more characters searches after the
    // delay (at once when asked). Without a search function nothing is ever searching.
    void queryChanged(const QString& query, bool immediately = false) override;
    bool isPicked(const QString& id) const override;
    // Picks or unpicks; never a read-only person or the system account.
    void toggle(const UserSearchResult& person) override;
    // Adds the picked people; false when nobody is picked, an add already runs, or it
    // failed (then error() says why and the picks stay).
    QCoro::Task<bool> confirm();
    void add() override;
    QString confirmTitle() const override;

private:
    QCoro::Task<void> runSearch(QString query, quint64 generation);
    void setSearching(bool searching);
    void setError(std::optional<QString> error);

    std::vector<UserSearchResult> m_results;
    std::vector<UserSearchResult> m_picked;
    bool m_searching = false;
    bool m_saving = false;
    std::optional<QString> m_error;
    QSet<QString> m_exclude;
    Search m_search;
    Add m_add;
    quint64 m_requestId = 0;
    // The pending search of the latest query; stopping it is cancelling it.
    QTimer m_pending;
    QString m_pendingQuery;
    double m_delay = 0.3;
};

} // namespace qelt
