/*
 * Holds the administrator's queue of open complaints: loads it, extends it page by page, and takes
 * entries out as they are resolved. Refreshes asked for by socket events, by the caller or after a
 * resolve go through one coalescer. Requests may outlast a change of user, so load(), loadMore()
 * and resolve() remember the reset revision before waiting and compare it afterwards; load() also
 * compares the edit counter. After each wait the store itself may be gone, so the weak pointer is
 * checked before a member is touched.
 */
#include "SafetyStores/AdminReportsStore.h"

#include "Api/APIClient.h"
#include "SafetyStores/SafetyTexts.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {

// items() returns a reference, so the empty case needs a list that outlives the call.
const std::vector<AdminReport>& none()
{
    static const std::vector<AdminReport> empty;
    return empty;
}

} // namespace

AdminReportsStore::AdminReportsStore(std::optional<SafetyAPI> api, SocketEventRouter* events,
                                     std::function<bool()> isAdmin, QObject* parent)
    : QObject(parent), m_api(std::move(api)), m_isAdmin(std::move(isAdmin)),
      m_loads(Coalescer::Work([self = QPointer<AdminReportsStore>(this)](CancelToken cancel) {
                  // The work holds a weak pointer instead of this, so loadIfThere() can notice
                  // that the store is gone.
                  return loadIfThere(self, std::move(cancel));
              }),
              Coalescer::Start::atOnce)
{
    if (events) {
        events->subscribeOther(this, [this](const SocketEvent& event, const OtherEvent&) {
            if (event.name == u"report:new")
                refreshSoon();
        });
        // Complaints announced while the connection was down would otherwise be missed, so a new
        // connection asks for the list again.
        events->subscribeConnection(this, [this](const SocketEvent&, const ConnectionEvent& event) {
            if (event.kind == ConnectionEvent::Kind::connected)
                refreshSoon();
        });
    }
}

const std::vector<AdminReport>& AdminReportsStore::items() const
{
    const auto* loaded = std::get_if<State::Loaded>(&m_state.state);
    return loaded ? loaded->value : none();
}

void AdminReportsStore::refreshSoon()
{
    if (isAdmin())
        m_loads.schedule();
}

QCoro::Task<void> AdminReportsStore::refresh()
{
    // The caller gets a task to await either way: a finished one for a user who is not an
    // administrator, otherwise one that ends when the coalescer is idle.
    if (!isAdmin())
        return []() -> QCoro::Task<void> { co_return; }();
    m_loads.schedule();
    return m_loads.idle();
}

QCoro::Task<void> AdminReportsStore::loadIfThere(QPointer<AdminReportsStore> self, CancelToken cancel)
{
    if (!self)
        co_return;
    auto loading = self->load(std::move(cancel));
    co_await std::move(loading);
}

QCoro::Task<void> AdminReportsStore::load(CancelToken cancel)
{
    if (!m_api)
        co_return;
    // With a list already loaded the state is left alone, so a refresh does not replace the
    // visible queue with a loading screen.
    if (!m_state.value())
        setState(State::loading());
    // Both counters are copied before the wait; comparing them later shows whether reset() or
    // resolve() ran in between.
    const quint64 revision = m_resetRevision;
    const quint64 edits = m_edits;
    // The copy lives in the coroutine's frame, so the request does not depend on the store staying
    // alive.
    const SafetyAPI api = *m_api;
    // The request runs to its end even after a reset: its answer is dropped by revision.
    (void)cancel;
    const TaskContext ctx(api.client().requestSession(), CancelToken());
    QPointer<AdminReportsStore> self(this);
    AdminReportsPage page;
    std::exception_ptr failure;
    try {
        auto fetching = api.adminReports(AdminReportFilter::open, std::nullopt, pageSize, ctx);
        page = co_await std::move(fetching);
    } catch (...) {
        // The failure is only kept here, so that the checks for a vanished store, a reset and an
        // edit come before it is shown.
        failure = std::current_exception();
    }
    if (!self || m_resetRevision != revision)
        co_return;
    // A complaint resolved meanwhile would come back with this answer; the load the
    // resolve asked for brings the list.
    if (m_edits != edits)
        co_return;
    if (failure) {
        // A failed refresh is shown only when there is no list to keep.
        if (!m_state.value())
            setState(State::failed(SafetyTexts::errorText(failure)));
        co_return;
    }
    m_nextBefore = page.nextBefore;
    // The count is of what the page lists; "+" on the badge says there is more.
    const qint64 count = qint64(page.items.size());
    setState(State::loaded(std::move(page.items)));
    setOpenCount(count);
}

