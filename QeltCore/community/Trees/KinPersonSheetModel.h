#pragma once
// The model of one open kin person sheet: the draft, and the accounts its typed names
// match, searched as the names change (only the latest search is shown); the kin tree's
// port hands it out with its search. Main thread only.

#include "Trees/KinPersonDraft.h"

#include <QtCore/QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace qelt {

class KinPersonSheetModel final : public QObject, public std::enable_shared_from_this<KinPersonSheetModel> {
    Q_OBJECT
public:
    using Search = std::function<QCoro::Task<std::vector<KinUserMatch>>(QString query)>;
    static constexpr int shownMatches = 4;

    KinPersonSheetModel(KinPersonDraft draft, Search search);

    KinPersonDraft& draft() { return m_draft; }
    const KinPersonDraft& draft() const { return m_draft; }
    const std::vector<KinUserMatch>& matches() const { return m_matches; }
    bool isSearching() const { return m_isSearching; }
    std::vector<KinUserMatch> visibleMatches() const;

    // Starts a search for the draft's names at once, superseding the one before.
    void namesChanged();
    void pick(const KinUserMatch& match);
    bool isPicked(const KinUserMatch& match) const { return m_draft.picked && m_draft.picked->id == match.id; }

Q_SIGNALS:
    void draftChanged();
    void matchesChanged();
    void isSearchingChanged();

private:
    static QCoro::Task<void> run(std::weak_ptr<KinPersonSheetModel> model, quint64 revision, QString query);
    void setSearching(bool searching);

    KinPersonDraft m_draft;
    Search m_search;
    std::vector<KinUserMatch> m_matches;
    bool m_isSearching = false;
    quint64 m_searchRevision = 0; // advanced by every call: an older search's answer is dropped
};

} // namespace qelt
