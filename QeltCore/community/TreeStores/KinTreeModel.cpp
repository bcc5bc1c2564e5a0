/*
 * Gives the views a port over the kin tree store. Reads are forwarded directly, while add,
 * changeParent, edit and remove each wrap one store call and pass it to save, which runs it as a
 * job and reports the outcome with the caller's ticket, so a view can tell its own change from
 * others. The changed tree itself arrives through the store's forwarded signals.
 */
#include "TreeStores/KinTreeModel.h"

#include "CommunityKit/PortJobs.h"
#include "TreeStores/KinTreeStore.h"
#include "Trees/KinPersonSheetModel.h"

#include <QtCore/QPointer>

namespace qelt {

KinTreeModel& KinTreeModel::of(KinTreeStore& store)
{
    // The store keeps no pointer to its port; the port is found again among its direct children.
    if (auto* made = store.findChild<KinTreeModel*>(QString(), Qt::FindDirectChildrenOnly))
        return *made;
    // The constructor passes the store on as parent, which owns the port and lets the next call
    // find it.
    return *new KinTreeModel(store);
}

KinTreeModel::KinTreeModel(KinTreeStore& store) : KinTreePort(&store), m_store(store)
{
    connect(&store, &KinTreeStore::treeChanged, this, &KinTreePort::treeChanged);
    connect(&store, &KinTreeStore::isSavingChanged, this, &KinTreePort::isSavingChanged);
}

// Children are deleted after the store's own destructor body has run, so nothing here may use
// m_store.
KinTreeModel::~KinTreeModel() = default;

const std::optional<KinTree>& KinTreeModel::tree() const { return m_store.tree(); }
bool KinTreeModel::isSaving() const { return m_store.isSaving(); }
bool KinTreeModel::isOwn(const KinPerson& person) const { return m_store.isOwn(person); }
FamilyPrefs KinTreeModel::familyPrefs(const QString& familyId) const { return m_store.familyPrefs(familyId); }

std::shared_ptr<KinPersonSheetModel> KinTreeModel::sheet(KinPersonDraft::Mode mode)
{
    return m_store.sheetModel(std::move(mode));
}

void KinTreeModel::save(QUuid ticket, std::function<QCoro::Task<void>(KinTreeStore&)> change)
{
    // The job checks this pointer rather than using m_store, and ends as cancelled if the store
    // has gone before it starts.
    QPointer<KinTreeStore> store(&m_store);
    runPortJob<KinTreeModel>(
        this, m_tasks,
        [store, change = std::move(change)]() -> QCoro::Task<void> {
            if (!store)
                throw CancellationError();
            // The changes are coroutine lambdas that read their captures from the function object,
            // so `change` has to stay alive, as part of this closure, until the await is over.
            co_await change(*store);
        },
        [ticket](KinTreeModel& self, const std::exception_ptr& failure) {
            // When wordedFailure returns no words, neither signal is sent, so a view must not
            // count on an answer to every ticket.
            if (!failure)
                Q_EMIT self.saved(ticket);
            else if (const QString words = wordedFailure(failure); !words.isEmpty())
                Q_EMIT self.saveFailed(ticket, words);
        });
}

void KinTreeModel::add(QUuid ticket, KinRelation relation, QString anchorId, KinPerson data)
{
    // Captured by value, because the parameters of add may be gone by the time the job reads them.
    save(ticket, [relation, anchorId, data](KinTreeStore& store) -> QCoro::Task<void> {
        auto adding = store.add(relation, anchorId, data);
        co_await std::move(adding);
    });
}

void KinTreeModel::changeParent(QUuid ticket, QString personId, bool father, KinRelation relation, KinPerson data)
{
    save(ticket, [personId, father, relation, data](KinTreeStore& store) -> QCoro::Task<void> {
        auto changing = store.changeParent(personId, father, relation, data);
        co_await std::move(changing);
    });
}

void KinTreeModel::edit(QUuid ticket, QString personId, KinPersonEdit edit)
{
    save(ticket, [personId, edit](KinTreeStore& store) -> QCoro::Task<void> {
        auto editing = store.edit(personId, edit);
        co_await std::move(editing);
    });
}

void KinTreeModel::remove(QUuid ticket, QString personId)
{
    save(ticket, [personId](KinTreeStore& store) -> QCoro::Task<void> {
        auto removing = store.remove(personId);
        co_await std::move(removing);
    });
}

} // namespace qelt
