/*
 * Adapts a formal tree store to the port the tree views use. Reads go straight to the store and
 * its change signals are passed on as the port's own, while refresh and submit run as coroutines
 * in m_tasks. Each coroutine holds a share of the store, and a submission's outcome returns as a
 * signal with the caller's ticket.
 */
#include "TreeStorePorts/TreeStorePorts.h"

#include "CommunityKit/CommunityText.h"
#include "TreeStores/FormalTreeStore.h"

#include <QtCore/QPointer>

namespace qelt {

// The unique_ptr becomes a shared_ptr so that running coroutines can keep the store alive after
// the port has gone.
StoreFormalTree::StoreFormalTree(std::unique_ptr<FormalTreeStore> store, QObject* parent)
    : FormalTreePort(parent), m_store(std::move(store))
{
    connect(m_store.get(), &FormalTreeStore::treeChanged, this, &FormalTreePort::treeChanged);
    connect(m_store.get(), &FormalTreeStore::loadErrorChanged, this, &FormalTreePort::loadErrorChanged);
}

// Members are destroyed in reverse order: m_tasks ends its coroutines first, then this share of
// the store is released.
StoreFormalTree::~StoreFormalTree() = default;

const std::optional<FamilyTree>& StoreFormalTree::tree() const { return m_store->tree(); }
const std::optional<FormalTreeLayout>& StoreFormalTree::layout() const { return m_store->layout(); }
std::optional<QString> StoreFormalTree::loadError() const { return m_store->loadError(); }

void StoreFormalTree::load()
{
    m_store->load();
}

void StoreFormalTree::refresh()
{
    // The store's failure shows in the tab; nothing follows the wait here.
    std::shared_ptr<FormalTreeStore> store = m_store;
    m_tasks.start([store](CancelToken) -> QCoro::Task<void> {
        auto refreshing = store->refresh();
        co_await std::move(refreshing);
    });
}

void StoreFormalTree::submit(QUuid ticket, TreePersonDraft draft)
{
    QPointer<StoreFormalTree> self(this);
    std::shared_ptr<FormalTreeStore> store = m_store;
    m_tasks.start([self, store, ticket, draft](CancelToken cancel) -> QCoro::Task<void> {
        // The failure is kept and reported after the try block, so an exception thrown by a slot
        // of submitted is not taken for a failed submission.
        std::exception_ptr failure;
        try {
            auto sending = store->submit(draft);
            co_await std::move(sending);
        } catch (...) {
            failure = std::current_exception();
        }
        // Both checks are needed: a QPointer is cleared only in QObject's destructor, after
        // m_tasks has been destroyed. A cancelled submission emits neither signal, so its ticket
        // gets no answer.
        if (cancel.isCancelled() || !self)
            co_return;
        if (!failure)
            Q_EMIT self->submitted(ticket);
        else if (!CommunityText::isCancellation(failure))
            Q_EMIT self->submitFailed(ticket, CommunityText::error(failure));
    });
}

} // namespace qelt
