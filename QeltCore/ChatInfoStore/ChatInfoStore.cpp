/*
 * Feeds one chat's info screen from the message database, the chat list and the server. Chat list
 * changes arrive by signal and are copied into members by the take methods, while messages, stars
 * and group members are read by coroutines. Because the store can be destroyed, closed or outlive
 * its sign-in during a wait, those reads check a QPointer and live() before they publish. New
 * values are in place before their signal goes out.
 */
#include "ChatInfoStore/ChatInfoStore.h"

#include "Api/APIClient.h"
#include "ChatInfo/ChatInfoRules.h"
#include "ChatList/ChatListStore.h"
#include "ChatStore/ChatStore.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QPointer>

#include <algorithm>

namespace qelt {

ChatInfoDependencies ChatInfoDependencies::forClient(ChatStore& store, ChatsAPI& api, ChatListStore& chatList,
                                                     QTimeZone timeZone)
{
    // The session is captured now, so the check turns false once the client moves on to another
    // one. The lambda keeps a plain client pointer, so the client must outlive it.
    const APIClient* client = &api.frame.api();
    return {&store, [client, session = client->requestSession()] { return client->isCurrent(session); },
            std::move(timeZone), &api, &chatList};
}

ChatInfoStore::ChatInfoStore(ChatRoute route, ChatInfoDependencies deps, QObject* parent)
    : QObject(parent)
    , m_route(std::move(route))
    , m_deps(std::move(deps))
{
    // Shows the remembered list at once. loadMembers then refreshes it without raising the loading
    // flag.
    if (m_deps.api && live() && hasMembers())
        m_members = m_deps.api->members.rememberedMembers(m_route.chatId);
    followChatList();
}

void ChatInfoStore::followChatList()
{
    // Held weakly: the list may end before a panel that still shows this store.
    m_chatList = m_deps.chatList;
    // The signals report later changes only, so the present state is read once here. With no list
    // this still runs, and takeAvatarUpdate can then use the remembered avatar.
    takeSummary();
    takeFavorite();
    takeAvatarUpdate();
    if (!m_chatList)
        return;
    // The store is the context: a store that is gone hears nothing.
    connect(m_chatList, &ChatListStore::chatsChanged, this, &ChatInfoStore::takeSummary);
    connect(m_chatList, &ChatListStore::favoritesChanged, this, &ChatInfoStore::takeFavorite);
    connect(m_chatList, &ChatListStore::avatarUpdatesChanged, this, &ChatInfoStore::takeAvatarUpdate);
}

void ChatInfoStore::takeSummary()
{
    // Stays empty when the list is not loaded or no longer holds the chat, which clears an earlier
    // summary.
    std::optional<ChatSummary> found;
    if (m_chatList && m_chatList->chats()) {
        for (const ChatSummary& chat : *m_chatList->chats())
            if (chat.id == m_route.chatId) {
                found = chat;
                break;
            }
    }
    if (found == m_summary)
        return;
    m_summary = std::move(found);
    Q_EMIT summaryChanged();
}

void ChatInfoStore::takeFavorite()
{
    const bool favorite = m_chatList && m_chatList->favorites().contains(m_route.chatId);
    if (favorite == m_favorite)
        return;
    m_favorite = favorite;
    Q_EMIT favoriteChanged();
}

void ChatInfoStore::takeAvatarUpdate()
{
    std::optional<ChatAvatarUpdate> update;
    if (m_chatList) {
        const auto& updates = m_chatList->avatarUpdates();
        if (auto it = updates.constFind(m_route.chatId); it != updates.constEnd())
            update = *it;
    }
    // The list's own update wins; the remembered one is a fallback and is not used after the
    // sign-in has ended.
    if (!update && m_deps.api && live())
        update = m_deps.api->members.rememberedAvatar(m_route.chatId);
    if (update == m_avatarUpdate)
        return;
    m_avatarUpdate = std::move(update);
    Q_EMIT avatarChanged();
}

std::optional<QString> ChatInfoStore::avatarURL() const
{
    if (m_route.peerId == SystemAccount066::peerID)
        return SystemAccount066::avatarPath;
    // An update without a URL means the picture was removed. Its empty value is returned as it is,
    // instead of falling through to the older URL of the row.
    if (m_avatarUpdate)
        return m_avatarUpdate->avatarURL;
    if (m_summary)
        return m_summary->avatarURL;
    return m_route.avatarURL;
}

ChatInfoStore::~ChatInfoStore() = default;

bool ChatInfoStore::hasMembers() const
{
    const InfoKind kind = InfoMenu::kindOf(m_route);
    return kind == InfoKind::group || kind == InfoKind::familyHub;
}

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
    // Numbers this read. If a first call takes 1 and a second takes 2 while the first still waits,
    // the first finds 1 != 2 on waking and publishes nothing.
    const quint64 read = ++m_messagesRead;
    std::vector<ChatMessage> stored;
    if (m_deps.store) {
        auto reading = m_deps.store->loadMessages(QString(m_route.chatId), messageLimit);
        stored = co_await std::move(reading);
    }
    if (!self || !live() || read != m_messagesRead)
        co_return;
    // Collected before the stored messages are moved away. For an id found in both places the
    // stored message is kept.
    QSet<QString> known;
    for (const ChatMessage& m : stored)
        known.insert(m.id);
    std::vector<ChatMessage> all = std::move(stored);
    for (ChatMessage& m : extra) {
        if (!known.contains(m.id))
            all.push_back(std::move(m));
    }
    // Stable, so messages with equal times keep their order, stored ones ahead of those from
    // extra.
    std::stable_sort(all.begin(), all.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; });
    ChatMediaIndex index = ChatInfoRules::index(all);
    const bool messagesMoved = all != m_messages;
    const bool indexMoved = index != m_index;
    // Both members are replaced before either signal, so a listener to messagesChanged already
    // finds the matching index. The comparisons above must come first, as the moves empty the
    // locals.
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
    const quint64 read = ++m_starredRead;
    QSet<QString> ids;
    if (m_deps.store) {
        auto reading = m_deps.store->loadMediaFavorites();
        ids = co_await std::move(reading);
    }
    // A read that was overtaken by a newer one, or whose sign-in ended, leaves the marks as they
    // were.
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
    // The write is already done, so its result is still reported when the store itself is gone.
    if (!self)
        co_return starred;
    // Waited for, so the caller normally finds the new mark in starredIds() when the result
    // arrives.
    auto rereading = reloadStarred();
    co_await std::move(rereading);
    co_return starred;
}

