#pragma once
// A family moderator's two queues: requests to join and proposed changes of the tree,
// each loaded once on demand, refetched on its own events ("membership:…", "tree:…") and,
// once loaded, on reconnection, each with its own error. A decision removes its request at
// once, refetches the queue and tells the bus; the request is marked busy meanwhile, and a
// second decision on a request still being decided is refused before anything is sent.
// Every request goes out under the account's sign-in.

#include "CommunityKit/Coalescer.h"
#include "CommunityKit/CommunityContext.h"
#include "Families/FamiliesAPI.h"
#include "TreeStores/TreeAPI.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <memory>
#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class FamilyModerationStore final : public QObject {
    Q_OBJECT
public:
    FamilyModerationStore(QString familyId, FamiliesAPI families, TreeAPI tree,
                          std::shared_ptr<CommunityContext> context, QObject* parent = nullptr);
    ~FamilyModerationStore() override;

    const QString& familyId() const { return m_familyId; }
    const std::optional<QList<JoinRequest>>& joinRequests() const { return m_joinRequests; }
    const std::optional<std::vector<TreeChangeRequest>>& treeRequests() const { return m_treeRequests; }
    const std::optional<QString>& joinError() const { return m_joinError; }
    const std::optional<QString>& treeError() const { return m_treeError; }
    bool isLoadingJoins() const { return m_isLoadingJoins; }
    bool isLoadingTree() const { return m_isLoadingTree; }
    const QSet<QString>& busyIds() const { return m_busyIds; }
    bool isBusy(const QString& id) const { return m_busyIds.contains(id); }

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
    enum class Queue { joins, tree };
    Coalescer& refresher(Queue queue);
    static QCoro::Task<void> work(QPointer<FamilyModerationStore> self, Queue queue);
    QCoro::Task<void> fetchJoins();
    QCoro::Task<void> fetchTree();
    // One queue's fetch: its loading flag around the request, the answer or the error kept.
    template<typename T>
    QCoro::Task<void> fetchInto(std::function<QCoro::Task<T>()> ask, std::optional<T>& value,
                                std::optional<QString>& error, bool& loading);
    QCoro::Task<void> decide(Queue queue, QString requestId, bool approve);
    TaskContext requestContext() const;
    bool markBusy(const QString& id);
    void clearBusy(const QString& id);

    QString m_familyId;
    FamiliesAPI m_families;
    TreeAPI m_tree;
    std::shared_ptr<CommunityContext> m_context;
    std::optional<QList<JoinRequest>> m_joinRequests;
    std::optional<std::vector<TreeChangeRequest>> m_treeRequests;
    std::optional<QString> m_joinError;
    std::optional<QString> m_treeError;
    bool m_isLoadingJoins = false;
    bool m_isLoadingTree = false;
    QSet<QString> m_busyIds;
    std::unique_ptr<Coalescer> m_joinsRefresher;
    std::unique_ptr<Coalescer> m_treeRefresher;
    std::vector<QMetaObject::Connection> m_subscriptions;
};

} // namespace qelt
