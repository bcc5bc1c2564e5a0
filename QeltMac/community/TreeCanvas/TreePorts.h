#pragma once
// What the tree views see of a family's formal tree, as a port: the tree and its layout by
// getters, announced by their signals; an operation starts its work and returns at once,
// and a proposal's outcome comes back under the ticket it was sent with. The container's
// port does the work over the family's store.

#include "Trees/FamilyTree.h"
#include "Trees/FormalTreeLayout.h"
#include "Trees/TreeChangeRequest.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace qelt {

class FormalTreePort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FormalTreePort() override;

    virtual const std::optional<FamilyTree>& tree() const = 0;
    virtual const std::optional<FormalTreeLayout>& layout() const = 0;
    virtual std::optional<QString> loadError() const = 0;

    // Shows the remembered tree when none is shown; fetches until one fetch has succeeded.
    virtual void load() = 0;
    virtual void refresh() = 0;
    // Sends the draft as a change request: submitted, or submitFailed with the failure's
    // words; a cancelled one says nothing.
    virtual void submit(QUuid ticket, TreePersonDraft draft) = 0;

Q_SIGNALS:
    void treeChanged();
    void loadErrorChanged();
    void submitted(const QUuid& ticket);
    void submitFailed(const QUuid& ticket, const QString& failure);
};

} // namespace qelt
