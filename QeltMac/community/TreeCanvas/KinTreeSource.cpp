#include "TreeCanvas/KinTreeSource.h"

namespace qelt {

KinTreeSource::KinTreeSource(QObject* parent) : QObject(parent) {}

void KinTreeSource::bind(KinTreePort* port)
{
    disconnect(m_treeLink);
    disconnect(m_savingLink);
    disconnect(m_goneLink);
    m_port = port;
    if (port) {
        m_treeLink = connect(port, &KinTreePort::treeChanged, this, &KinTreeSource::takeTree);
        m_savingLink = connect(port, &KinTreePort::isSavingChanged, this, &KinTreeSource::takeSaving);
        // A port that ends before the next bind leaves no tree behind.
        m_goneLink = connect(port, &QObject::destroyed, this, [this] { bind(nullptr); });
    }
    takeTree();
    takeSaving();
}

void KinTreeSource::takeTree()
{
    // Every publication is passed on, equal trees too.
    m_tree = m_port ? m_port->tree() : std::nullopt;
    Q_EMIT treeChanged();
}

void KinTreeSource::takeSaving()
{
    m_isSaving = m_port ? m_port->isSaving() : false;
    Q_EMIT isSavingChanged();
}

} // namespace qelt
