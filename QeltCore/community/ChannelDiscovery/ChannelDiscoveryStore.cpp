#include "ChannelDiscovery/ChannelDiscoveryStore.h"
#include "ChannelDiscovery/ChannelDiscoveryRules.h"

#include "SocketRouting/SocketEventRouter.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"
#include "Support/SharedTask.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {

const QString pinnedField = QStringLiteral("pinned");
const QString mutedField = QStringLiteral("muted");
const QString subscribedField = QStringLiteral("subscribed");

} // namespace

ChannelDiscoveryStore::ChannelDiscoveryStore(ChannelsAPI api, SocketEventRouter* events,
                                             std::optional<QString> userId, QObject* parent)
    : QObject(parent), m_api(api), m_userId(std::move(userId))
{
    JSONDiskCache& cache = m_api.api().cache();
    const JSONDiskCache::Scope scope = cache.scope();
    if (m_userId && scope.user == m_userId) {
        if (const std::optional<JSONValue> stored = cache.read(cacheKey, scope); stored && stored->array()) {
            std::vector<VamoChannel> channels;
            bool whole = true;
            for (const JSONValue& element : *stored->array()) {
                std::optional<VamoChannel> channel = VamoChannel::fromStoredJSON(element);
                if (!channel) {
                    whole = false;
                    break;
                }
                channels.push_back(std::move(*channel));
            }
            if (whole) {
                m_mine = std::move(channels);
                m_hasLoadedMine = true;
            }
        }
    }
    if (events) {
        m_subscriptions.push_back(events->subscribeFeed(this, [this](const SocketEvent&, const FeedEvent& value) {
            receive(value);
        }));
        m_subscriptions.push_back(
            events->subscribeConnection(this, [this](const SocketEvent&, const ConnectionEvent& value) {
                if (value.kind == ConnectionEvent::Kind::connected && m_userId && m_isVisible)
                    refreshSoon();
            }));
    }
}

ChannelDiscoveryStore::~ChannelDiscoveryStore()
{
    for (const QMetaObject::Connection& connection : m_subscriptions)
        QObject::disconnect(connection);
}

bool ChannelDiscoveryStore::cacheBelongsToUser() const
{
    const std::optional<QString> current = m_api.api().cache().currentUser();
    return !current || current == m_userId;
}

const VamoChannel* ChannelDiscoveryStore::findMine(const QString& id) const
{
    for (const VamoChannel& channel : m_mine) {
        if (channel.id == id)
            return &channel;
    }
    return nullptr;
}

void ChannelDiscoveryStore::setMine(std::vector<VamoChannel> mine)
{
    m_mine = std::move(mine);
    Q_EMIT mineChanged();
}

void ChannelDiscoveryStore::refreshSoon()
{
    // A newer refresh makes the running one stale; its answers change nothing.
    ++m_mineGeneration;
    if (!m_userId)
        return;
    QPointer<ChannelDiscoveryStore> self(this);
    startDetached([self]() -> QCoro::Task<void> {
        if (self)
            co_await self->refreshMine();
    });
}

QCoro::Task<void> ChannelDiscoveryStore::refreshMine()
{
    if (!m_userId || !cacheBelongsToUser())
        co_return;
    const quint64 generation = ++m_mineGeneration;
    const std::optional<QString> user = m_userId;
    const Revisions snapshot = m_memberRevision;
    // The cache generation this refresh began in: a later sign-in of the same user
    // must not get this refresh's write.
    const quint64 cacheGeneration = m_api.api().cache().scope().generation;
    m_mineLoading = !m_hasLoadedMine;
    m_mineError.reset();
    Q_EMIT mineChanged();
    QPointer<ChannelDiscoveryStore> self(this);
    auto current = [&] { return self && generation == m_mineGeneration; };
    std::vector<VamoChannel> collected;
    QSet<QString> seen;
    QSet<QString> cursors;
    std::optional<QString> cursor;
    try {
        for (int pages = 0;; ++pages) {
            ChannelsAPI api = m_api;
            std::vector<VamoChannel> page = co_await api.mine(cursor);
            if (!current())
                co_return;
            const bool full = int(page.size()) >= pageSize;
            const QString next = page.empty() ? QString() : page.back().id;
            for (VamoChannel& channel : page) {
                if (!seen.contains(channel.id)) {
                    seen.insert(channel.id);
                    collected.push_back(std::move(channel));
                }
            }
            if (!full)
                break;
            if (cursors.contains(next) || pages + 1 >= maxPages || int(collected.size()) >= maxChannels)
                throw APIError::http(500, JSONValue());
            cursors.insert(next);
            cursor = next;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!current())
            co_return;
        if (!isCancellation(failure))
            m_mineError = ChannelRules::error(failure);
        m_mineLoading = false;
        Q_EMIT mineChanged();
        co_return;
    }
    std::vector<VamoChannel> mine;
    for (VamoChannel& channel : collected) {
        VamoChannel kept = reconciled(std::move(channel), snapshot);
        if (kept.subscribed)
            mine.push_back(std::move(kept));
    }
    m_mine = std::move(mine);
    m_hasLoadedMine = true;
    saveMine(user, cacheGeneration);
    m_mineLoading = false;
    Q_EMIT mineChanged();
}

