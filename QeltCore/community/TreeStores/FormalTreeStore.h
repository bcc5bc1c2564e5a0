#pragma once
// One family's formal tree for the screens that show it: the tree remembered on this
// device at once, the current one fetched and laid out, refetched when the connection
// comes back, when the server announces a tree change of the family and when one of the
// user's own moderation decisions of the family lands; and a member's proposal sent to
// the family's moderators. Fetches run one at a time, bursts collapse into one more.
// Main thread only.

#include "TreeStores/TreeAPI.h"
#include "Trees/FormalTreeLayout.h"
#include "Trees/TreeChangeRequest.h"

#include <QtCore/QObject>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qelt {

class Coalescer;
class CommunityContext;

class FormalTreeStore final : public QObject {
    Q_OBJECT
public:
    // Subscribes to the context's socket events (when it has them) and its bus; no request.
    FormalTreeStore(std::shared_ptr<CommunityContext> context, TreeAPI api, QString familyId,
                    QObject* parent = nullptr);
    ~FormalTreeStore() override;

    const QString& familyId() const { return m_familyId; }
    const std::optional<FamilyTree>& tree() const { return m_tree; }
    const std::optional<FormalTreeLayout>& layout() const { return m_layout; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    // A tree is known and has no persons.
    bool isEmpty() const { return m_tree && m_tree->persons.empty(); }
    int fetches() const { return m_fetches; }

    // Shows the remembered tree when none is shown; fetches until one fetch has succeeded.
    void load();
    // Asks for a fetch and ends when none is left to run.
    QCoro::Task<void> refresh();
    // Sends the draft as a change request; nothing is shown of it until it is approved.
    QCoro::Task<void> submit(TreePersonDraft draft);

Q_SIGNALS:
    void treeChanged();
    void isLoadingChanged();
    void loadErrorChanged();

private:
    Coalescer& refresher();
    QCoro::Task<void> fetch();
    void setTree(FamilyTree tree);
    void setLoading(bool loading);
    void setLoadError(std::optional<QString> error);

    std::shared_ptr<CommunityContext> m_context;
    TreeAPI m_api;
    QString m_familyId;
    std::optional<FamilyTree> m_tree;
    std::optional<FormalTreeLayout> m_layout;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    std::unique_ptr<Coalescer> m_refresher;
    bool m_fetchedOnce = false;
    int m_fetches = 0;
};

} // namespace qelt
