/*
 * Runs the reads of a details store through one coalescer, made on first use, so that overlapping
 * requests share a run. load() and refreshSoon() ask for a read only while the store is current,
 * and refresh() also waits for the runs to end. The outcome shows through the loading and error
 * setters, which signal real changes only.
 */
#include "CommunityKit/RemoteDetailsStore.h"

#include "CommunityKit/CommunityText.h"

namespace qelt {

RemoteDetailsStoreBase::RemoteDetailsStoreBase(std::shared_ptr<CommunityContext> context, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
    // The account's end stops the reads; an answer still on its way is dropped.
    if (m_context)
        m_ended = connect(m_context.get(), &CommunityContext::ended, this, [this] {
            if (m_refresher)
                m_refresher->cancel();
        });
}

RemoteDetailsStoreBase::~RemoteDetailsStoreBase() { disconnect(m_ended); }

Coalescer& RemoteDetailsStoreBase::refresher()
{
    if (!m_refresher) {
        QPointer<RemoteDetailsStoreBase> self(this);
        // The closure holds a guarded pointer, and work() tests it before reading, so a run that
        // starts after the store is gone does nothing.
        m_refresher = std::make_unique<Coalescer>(Coalescer::Work([self](CancelToken) { return work(self); }));
    }
    return *m_refresher;
}

QCoro::Task<void> RemoteDetailsStoreBase::work(QPointer<RemoteDetailsStoreBase> self)
{
    if (self)
        co_await self->performRead();
}

TaskContext RemoteDetailsStoreBase::requestContext() const
{
    return m_context ? m_context->taskContext() : TaskContext();
}

void RemoteDetailsStoreBase::load()
{
    if (!isCurrent())
        return;
    // Applied on each load of a current store, even when no read follows.
    applySaved();
    // Unlike refreshSoon(), a load during a run marks no rerun.
    if (m_readOnce || refresher().isRunning())
        return;
    refresher().schedule();
}

void RemoteDetailsStoreBase::refreshSoon()
{
    if (isCurrent())
        refresher().schedule();
}

QCoro::Task<void> RemoteDetailsStoreBase::refresh()
{
    refreshSoon();
    // Scheduled first, as idle() ends at once when nothing runs. The QCoro task starts right here
    // and takes its weak hold on the coalescer's state, so the wait itself no longer needs the
    // store.
    auto waiting = refresher().idle();
    co_await std::move(waiting);
}

void RemoteDetailsStoreBase::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
    Q_EMIT stateChanged();
}

void RemoteDetailsStoreBase::setLoadError(std::optional<QString> error)
{
    // The same error twice in a row signals once; a change emits its own signal and then the
    // general one.
    if (m_loadError == error)
        return;
    m_loadError = std::move(error);
    Q_EMIT loadErrorChanged();
    Q_EMIT stateChanged();
}

void RemoteDetailsStoreBase::failed(const std::exception_ptr& failure)
{
    // A cancelled read leaves the last error as it was.
    if (!failure || CommunityText::isCancellation(failure))
        return;
    setLoadError(CommunityText::error(failure));
}

} // namespace qelt