VamoChannel ChannelDiscoveryStore::reconciled(VamoChannel channel, const Revisions& snapshot) const
{
    const bool moved = m_memberRevision.value(channel.id, 0) != snapshot.value(channel.id, 0)
        || m_memberRevision.contains(channel.id) != snapshot.contains(channel.id);
    if (!m_rowsInFlight.contains(channel.id) && !moved)
        return channel;
    if (const auto it = m_memberOverrides.find(channel.id); it != m_memberOverrides.end())
        return it->applying(std::move(channel));
    return channel;
}

void ChannelDiscoveryStore::applyMembership(const ChannelMembershipUpdate& update, const std::optional<QString>& user)
{
    m_memberOverrides.insert(update.channelId, update);
    std::vector<VamoChannel> mine;
    for (VamoChannel& channel : m_mine) {
        if (channel.id != update.channelId)
            mine.push_back(std::move(channel));
        else if (update.subscribed)
            mine.push_back(update.applying(std::move(channel)));
    }
    m_mine = std::move(mine);
    saveMine(user, std::nullopt);
    Q_EMIT mineChanged();
    Q_EMIT membershipApplied(update);
}

void ChannelDiscoveryStore::saveMine(const std::optional<QString>& user, std::optional<quint64> generation)
{
    if (!user)
        return;
    JSONArray items;
    items.reserve(m_mine.size());
    for (const VamoChannel& channel : m_mine)
        items.push_back(channel.storedJSON());
    m_api.api().cache().write(cacheKey, JSONValue(std::move(items)), user, generation);
}

