/*
 * Shows the remembered first page at construction, then replaces it with the server's and appends
 * older pages on demand. load(), refresh() and loadMore() go through fetchPage(), which requests
 * the JSON, reads it on the m_reader worker and marks the result dropped if the account or the
 * store ended meanwhile. m_requestId decides which answer still counts: first-page requests raise
 * it, and an answer holding an older number is discarded. Setters store first and signal only on a
 * change.
 */
#include "CallHistory/CallsLogStore.h"

#include "Support/AwaitOnWorker.h"
#include "Support/SharedTask.h"

#include <QtCore/QPointer>

namespace qelt {

CallsLogStore::CallsLogStore(CallsLogRepository repository, std::function<void()> onMissedChanged, QObject* parent)
    : CallsLogPort(parent), m_repository(std::move(repository)), m_onMissedChanged(std::move(onMissedChanged))
{
    if (auto saved = m_repository.saved()) {
        applyFirstPage(std::move(*saved));
        // Set after applyFirstPage() has turned loading off, so the saved rows show without
        // progress while needsLoad() stays true.
        m_showingSaved = true;
    }
}

bool CallsLogStore::shouldLoadMore(qint64 appearedIndex) const
{
    // True for the last five rows: with 30 items, from index 25. The signed cast matters for short
    // lists: 3 items give -2, so each row qualifies, where unsigned arithmetic would wrap.
    return m_nextBefore && appearedIndex >= qint64(m_items.size()) - 5;
}

QCoro::Task<CallsLogStore::Fetched> CallsLogStore::fetchPage(std::optional<QString> before)
{
    // Copies taken before the first wait, so the account can still be checked and the closure
    // stays alive once the store is gone.
    const AccountLifetime account = m_repository.account;
    const auto get = m_repository.get;
    QPointer<CallsLogStore> self(this);
    std::optional<JSONValue> json;
    try {
        json = co_await get(CallsLogRepository::historyPath, CallsLogRepository::historyQuery(before, std::nullopt));
    } catch (...) {
        // A failure after the account ended counts as dropped, so it raises no error message.
        co_return Fetched{std::nullopt, !self || !account.alive()};
    }
    if (!self || !account.alive())
        co_return Fetched{std::nullopt, true};
    const Date now = Date::now();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Named, not written inside the co_await: GCC 12 destroys such a closure twice.
    auto read = [json = std::move(*json), now, zone] { return CallsLogPage::fromJSON(json, now, zone); };
    // The closure holds only values, so the worker touches nothing of the store. The check above
    // must come first, because m_reader belongs to the store.
    auto reading = awaitOnWorker(self->m_reader, std::move(read));
    CallsLogPage page = co_await std::move(reading);
    // A sign-out while the page was read drops it as well.
    if (!self || !account.alive())
        co_return Fetched{std::nullopt, true};
    co_return Fetched{std::move(page), false};
}

void CallsLogStore::requestLoad() { SharedTask::run(load()); }

void CallsLogStore::requestRefresh() { SharedTask::run(refresh()); }

void CallsLogStore::requestOlder() { SharedTask::run(loadMore()); }

QCoro::Task<void> CallsLogStore::load()
{
    // Overtakes what is still running: if this load takes 1 and a refresh then takes 2, the answer
    // for 1 is discarded.
    const qint64 ticket = ++m_requestId;
    setLoading(!m_showingSaved);
    setError(std::nullopt);
    QPointer<CallsLogStore> self(this);
    Fetched fetched = co_await fetchPage(std::nullopt);
    if (!self || fetched.dropped || self->m_requestId != ticket)
        co_return;
    auto& page = fetched.page;
    if (!page) {
        self->setLoading(false);
        // A loadMore() overtaken by this load returns without clearing its flag, so it is cleared
        // here.
        self->setLoadingMore(false);
        // With the saved page on screen the failure stays silent, and needsLoad() remains true so
        // the load can be tried again.
        if (!self->m_showingSaved)
            self->setError(loadError);
        co_return;
    }
    self->applyFirstPage(std::move(*page));
    self->m_showingSaved = false;
    if (self->m_onMissedChanged)
        self->m_onMissedChanged();
}

QCoro::Task<void> CallsLogStore::refresh()
{
    const qint64 ticket = ++m_requestId;
    QPointer<CallsLogStore> self(this);
    Fetched fetched = co_await fetchPage(std::nullopt);
    auto& page = fetched.page;
    if (!self || fetched.dropped || self->m_requestId != ticket || !page)
        co_return;
    // Replaces the whole list, older pages included, and starts paging again from the first page's
    // cursor.
    self->applyFirstPage(std::move(*page));
    if (self->m_onMissedChanged)
        self->m_onMissedChanged();
}

QCoro::Task<void> CallsLogStore::loadMore()
{
    if (!m_nextBefore || m_loadingMore || m_loading || m_error)
        co_return;
    // Read, not raised: an older page must not cancel a first-page request, but is itself
    // discarded if one starts meanwhile, since its rows would no longer follow on from the list.
    const qint64 ticket = m_requestId;
    setLoadingMore(true);
    QPointer<CallsLogStore> self(this);
    Fetched fetched = co_await fetchPage(m_nextBefore);
    if (!self || fetched.dropped || self->m_requestId != ticket)
        co_return;
    auto& page = fetched.page;
    // On failure the cursor stays put and no error is set, so the same page can be requested
    // again. A page without nextBefore ends the paging.
    if (page) {
        self->m_items.insert(self->m_items.end(), std::make_move_iterator(page->items.begin()),
                             std::make_move_iterator(page->items.end()));
        Q_EMIT self->itemsChanged();
        if (self->m_nextBefore != page->nextBefore) {
            self->m_nextBefore = page->nextBefore;
            Q_EMIT self->nextBeforeChanged();
        }
    }
    self->setLoadingMore(false);
}

void CallsLogStore::applyFirstPage(CallsLogPage page)
{
    m_items = std::move(page.items);
    Q_EMIT itemsChanged();
    if (m_nextBefore != page.nextBefore) {
        m_nextBefore = std::move(page.nextBefore);
        Q_EMIT nextBeforeChanged();
    }
    setLoading(false);
    setLoadingMore(false);
    setError(std::nullopt);
}

void CallsLogStore::setLoading(bool value)
{
    if (m_loading == value)
        return;
    m_loading = value;
    Q_EMIT loadingChanged();
}

void CallsLogStore::setLoadingMore(bool value)
{
    if (m_loadingMore == value)
        return;
    m_loadingMore = value;
    Q_EMIT loadingMoreChanged();
}

void CallsLogStore::setError(std::optional<QString> value)
{
    if (m_error == value)
        return;
    m_error = std::move(value);
    Q_EMIT errorChanged();
}

} // namespace qelt