QCoro::Task<void> AdminReportsStore::loadMore()
{
    if (!m_api || !m_nextBefore || m_loadingMore)
        co_return;
    // Set before the wait, so a second call during the request returns at once and the same page
    // is not asked for twice.
    m_loadingMore = true;
    Q_EMIT stateChanged();
    const quint64 revision = m_resetRevision;
    const SafetyAPI api = *m_api;
    const TaskContext ctx(api.client().requestSession(), CancelToken());
    QPointer<AdminReportsStore> self(this);
    AdminReportsPage page;
    std::exception_ptr failure;
    try {
        auto fetching = api.adminReports(AdminReportFilter::open, m_nextBefore, pageSize, ctx);
        page = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the failure and revision checks: reset() does not clear it, and a flag left
    // set would block later pages.
    m_loadingMore = false;
    if (failure || m_resetRevision != revision) {
        Q_EMIT stateChanged();
        co_return;
    }
    // Taken after the wait, so a complaint resolved during the request is not brought back from an
    // older copy of the list.
    std::vector<AdminReport> joined = items();
    QSet<QString> known;
    known.reserve(qsizetype(joined.size()));
    for (const AdminReport& r : joined)
        known.insert(r.id);
    // Pages can overlap when the queue moves: with a, b on hand and b, c arriving, only c is
    // added.
    for (AdminReport& r : page.items)
        if (!known.contains(r.id))
            joined.push_back(std::move(r));
    m_nextBefore = page.nextBefore;
    const qint64 length = qint64(joined.size());
    setState(State::loaded(std::move(joined)));
    // setState() is silent when the page added nothing, yet the loading flag has changed, so the
    // signal is sent here as well.
    Q_EMIT stateChanged();
    setOpenCount(std::max(m_openCount, length));
}

QCoro::Task<std::optional<QString>> AdminReportsStore::resolve(AdminReport report, AdminReportAction action)
{
    // A complaint already being resolved is not sent twice. The nullopt returned here is the same
    // as for success; text comes back only for a failure.
    if (!m_api || m_busy.contains(report.id))
        co_return std::nullopt;
    const quint64 revision = m_resetRevision;
    const SafetyAPI api = *m_api;
    const TaskContext ctx(api.client().requestSession(), CancelToken());
    QPointer<AdminReportsStore> self(this);
    m_busy.insert(report.id);
    Q_EMIT busyChanged();
    JSONValue answer;
    std::exception_ptr failure;
    try {
        auto sending = api.resolve(report.id, action, ctx);
        answer = co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return failure ? std::optional<QString>(AdminReportsTexts::failed(SafetyTexts::errorText(failure)))
                          : std::nullopt;
    // Released before the failure check, so a failed attempt can be repeated.
    m_busy.remove(report.id);
    Q_EMIT busyChanged();
    if (failure)
        co_return AdminReportsTexts::failed(SafetyTexts::errorText(failure));
    // Another user's queue since: it is not touched, and nothing is reloaded for it.
    if (m_resetRevision != revision)
        co_return std::nullopt;
    const qint64 closed = answer.object() ? answer["closedReports"].intValue().value_or(0) : 0;
    // One deletion or ban may close several complaints. When the server reports two or more, the
    // rows about the same target go too; after a dismissal only the chosen row goes.
    const bool siblings = action != AdminReportAction::dismiss && closed >= 2;
    std::vector<AdminReport> rest;
    for (const AdminReport& r : items()) {
        if (r.id == report.id)
            continue;
        if (siblings && r.targetTypeRaw == report.targetTypeRaw && r.targetId == report.targetId)
            continue;
        rest.push_back(r);
    }
    // Has to come before schedule(): a load on its way then drops its older answer, while the one
    // asked for below starts from the new number.
    ++m_edits;
    setState(State::loaded(std::move(rest)));
    // An answer of 0 or 1 still lowers the count by one, for the row just removed: from 10, closed
    // 3 gives 7 and closed 0 gives 9. The count does not go below zero.
    setOpenCount(std::max<qint64>(0, m_openCount - (closed >= 2 ? closed : 1)));
    m_loads.schedule();
    co_return std::nullopt;
}

// Fills the store from a given list without a request, setting the same cursor, state and count as
// a load.
void AdminReportsStore::showPreview(std::vector<AdminReport> list, std::optional<QString> nextBefore)
{
    m_nextBefore = std::move(nextBefore);
    const qint64 count = qint64(list.size());
    setState(State::loaded(std::move(list)));
    setOpenCount(count);
}

void AdminReportsStore::reset()
{
    // Makes the answers still awaited by load(), loadMore() and resolve() recognisable as
    // belonging to the former user.
    ++m_resetRevision;
    // The load on its way is another user's: its answer is dropped, and none is owed after it.
    m_loads.cancel();
    m_nextBefore.reset();
    setState(State::idle());
    setOpenCount(0);
}

// An equal state sends no signal. On a change the member is set first, so a slot reading items()
// sees the new list.
void AdminReportsStore::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void AdminReportsStore::setOpenCount(qint64 count)
{
    if (count == m_openCount)
        return;
    m_openCount = count;
    Q_EMIT openCountChanged();
}

} // namespace qelt
