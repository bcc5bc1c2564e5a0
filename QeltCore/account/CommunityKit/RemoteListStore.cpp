/*
 * Runs the life of a server list that a subclass fills. Load, refresh and the subscribed events
 * bind a sign-in through prepareSession, then schedule the coalescer, whose work calls the
 * subclass's performFetch. Late answers are kept out by two values, the bound sign-in and the
 * generation number: a fetch copies both before it waits and asks isCurrent with the copies before
 * it writes.
 */
#include "CommunityKit/RemoteListStore.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

RemoteListStoreBase::RemoteListStoreBase(std::shared_ptr<CommunityContext> context, SessionHooks hooks,
                                         QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_hooks(std::move(hooks))
{
    // Without a capture hook both hooks are built on the context, replacing an isCurrent given
    // alone. They hold the context weakly, so the hooks do not keep it alive.
    if (m_context && !m_hooks.capture) {
        std::weak_ptr<CommunityContext> weak = m_context;
        m_hooks.capture = [weak]() -> std::optional<APIRequestSession> {
            auto context = weak.lock();
            return context ? context->session() : std::nullopt;
        };
        m_hooks.isCurrent = [weak](const APIRequestSession&) {
            auto context = weak.lock();
            return context && context->isCurrent();
        };
    }
    // The account's end stops the refreshes; answers on their way are dropped by the checks.
    if (m_context)
        m_subscriptions.push_back(connect(m_context.get(), &CommunityContext::ended, this, [this] {
            if (m_refresher)
                m_refresher->cancel();
        }));
}

RemoteListStoreBase::~RemoteListStoreBase()
{
    // This body runs before the members are destroyed, while QObject cuts its connections only
    // afterwards. Cutting them here keeps a late event from reaching a half-destroyed store.
    for (const QMetaObject::Connection& connection : m_subscriptions)
        disconnect(connection);
}

Coalescer& RemoteListStoreBase::refresher()
{
    if (!m_refresher) {
        // The QPointer turns null when the store is deleted, so a run that starts after that does
        // nothing.
        QPointer<RemoteListStoreBase> self(this);
        m_refresher = std::make_unique<Coalescer>(Coalescer::Work([self](CancelToken) { return work(self); }));
    }
    return *m_refresher;
}

QCoro::Task<void> RemoteListStoreBase::work(QPointer<RemoteListStoreBase> self)
{
    if (self)
        co_await self->performFetch();
}

bool RemoteListStoreBase::isCurrent(const std::optional<APIRequestSession>& session, quint64 generation) const
{
    if (generation != m_generation)
        return false;
    if (m_context && m_context->hasEnded())
        return false;
    // With no sign-in bound, only the generation and the context's end count.
    if (!session)
        return true;
    if (!m_hooks.isCurrent || !m_hooks.isCurrent(*session))
        return false;
    return !(m_context && m_context->taskContext().isCancelled());
}

bool RemoteListStoreBase::prepareSession()
{
    if (m_hooks.capture) {
        if (m_context && m_context->taskContext().isCancelled())
            return false;
        // The flag, not the session, records that capture ran, so a capture that gave none is not
        // repeated either. resetList clears it.
        if (!m_sessionTaken) {
            m_boundSession = m_hooks.capture();
            m_sessionTaken = true;
        }
    }
    return isCurrent(m_boundSession, m_generation);
}

TaskContext RemoteListStoreBase::requestContext() const
{
    const TaskContext ctx = m_context ? m_context->taskContext() : TaskContext();
    return m_boundSession ? ctx.binding(*m_boundSession) : ctx;
}

void RemoteListStoreBase::checkCurrent() const
{
    if (m_context && !m_context->isCurrent())
        throw CancellationError();
}

void RemoteListStoreBase::publish(const CommunityChange& change) const
{
    if (m_context)
        m_context->publish(change);
}

void RemoteListStoreBase::load()
{
    if (!prepareSession())
        return;
    const std::optional<APIRequestSession> session = m_boundSession;
    const quint64 generation = m_generation;
    if (!hasItems()) {
        applySaved(requestContext());
        // Showing the saved list signals listeners, and one may call resetList. The generation
        // then goes from, say, 0 to 1 while the copy still holds 0, and this load stops.
        if (!isCurrent(session, generation))
            return;
    }
    if (isCurrent(session, generation) && !m_fetchedOnce && !refresher().isRunning())
        refresher().schedule();
}

void RemoteListStoreBase::refreshSoon()
{
    // Unlike load, this does not look at m_fetchedOnce, so it fetches again after a success.
    if (prepareSession())
        refresher().schedule();
}

QCoro::Task<void> RemoteListStoreBase::refresh()
{
    if (!prepareSession())
        co_return;
    refresher().schedule();
    QPointer<RemoteListStoreBase> self(this);
    auto waiting = refresher().idle();
    // The store may be deleted during the wait, so no member is used after it.
    co_await std::move(waiting);
    Q_UNUSED(self);
}

void RemoteListStoreBase::resetList()
{
    // Raised first, so a fetch still waiting fails isCurrent when it resumes. It then skips its
    // own setLoading(false) too, which is why the reset does that below.
    ++m_generation;
    if (m_refresher)
        m_refresher->cancel();
    m_boundSession.reset();
    m_sessionTaken = false;
    clearItems();
    m_fetchedOnce = false;
    setLoadError(std::nullopt);
    setLoading(false);
    if (!m_busyIds.isEmpty() || !m_busyCount.isEmpty()) {
        m_busyIds.clear();
        m_busyCount.clear();
        Q_EMIT busyIdsChanged();
        Q_EMIT stateChanged();
    }
}

void RemoteListStoreBase::reloadOn(CommunityBus& bus, CommunityBus::Test when)
{
    m_subscriptions.push_back(bus.subscribe(this, std::move(when), [this](const CommunityChange&) { refreshSoon(); }));
}

void RemoteListStoreBase::reloadOnEvents(SocketEventRouter& events, std::function<bool(const CommunityEvent&)> test,
                                         OnReconnect reconnect)
{
    if (test)
        m_subscriptions.push_back(events.subscribeCommunity(
            this, [this, test = std::move(test)](const SocketEvent&, const CommunityEvent& event) {
                if (test(event))
                    refreshSoon();
            }));
    m_subscriptions.push_back(
        events.subscribeConnection(this, [this, reconnect](const SocketEvent&, const ConnectionEvent& link) {
            // A list never shown is not reloaded on reconnection, unless asked.
            if (link.kind == ConnectionEvent::Kind::connected && (hasItems() || reconnect == OnReconnect::always))
                refreshSoon();
        }));
}

void RemoteListStoreBase::markBusy(const QString& id)
{
    // A new id starts at 0, so only its first mark signals. Two marks count 1, 2 and two clears 1,
    // 0: the id leaves busyIds on the second clear.
    if (++m_busyCount[id] == 1) {
        m_busyIds.insert(id);
        Q_EMIT busyIdsChanged();
        Q_EMIT stateChanged();
    }
}

void RemoteListStoreBase::clearBusy(const QString& id)
{
    auto found = m_busyCount.find(id);
    // resetList may have dropped the counts while an operation ran, so its clear can find nothing.
    if (found == m_busyCount.end())
        return;
    if (--*found > 0)
        return;
    m_busyCount.erase(found);
    m_busyIds.remove(id);
    Q_EMIT busyIdsChanged();
    Q_EMIT stateChanged();
}

void RemoteListStoreBase::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
    Q_EMIT stateChanged();
}

void RemoteListStoreBase::setLoadError(std::optional<QString> error)
{
    if (m_loadError == error)
        return;
    m_loadError = std::move(error);
    Q_EMIT loadErrorChanged();
    Q_EMIT stateChanged();
}

void RemoteListStoreBase::failed(const std::exception_ptr& failure)
{
    if (CommunityText::isCancellation(failure))
        return;
    setLoadError(CommunityText::error(failure));
}

} // namespace qelt
