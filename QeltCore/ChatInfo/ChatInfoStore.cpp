/*
 * Keeps one chat's messages, their media index and the starred ids in step with the chat database.
 * Each reload checks that the store is live, takes a number, waits for the database and then
 * publishes only if the object still exists, is still live and no newer reload of its kind has
 * begun. Signals go out only for values that really changed.
 */
#include "ChatInfo/ChatInfoStore.h"

#include "Api/APIClient.h"
#include "ChatInfo/ChatInfoRules.h"
#include "ChatStore/ChatStore.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace qelt {

ChatInfoDependencies ChatInfoDependencies::forClient(ChatStore& store, const APIClient& api, QTimeZone timeZone)
{
    // The returned check keeps this pointer, so the client must outlive it. The session is taken
    // now, not at each check.
    const APIClient* client = &api;
    return {&store, [client, session = api.requestSession()] { return client->isCurrent(session); },
            std::move(timeZone)};
}

ChatInfoStore::ChatInfoStore(ChatRoute route, ChatInfoDependencies deps, QObject* parent)
    : QObject(parent)
    , m_route(std::move(route))
    , m_deps(std::move(deps))
{
}

ChatInfoStore::~ChatInfoStore() = default;

bool ChatInfoStore::live() const
{
    return !m_closed && (!m_deps.sessionHolds || m_deps.sessionHolds());
}

ChatMediaIndex ChatInfoStore::starred() const
{
    return ChatInfoRules::starred(m_index, m_starredIds);
}

QCoro::Task<void> ChatInfoStore::reloadMessages(std::vector<ChatMessage> extra)
{
    if (!live())
        co_return;
    QPointer<ChatInfoStore> self(this);
    // Numbers the reads: if a second call starts while the first waits, the first resumes with 1
    // against a counter of 2 and drops its result.
    const quint64 read = ++m_messagesRead;
    std::vector<ChatMessage> stored;
    if (m_deps.store) {
        auto reading = m_deps.store->loadMessages(QString(m_route.chatId), messageLimit);
        stored = co_await std::move(reading);
    }
    // The pointer is tested first because the other two checks read members, and the object may
    // have been destroyed during the wait.
    if (!self || !live() || read != m_messagesRead)
        co_return;
    // Where both lists hold an id, the stored record wins and the extra one is left out.
    QSet<QString> known;
    for (const ChatMessage& m : stored)
        known.insert(m.id);
    std::vector<ChatMessage> all = std::move(stored);
    for (ChatMessage& m : extra) {
        if (!known.contains(m.id))
            all.push_back(std::move(m));
    }
    // Stable, so among equal times stored messages stay ahead of the extra ones.
    std::stable_sort(all.begin(), all.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; });
    ChatMediaIndex index = ChatInfoRules::index(all);
    // Both comparisons run before the members are overwritten, and both members are set before the
    // first signal, so a slot on messagesChanged already sees the matching index.
    const bool messagesMoved = all != m_messages;
    const bool indexMoved = index != m_index;
    m_messages = std::move(all);
    m_index = std::move(index);
    if (messagesMoved)
        Q_EMIT messagesChanged();
    if (indexMoved)
        Q_EMIT indexChanged();
}

QCoro::Task<void> ChatInfoStore::reloadStarred()
{
    if (!live())
        co_return;
    QPointer<ChatInfoStore> self(this);
    // Counted apart from message reads, so neither kind of reload cancels the other.
    const quint64 read = ++m_starredRead;
    QSet<QString> ids;
    if (m_deps.store) {
        auto reading = m_deps.store->loadMediaFavorites();
        ids = co_await std::move(reading);
    }
    if (!self || !live() || read != m_starredRead)
        co_return;
    setStarredIds(std::move(ids));
}

QCoro::Task<bool> ChatInfoStore::toggleStar(QString messageId)
{
    if (!live() || !m_deps.store)
        co_return false;
    QPointer<ChatInfoStore> self(this);
    auto flipping = m_deps.store->toggleMediaFavorite(std::move(messageId));
    const bool starred = co_await std::move(flipping) == ChatStore::MediaFavoriteToggle::added;
    // The write has finished even if the store is gone, so its outcome is still returned; only the
    // re-read is dropped.
    if (!self)
        co_return starred;
    auto rereading = reloadStarred();
    // Waits for the re-read before answering. A store closed meanwhile is caught by the live check
    // in reloadStarred().
    co_await std::move(rereading);
    co_return starred;
}

void ChatInfoStore::setStarredIds(QSet<QString> ids)
{
    // An unchanged set emits nothing, so repeated reloads cause no needless updates.
    if (ids == m_starredIds)
        return;
    m_starredIds = std::move(ids);
    Q_EMIT starredIdsChanged();
}

} // namespace qelt
