#pragma once
// The signed-in user's kin tree as a tree page watches it: it republishes the tree and the
// saving flag of the account's kin tree port, every time the port does, hands the port out
// for its operations and the account's photos to the canvases. Made with each page over the
// account's port; the port's end leaves it without a tree. Main thread.

#include "TreeCanvas/KinPhotoCache.h"
#include "Trees/KinTree.h"
#include "Trees/KinTreePort.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <optional>

namespace qelt {

class KinTreeSource final : public QObject {
    Q_OBJECT
public:
    explicit KinTreeSource(QObject* parent = nullptr);

    // Follows `port` from now on (none: no tree). Publishes at once.
    void bind(KinTreePort* port);
    // The account's photos of the tree's people; none: the cards show none.
    void setPhotos(KinPhotoCache* photos) { m_photos = photos; }
    KinPhotoCache* photos() const { return m_photos.data(); }

    KinTreePort* port() const { return m_port.data(); }
    const std::optional<KinTree>& tree() const { return m_tree; }
    bool isSaving() const { return m_isSaving; }

Q_SIGNALS:
    void treeChanged();
    void isSavingChanged();

private:
    void takeTree();
    void takeSaving();

    QPointer<KinTreePort> m_port;
    QPointer<KinPhotoCache> m_photos;
    std::optional<KinTree> m_tree;
    bool m_isSaving = false;
    QMetaObject::Connection m_treeLink;
    QMetaObject::Connection m_savingLink;
    QMetaObject::Connection m_goneLink;
};

} // namespace qelt
