#include "TreeCanvas/KinTreeSource.h"

#include "TreeStores/KinTreeStore.h"

namespace qelt {

KinTreeSource::KinTreeSource(QObject* parent) : QObject(parent) {}

void KinTreeSource::bind(KinTreeStore* store)
{
    disconnect(m_treeLink);
    disconnect(m_savingLink);
    disconnect(m_goneLink);
    m_store = store;
    if (store) {
        m_treeLink = connect(store, &KinTreeStore::treeChanged, this, &KinTreeSource::takeTree);
        m_savingLink = connect(store, &KinTreeStore::isSavingChanged, this, &KinTreeSource::takeSaving);
        // A store that ends before the next bind leaves no tree behind.
        m_goneLink = connect(store, &QObject::destroyed, this, [this] { bind(nullptr); });
    }
    takeTree();
    takeSaving();
}

void KinTreeSource::takeTree()
{
    // Every publication is passed on, equal trees too.
    m_tree = m_store ? m_store->tree() : std::nullopt;
    Q_EMIT treeChanged();
}

void KinTreeSource::takeSaving()
{
    m_isSaving = m_store ? m_store->isSaving() : false;
    Q_EMIT isSavingChanged();
}

} // namespace qelt
