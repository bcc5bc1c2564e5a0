#pragma once
// A family moderator's two queues: requests to join and proposed changes of the tree,
// each a list store of its own: loaded once on demand, refetched on its own events
// ("membership:…", "tree:…") and, once loaded, on reconnection, each with its own error.
// A decision removes its request once the server took it, refetches the queue and tells
// the bus; the request is marked busy meanwhile, and a second decision on a request still
// being decided is refused before anything is sent. Every request goes out under the
// account's sign-in.

#include "CommunityKit/RemoteListStore.h"
#include "Families/FamiliesAPI.h"
#include "TreeStores/TreeAPI.h"

#include <QtCore/QObject>

#include <memory>

namespace qelt {

// One queue: a list whose decisions take a request off it.
template<typename T>
class ModerationQueue final : public RemoteListStore<T> {
public:
    using RemoteListStore<T>::RemoteListStore;
    using RemoteListStore<T>::removeOnce;
};

class FamilyModerationStore final : public QObject {
    Q_OBJECT
public:
    FamilyModerationStore(QString familyId, FamiliesAPI families, TreeAPI tree,
                          std::shared_ptr<CommunityContext> context, QObject* parent = nullptr);
    ~FamilyModerationStore() override;

    const QString& familyId() const { return m_familyId; }
    const std::optional<QList<JoinRequest>>& joinRequests() const { return m_joins->items(); }
    const std::optional<QList<TreeChangeRequest>>& treeRequests() const { return m_tree->items(); }
    const std::optional<QString>& joinError() const { return m_joins->loadError(); }
    const std::optional<QString>& treeError() const { return m_tree->loadError(); }
    bool isLoadingJoins() const { return m_joins->isLoading(); }
    bool isLoadingTree() const { return m_tree->isLoading(); }
    bool isBusy(const QString& id) const { return m_joins->isBusy(id) || m_tree->isBusy(id); }

    // Starts the fetch of each queue not loaded yet and not loading.
    void load();
    QCoro::Task<void> refreshJoins();
    QCoro::Task<void> refreshTree();
    // Failures reach the caller; a request already being decided returns at once.
    QCoro::Task<void> decideJoin(QString requestId, bool approve);
    QCoro::Task<void> decideTree(QString requestId, bool approve);

Q_SIGNALS:
    // Any published state changed.
    void changed();
    void busyIdsChanged();

private:
    QString m_familyId;
    FamiliesAPI m_families;
    TreeAPI m_treeAPI;
    std::unique_ptr<ModerationQueue<JoinRequest>> m_joins;
    std::unique_ptr<ModerationQueue<TreeChangeRequest>> m_tree;
};

} // namespace qelt
