#pragma once
// The kin tree views' port over the account's kin tree store, living as the store's child:
// it ends with the store, and so do the saves it waits for (an edit already shown and
// queued is saved by the store all the same).

#include "Api/TaskOwner.h"
#include "Trees/KinTreePort.h"

namespace qelt {

class KinTreeStore;

class KinTreeModel final : public KinTreePort {
    Q_OBJECT
public:
    // The store's one port, made at the first ask.
    static KinTreeModel& of(KinTreeStore& store);
    ~KinTreeModel() override;

    const std::optional<KinTree>& tree() const override;
    bool isSaving() const override;
    bool isOwn(const KinPerson& person) const override;
    FamilyPrefs familyPrefs(const QString& familyId) const override;
    std::shared_ptr<KinPersonSheetModel> sheet(KinPersonDraft::Mode mode) override;

    void add(QUuid ticket, KinRelation relation, QString anchorId, KinPerson data) override;
    void changeParent(QUuid ticket, QString personId, bool father, KinRelation relation, KinPerson data) override;
    void edit(QUuid ticket, QString personId, KinPersonEdit edit) override;
    void remove(QUuid ticket, QString personId) override;

private:
    explicit KinTreeModel(KinTreeStore& store);
    void save(QUuid ticket, std::function<QCoro::Task<void>(KinTreeStore&)> change);

    KinTreeStore& m_store;
    TaskOwner m_tasks;
};

} // namespace qelt
