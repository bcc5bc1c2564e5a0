/*
 * Loads the channel catalog page by page, creates channels, and hands out channel stores that live
 * events and resets then reach. Catalog requests copy the load revision and the account generation
 * before they wait and compare both afterwards, so an answer overtaken by a newer load or a reset
 * changes nothing. load() starts a new revision while loadMore() works within the current one,
 * which is why a reload drops a further page still on its way. Open stores are held weakly:
 * whoever called open() decides how long one lives.
 */
#include "ChannelsStore/ChannelsStore.h"
#include "ChannelDiscovery/ChannelDiscoveryRules.h"

#include "Channels/ChannelRules.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Support/Error.h"
#include "Support/SharedTask.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

namespace qelt {

namespace {

// The waiting job holds only a weak pointer, so a store closed before the job starts is not kept
// alive for it. Once locked, `alive` holds the store until its refresh has ended.
void refreshDetached(const std::shared_ptr<ChannelStore>& store)
{
    std::weak_ptr<ChannelStore> weak = store;
    startDetached([weak]() -> QCoro::Task<void> {
        if (std::shared_ptr<ChannelStore> alive = weak.lock())
            co_await alive->refresh();
    });
}

} // namespace

void ChannelsStore::reloadDetached()
{
    QPointer<ChannelsStore> self(this);
    startDetached([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->load();
    });
}

ChannelsStore::ChannelsStore(ChannelsAPI api, FeedAPI feed, SocketEventRouter* events,
                             ChannelStore::OnListChanged onListChanged, QObject* parent)
    : QObject(parent), m_api(api), m_feed(feed), m_onListChanged(std::move(onListChanged))
{
    if (events) {
        m_subscriptions.push_back(events->subscribeFeed(this, [this](const SocketEvent& event, const FeedEvent& value) {
            receive(event, value);
        }));
        m_subscriptions.push_back(
            events->subscribeConnection(this, [this](const SocketEvent&, const ConnectionEvent& value) {
                if (value.kind == ConnectionEvent::Kind::connected)
                    refreshVisible();
            }));
    }
}

ChannelsStore::~ChannelsStore()
{
    // The lambdas capture `this`; cutting them here, before the members are destroyed, keeps an
    // event from reaching a half-destroyed store.
    for (const QMetaObject::Connection& connection : m_subscriptions)
        QObject::disconnect(connection);
}

QCoro::Task<void> ChannelsStore::load(std::optional<QString> search)
{
    // Only a different search text empties the list at once, so old results do not stand under the
    // new text. No text, or the same one, keeps what is shown.
    if (search && *search != m_search) {
        m_search = *search;
        m_state = FetchState<std::vector<VamoChannel>>::idle();
        m_reachedEnd = false;
    }
    // Makes the pages still in flight stale. A stale loadMore() returns without clearing its flag,
    // so m_loadingMore is cleared for it below.
    const quint64 generation = ++m_loadRevision;
    const quint64 account = m_accountGeneration;
    m_loadingMore = false;
    m_error.reset();
    if (!m_state.value())
        m_state = FetchState<std::vector<VamoChannel>>::loading();
    Q_EMIT stateChanged();
    QPointer<ChannelsStore> self(this);
    try {
        ChannelsAPI api = m_api;
        std::vector<VamoChannel> page = co_await api.catalog(m_search, std::nullopt);
        // `self` has to be tested first: the store may be gone after the wait, and the counters
        // are its members.
        if (!self || generation != m_loadRevision || account != m_accountGeneration)
            co_return;
        // A short page is the last one: 29 channels end the list, while exactly 30 leave it open
        // and cost one more request, whose empty page then ends it.
        m_reachedEnd = int(page.size()) < pageSize;
        m_state = FetchState<std::vector<VamoChannel>>::loaded(std::move(page));
    } catch (const CancellationError&) {
        // Ended, not failed: a load still the newest gives up its loading; a newer one holds it.
        if (!self || generation != m_loadRevision || account != m_accountGeneration || !m_state.isLoading())
            co_return;
        m_state = FetchState<std::vector<VamoChannel>>::idle();
    } catch (...) {
        if (!self || generation != m_loadRevision || account != m_accountGeneration)
            co_return;
        m_error = ChannelRules::error(std::current_exception());
        // With a list on screen a failed reload only sets m_error and the list stays; without one
        // the whole state turns failed.
        if (!m_state.value())
            m_state = FetchState<std::vector<VamoChannel>>::failed(*m_error);
    }
    Q_EMIT stateChanged();
}

QCoro::Task<void> ChannelsStore::loadMore()
{
    const std::vector<VamoChannel> shown = channels();
    // An empty list has no last id to serve as the cursor, so the first page has to come from
    // load().
    if (m_loadingMore || m_reachedEnd || shown.empty())
        co_return;
    const QString cursor = shown.back().id;
    m_loadingMore = true;
    Q_EMIT stateChanged();
    const quint64 generation = m_loadRevision;
    const quint64 account = m_accountGeneration;
    QPointer<ChannelsStore> self(this);
    try {
        ChannelsAPI api = m_api;
        std::vector<VamoChannel> page = co_await api.catalog(m_search, cursor);
        if (!self || generation != m_loadRevision || account != m_accountGeneration)
            co_return;
        std::vector<VamoChannel> longer = channels();
        QSet<QString> ids;
        for (const VamoChannel& channel : longer)
            ids.insert(channel.id);
        // Counted on the page as received, not on what is added: if 30 arrive and remoteChannels()
        // hands back 28, there may still be more.
        const bool full = int(page.size()) >= pageSize;
        for (VamoChannel& channel : ChannelDiscoveryRules::remoteChannels(page, ids))
            longer.push_back(std::move(channel));
        m_state = FetchState<std::vector<VamoChannel>>::loaded(std::move(longer));
        m_reachedEnd = !full;
    } catch (const CancellationError&) {
        // No load began since: the next page may be asked for again.
        if (!self || generation != m_loadRevision || account != m_accountGeneration)
            co_return;
    } catch (...) {
        if (!self || generation != m_loadRevision || account != m_accountGeneration)
            co_return;
        m_error = ChannelRules::error(std::current_exception());
    }
    // Reached after success, cancellation or failure. The stale paths skip it because load() and
    // reset() clear the flag themselves, and by now it may belong to a newer loadMore().
    m_loadingMore = false;
    Q_EMIT stateChanged();
}

QCoro::Task<std::optional<VamoChannel>> ChannelsStore::create(QString name, QString slug, QString description)
{
    if (!ChannelRules::canCreate(name, slug, description)) {
        m_error = invalidCreateText;
        Q_EMIT stateChanged();
        co_return std::nullopt;
    }
    const quint64 account = m_accountGeneration;
    QPointer<ChannelsStore> self(this);
    try {
        ChannelsAPI api = m_api;
        VamoChannel channel = co_await api.create(name, slug, description);
        // Only the account counts here: a list reload during the wait does not make the created
        // channel stale.
        if (!self || account != m_accountGeneration)
            co_return std::nullopt;
        if (m_onListChanged)
            m_onListChanged();
        // load() handles its own failures, so the new channel is returned even when the reload
        // fails and leaves m_error set.
        co_await load();
        co_return channel;
    } catch (const CancellationError&) {
    } catch (...) {
        if (self && account == m_accountGeneration) {
            m_error = ChannelRules::error(std::current_exception());
            Q_EMIT stateChanged();
        }
    }
    co_return std::nullopt;
}

std::shared_ptr<ChannelStore> ChannelsStore::open(const QString& id, std::optional<VamoChannel> seed)
{
    std::erase_if(m_children, [](const std::weak_ptr<ChannelStore>& child) { return child.expired(); });
    if (!seed) {
        for (const VamoChannel& channel : channels()) {
            if (channel.id == id) {
                seed = channel;
                break;
            }
        }
    }
    auto store = std::make_shared<ChannelStore>(id, m_api, m_feed, std::move(seed), m_onListChanged);
    m_children.push_back(store);
    return store;
}

// Strong pointers keep each store alive while the caller walks the result, and a call made
// meanwhile that changes m_children, such as open(), does not disturb that walk.
std::vector<std::shared_ptr<ChannelStore>> ChannelsStore::openStores() const
{
    std::vector<std::shared_ptr<ChannelStore>> stores;
    for (const std::weak_ptr<ChannelStore>& child : m_children) {
        if (std::shared_ptr<ChannelStore> store = child.lock())
            stores.push_back(std::move(store));
    }
    return stores;
}

void ChannelsStore::reset()
{
    ++m_loadRevision;
    ++m_accountGeneration;
    // Must come before m_children is cleared, since the registry is the only way from here to the
    // open stores.
    for (const std::shared_ptr<ChannelStore>& store : openStores())
        store->invalidate();
    m_children.clear();
    m_state = FetchState<std::vector<VamoChannel>>::idle();
    m_search.clear();
    m_loadingMore = m_reachedEnd = false;
    m_error.reset();
    Q_EMIT stateChanged();
}

void ChannelsStore::refreshVisible()
{
    if (m_isVisible)
        reloadDetached();
    for (const std::shared_ptr<ChannelStore>& store : openStores()) {
        if (store->isVisible())
            refreshDetached(store);
    }
}

void ChannelsStore::refreshChannel(const QString& channelId)
{
    if (m_isVisible)
        reloadDetached();
    for (const std::shared_ptr<ChannelStore>& store : openStores()) {
        if (store->id() == channelId && store->isVisible())
            refreshDetached(store);
    }
}

void ChannelsStore::receive(const SocketEvent& event, const FeedEvent& value)
{
    if (const auto* updated = std::get_if<FeedEvent::ChannelUpdated>(&value.value)) {
        if (updated->channelId)
            refreshChannel(*updated->channelId);
        return;
    }
    if (const auto* member = std::get_if<FeedEvent::ChannelMemberUpdated>(&value.value)) {
        if (member->channelId)
            refreshChannel(*member->channelId);
        return;
    }
    // These kinds go to each open store, visible or not, while the two above only refresh what is
    // visible. Other kinds end here.
    const bool channelEvent = std::holds_alternative<FeedEvent::PostDeleted>(value.value)
        || std::holds_alternative<FeedEvent::PostReaction>(value.value)
        || std::holds_alternative<FeedEvent::CommentNew>(value.value)
        || std::holds_alternative<FeedEvent::CommentDeleted>(value.value)
        || std::holds_alternative<FeedEvent::CommentReaction>(value.value);
    if (!channelEvent)
        return;
    for (const std::shared_ptr<ChannelStore>& store : openStores())
        store->receive(event, value);
}

} // namespace qelt