int ChatInfoStore::membersCount() const
{
    if (m_members)
        return int(m_members->members.size());
    return m_summary ? int(m_summary->membersCount) : 0;
}

QCoro::Task<void> ChatInfoStore::loadMembers()
{
    if (!m_deps.api || !live() || !hasMembers())
        co_return;
    QPointer<ChatInfoStore> self(this);
    // Loading is shown only when there is no list to display; a refresh of a known list runs
    // unannounced.
    m_membersLoading = !m_members;
    if (m_membersLoading)
        Q_EMIT membersChanged();
    std::optional<ChatMembers> answer;
    try {
        auto asking = m_deps.api->members.members(QString(m_route.chatId));
        answer = co_await std::move(asking);
    } catch (...) {
        // The list already shown stays.
    }
    if (!self)
        co_return;
    // Cleared before the signal and also after a failure. A first load that fails therefore still
    // emits membersChanged, and listeners see the loading state end.
    const bool wasLoading = std::exchange(m_membersLoading, false);
    // The sign-in may have ended while the request ran: its answer is not this account's.
    const bool publish = answer && live() && answer != m_members;
    if (publish)
        m_members = std::move(answer);
    if (publish || wasLoading)
        Q_EMIT membersChanged();
}

void ChatInfoStore::setStarredIds(QSet<QString> ids)
{
    if (ids == m_starredIds)
        return;
    m_starredIds = std::move(ids);
    Q_EMIT starredIdsChanged();
}

} // namespace qelt