QCoro::Task<std::optional<QString>> ChannelDiscoveryStore::perform(ChannelSwipeAction action, QString channelId)
{
    if (!m_userId || !cacheBelongsToUser() || m_rowsInFlight.contains(channelId))
        co_return std::nullopt;
    const VamoChannel* found = findMine(channelId);
    if (!found || !ChannelSwipeRules::allows(action, *found))
        co_return std::nullopt;
    const VamoChannel prior = *found;
    m_rowsInFlight.insert(channelId);
    m_mineError.reset();
    Q_EMIT rowsInFlightChanged();
    VamoChannel optimistic = prior;
    switch (action) {
    case ChannelSwipeAction::pin: optimistic.pinned = true; break;
    case ChannelSwipeAction::unpin: optimistic.pinned = false; break;
    case ChannelSwipeAction::mute: optimistic.muted = true; break;
    case ChannelSwipeAction::unmute: optimistic.muted = false; break;
    case ChannelSwipeAction::leave: break;
    }
    const QHash<QString, quint64> fieldsBefore = m_fieldRevision.value(channelId);
    ++m_memberRevision[channelId];
    if (action != ChannelSwipeAction::leave)
        applyMembership(ChannelMembershipUpdate::ofChannel(optimistic), m_userId);

    QPointer<ChannelDiscoveryStore> self(this);
    auto unchanged = [&](const QString& field) {
        return m_fieldRevision.value(channelId).value(field, 0) == fieldsBefore.value(field, 0)
            && m_fieldRevision.value(channelId).contains(field) == fieldsBefore.contains(field);
    };
    auto baseOf = [&] {
        const auto it = m_memberOverrides.find(channelId);
        return it != m_memberOverrides.end() ? *it : ChannelMembershipUpdate::ofChannel(prior);
    };
    std::optional<QString> failureText;
    try {
        ChannelsAPI api = m_api;
        ChannelMembershipUpdate answered;
        if (action == ChannelSwipeAction::leave) {
            const VamoChannel channel = co_await api.subscribe(channelId, false);
            if (channel.id != channelId || channel.subscribed)
                throw APIError::http(500, JSONValue());
            answered = {channel.id, channel.pinned, channel.muted, false};
        } else if (action == ChannelSwipeAction::pin || action == ChannelSwipeAction::unpin) {
            answered = co_await api.pin(channelId, action == ChannelSwipeAction::pin);
        } else {
            answered = co_await api.mute(channelId, action == ChannelSwipeAction::mute);
        }
        if (!self)
            co_return std::nullopt;
        const ChannelMembershipUpdate base = baseOf();
        ChannelMembershipUpdate result{answered.channelId,
                                       unchanged(pinnedField) ? answered.pinned : base.pinned,
                                       unchanged(mutedField) ? answered.muted : base.muted,
                                       unchanged(subscribedField) ? answered.subscribed : base.subscribed};
        ++m_memberRevision[channelId];
        applyMembership(result, m_userId);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return std::nullopt;
        ChannelMembershipUpdate base = baseOf();
        if ((action == ChannelSwipeAction::pin || action == ChannelSwipeAction::unpin) && unchanged(pinnedField))
            base.pinned = prior.pinned;
        if ((action == ChannelSwipeAction::mute || action == ChannelSwipeAction::unmute) && unchanged(mutedField))
            base.muted = prior.muted;
        ++m_memberRevision[channelId];
        if (action != ChannelSwipeAction::leave)
            applyMembership(base, m_userId);
        if (!isCancellation(failure)) {
            failureText = ChannelRules::error(failure);
            m_mineError = failureText;
        }
    }
    m_rowsInFlight.remove(channelId);
    Q_EMIT rowsInFlightChanged();
    Q_EMIT mineChanged();
    co_return failureText;
}

QCoro::Task<std::vector<VamoChannel>> ChannelDiscoveryStore::searchCatalog(QString query, TaskContext ctx)
{
    const Revisions snapshot = m_memberRevision;
    QPointer<ChannelDiscoveryStore> self(this);
    ChannelsAPI api = m_api;
    std::vector<VamoChannel> found = co_await api.catalog(query, std::nullopt, ctx);
    if (!self)
        throw CancellationError();
    for (VamoChannel& channel : found)
        channel = reconciled(std::move(channel), snapshot);
    co_return found;
}

void ChannelDiscoveryStore::receive(const FeedEvent& value)
{
    if (!m_userId)
        return;
    if (std::holds_alternative<FeedEvent::ChannelUpdated>(value.value)) {
        refreshSoon();
        return;
    }
    const auto* member = std::get_if<FeedEvent::ChannelMemberUpdated>(&value.value);
    if (!member || !member->channelId || !member->subscribed)
        return;
    ChannelMembershipUpdate update{*member->channelId, member->pinned, member->muted, *member->subscribed};
    ++m_memberRevision[update.channelId];
    // The channel as shown: among the user's own first, else among the search's results.
    std::optional<ChannelMembershipUpdate> known;
    if (const VamoChannel* own = findMine(update.channelId))
        known = ChannelMembershipUpdate::ofChannel(*own);
    const bool inMine = known.has_value();
    if (!known && m_shownResult)
        known = m_shownResult(update.channelId);
    QHash<QString, quint64>& fields = m_fieldRevision[update.channelId];
    if (update.pinned)
        ++fields[pinnedField];
    if (update.muted)
        ++fields[mutedField];
    if (!known || known->subscribed != update.subscribed)
        ++fields[subscribedField];
    if (update.subscribed) {
        const auto override = m_memberOverrides.find(update.channelId);
        const std::optional<ChannelMembershipUpdate> source = known ? known
            : override != m_memberOverrides.end() ? std::optional<ChannelMembershipUpdate>(*override)
                                                  : std::nullopt;
        if (!update.pinned && source)
            update.pinned = source->pinned;
        if (!update.muted && source)
            update.muted = source->muted;
    }
    applyMembership(update, m_userId);
    if (update.subscribed && !inMine)
        refreshSoon();
}

} // namespace qelt
