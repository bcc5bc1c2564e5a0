/*
 * Runs the account search behind the sheet and publishes its state through signals. namesChanged()
 * numbers each search and starts run(), which stores the answer only if its number is still the
 * latest.
 */
#include "Trees/KinPersonSheetModel.h"

namespace qelt {

KinPersonSheetModel::KinPersonSheetModel(KinPersonDraft draft, Search search)
    : m_draft(std::move(draft)), m_search(std::move(search))
{
}

std::vector<KinUserMatch> KinPersonSheetModel::visibleMatches() const
{
    const size_t shown = std::min(m_matches.size(), size_t(shownMatches));
    return std::vector<KinUserMatch>(m_matches.begin(), m_matches.begin() + qsizetype(shown));
}

void KinPersonSheetModel::setSearching(bool searching)
{
    if (m_isSearching == searching)
        return;
    m_isSearching = searching;
    Q_EMIT isSearchingChanged();
}

void KinPersonSheetModel::namesChanged()
{
    const quint64 revision = ++m_searchRevision;
    const auto query = m_draft.searchQuery();
    if (!query) {
        // Too short a query also drops the old matches; the revision has already advanced, so a
        // running search cannot bring them back.
        m_matches.clear();
        Q_EMIT matchesChanged();
        setSearching(false);
        return;
    }
    setSearching(true);
    // weak_from_this() yields a usable pointer only when a shared_ptr owns the model.
    run(weak_from_this(), revision, *query);
}

QCoro::Task<void> KinPersonSheetModel::run(std::weak_ptr<KinPersonSheetModel> model, quint64 revision, QString query)
{
    // Held strongly while the request runs, so a released sheet's answer still lands.
    std::shared_ptr<KinPersonSheetModel> self = model.lock();
    if (!self)
        co_return;
    std::vector<KinUserMatch> found;
    bool ok = true;
    try {
        auto searching = self->m_search(query);
        found = co_await std::move(searching);
    } catch (...) {
        ok = false;
    }
    // A superseded search must leave the searching flag alone too, because the newer one is still
    // using it.
    if (revision != self->m_searchRevision)
        co_return;
    // A failed search keeps the previous matches and only ends the searching state.
    if (ok) {
        self->m_matches = std::move(found);
        Q_EMIT self->matchesChanged();
    }
    self->setSearching(false);
}

void KinPersonSheetModel::pick(const KinUserMatch& match)
{
    m_draft.pick(match);
    Q_EMIT draftChanged();
}

} // namespace qelt
