#pragma once
// The administrator's open complaints: the first page and the further ones fetched on
// demand, one resolution per complaint at a time, and a count for the hub. Reloads
// are coalesced (one running, at most one more) and come from the owner, "report:new"
// and a reconnection, only while the signed-in user is an administrator. A reset
// (another user, a wipe) empties it, and what was on its way before is dropped.
// Main thread only.

#include "CommunityKit/Coalescer.h"
#include "Presentation/FetchState.h"
#include "SafetyStores/AdminReport.h"
#include "SafetyStores/SafetyAPI.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class SocketEventRouter;

class AdminReportsStore final : public QObject {
    Q_OBJECT
public:
    using State = FetchState<std::vector<AdminReport>>;
    static constexpr int pageSize = 50;

    AdminReportsStore(std::optional<SafetyAPI> api, SocketEventRouter* events, std::function<bool()> isAdmin,
                      QObject* parent = nullptr);

    const State& state() const { return m_state; }
    const std::vector<AdminReport>& items() const;
    bool loadingMore() const { return m_loadingMore; }
    const std::optional<QString>& nextBefore() const { return m_nextBefore; }
    const QSet<QString>& busy() const { return m_busy; }
    qint64 openCount() const { return m_openCount; }
    bool isAdmin() const { return m_isAdmin && m_isAdmin(); }
    void setAPI(std::optional<SafetyAPI> api) { m_api = std::move(api); }

    void refreshSoon();
    QCoro::Task<void> refresh();
    QCoro::Task<void> loadMore();
    // None when resolved (or already on its way), else "Не получилось: …".
    QCoro::Task<std::optional<QString>> resolve(AdminReport report, AdminReportAction action);
    void showPreview(std::vector<AdminReport> items, std::optional<QString> nextBefore);
    void reset();

Q_SIGNALS:
    void stateChanged();
    void busyChanged();
    void openCountChanged();

private:
    static QCoro::Task<void> loadIfThere(QPointer<AdminReportsStore> self, CancelToken cancel);
    QCoro::Task<void> load(CancelToken cancel);
    void setState(State state);
    void setOpenCount(qint64 count);

    std::optional<SafetyAPI> m_api;
    std::function<bool()> m_isAdmin;
    State m_state = State::idle();
    bool m_loadingMore = false;
    std::optional<QString> m_nextBefore;
    QSet<QString> m_busy;
    qint64 m_openCount = 0;
    // Moves with every reset: answers from before it are not this queue's.
    quint64 m_resetRevision = 0;
    // Counts the queue's own changes (a resolved complaint): a load asked before one is stale.
    quint64 m_edits = 0;
    // Loads start inside the request, so the state shows at once that one runs.
    Coalescer m_loads;
};

} // namespace qelt
