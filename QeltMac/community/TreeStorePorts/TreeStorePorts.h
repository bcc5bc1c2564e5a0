#pragma once
// The tree views' port over a family's formal tree store. It ends the coroutines it
// starts with itself; a proposal already sent holds the store and lands all the same.

#include "Api/TaskOwner.h"
#include "TreeCanvas/TreePorts.h"

#include <memory>

namespace qelt {

class FormalTreeStore;

class StoreFormalTree final : public FormalTreePort {
    Q_OBJECT
public:
    explicit StoreFormalTree(std::unique_ptr<FormalTreeStore> store, QObject* parent = nullptr);
    ~StoreFormalTree() override;

    FormalTreeStore& store() const { return *m_store; }

    const std::optional<FamilyTree>& tree() const override;
    const std::optional<FormalTreeLayout>& layout() const override;
    std::optional<QString> loadError() const override;

    void load() override;
    void refresh() override;
    void submit(QUuid ticket, TreePersonDraft draft) override;

private:
    std::shared_ptr<FormalTreeStore> m_store;
    TaskOwner m_tasks;
};

} // namespace qelt
