#pragma once
// The one source of the signed-in user's kin tree that every tree view watches: it
// republishes the account's store's tree and saving flag, every time the store does, and
// hands the store out for its operations. Made once for the process; each sign-in binds
// it to that account's store and a sign-out unbinds it. Main thread.

#include "TreeStores/KinTreeStore.h"
#include "Trees/KinTree.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <optional>

namespace qelt {

class KinTreeSource final : public QObject {
    Q_OBJECT
public:
    static KinTreeSource& shared();
    explicit KinTreeSource(QObject* parent = nullptr);

    // Follows `store` from now on (none: no tree). Publishes at once.
    void bind(KinTreeStore* store);

    KinTreeStore* store() const { return m_store.data(); }
    const std::optional<KinTree>& tree() const { return m_tree; }
    bool isSaving() const { return m_isSaving; }

Q_SIGNALS:
    void treeChanged();
    void isSavingChanged();

private:
    void takeTree();
    void takeSaving();

    QPointer<KinTreeStore> m_store;
    std::optional<KinTree> m_tree;
    bool m_isSaving = false;
    QMetaObject::Connection m_treeLink;
    QMetaObject::Connection m_savingLink;
    QMetaObject::Connection m_goneLink;
};

} // namespace qelt
