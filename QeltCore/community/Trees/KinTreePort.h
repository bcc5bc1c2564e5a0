#pragma once
// What the kin tree's views see of the signed-in user's kin tree, as a port: the tree and
// the saving flag by getters, announced by their signals; an edit starts its save and
// returns at once, its outcome coming back under the ticket it was sent with (a failure in
// the words a page shows, a cancelled one not at all). The kin tree model implements it
// over the account's store and ends with it. Main thread only.

#include "Trees/FamilyPrefs.h"
#include "Trees/KinPersonDraft.h"
#include "Trees/KinTree.h"

#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <memory>
#include <optional>

namespace qelt {

class KinPersonSheetModel;

class KinTreePort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~KinTreePort() override;

    virtual const std::optional<KinTree>& tree() const = 0;
    virtual bool isSaving() const = 0;
    // Whether the user made the card (or nobody is named as its maker).
    virtual bool isOwn(const KinPerson& person) const = 0;
    // One family's tree preferences in the user's settings.
    virtual FamilyPrefs familyPrefs(const QString& familyId) const = 0;
    // A new sheet's model for the mode; its search finds nothing once the port is gone.
    virtual std::shared_ptr<KinPersonSheetModel> sheet(KinPersonDraft::Mode mode) = 0;

    virtual void add(QUuid ticket, KinRelation relation, QString anchorId, KinPerson data) = 0;
    virtual void changeParent(QUuid ticket, QString personId, bool father, KinRelation relation, KinPerson data) = 0;
    virtual void edit(QUuid ticket, QString personId, KinPersonEdit edit) = 0;
    virtual void remove(QUuid ticket, QString personId) = 0;

Q_SIGNALS:
    void treeChanged();
    void isSavingChanged();
    void saved(const QUuid& ticket);
    void saveFailed(const QUuid& ticket, const QString& failure);
};

} // namespace qelt
