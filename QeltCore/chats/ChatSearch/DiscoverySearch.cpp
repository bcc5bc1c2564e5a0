/*
 * Searches channels and users for one query after a pause in typing, and holds both results with
 * their phases. search normalises the text, resets the state and starts the timer; start then
 * launches two independent fetches, each of which fills its own half and emits changed. The run
 * number and the cancel token, both renewed by resetSearch, keep a late answer to an earlier query
 * out of the results. foundChannel and applyMembership work on the loaded channels, without a new
 * request.
 */
#include "ChatSearch/DiscoverySearch.h"

#include "Api/APIClient.h"
#include "Api/APIError.h"
#include "ChatListSync/ChatsErrorText.h"
#include "ChatSearch/SearchText.h"
#include "ChatSearch/UserSearchAPI.h"
#include "Chats/ChatRecordText.h"
#include "Values/Trimming.h"

#include <QtCore/QPointer>

namespace qelt {

DiscoverySearch::DiscoverySearch(APIClient& api, ChannelFetch channels, FailureText channelFailure, QObject* parent)
    : QObject(parent), m_api(api), m_channelFetch(std::move(channels)), m_channelFailure(std::move(channelFailure))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &DiscoverySearch::start);
}

DiscoverySearch::~DiscoverySearch()
{
    // Fetches under way were handed this token; their QPointer covers those that resume after the
    // object is gone.
    m_cancel.cancel();
}

QString DiscoverySearch::normalised(const QString& text)
{
    // The core's own trimming, which also takes a byte order mark pasted before the "@".
    QString out = trimmed(text);
    // One "@" goes, then the space behind it: "@ anna" becomes "anna". The cut to maxQueryLength
    // comes last, so what was dropped does not count towards it.
    if (out.startsWith(u'@'))
        out = trimmed(out.mid(1));
    return SearchText::prefix(out, maxQueryLength);
}

QString DiscoverySearch::failureText(const std::exception_ptr& failure)
{
    // Only an APIError brings its own words; a null pointer, which throws nothing here, and any
    // other exception end in the network text.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error.userMessage();
    } catch (...) {
    }
    return ChatsErrorText::network;
}

void DiscoverySearch::resetSearch()
{
    // The new number makes answers of earlier fetches fail their check. The token is replaced once
    // cancelled, or the next search would start out cancelled.
    ++m_run;
    m_cancel.cancel();
    m_cancel = CancelToken();
    m_debounce.stop();
    m_query.clear();
    m_channels = {};
    m_users = {};
    Q_EMIT changed();
}

void DiscoverySearch::applyMembership(const QString& channelId, std::optional<bool> pinned,
                                      std::optional<bool> muted, bool subscribed)
{
    if (!m_channels.isLoaded())
        return;
    bool touched = false;
    for (FoundChannel& channel : m_channels.items) {
        if (channel.id != channelId)
            continue;
        // An unset value keeps the present one; without a subscription both flags are cleared,
        // whatever was passed.
        channel.pinned = subscribed ? pinned.value_or(channel.pinned) : false;
        channel.muted = subscribed ? muted.value_or(channel.muted) : false;
        channel.subscribed = subscribed;
        touched = true;
    }
    if (touched)
        Q_EMIT changed();
}

const FoundChannel* DiscoverySearch::foundChannel(const QString& channelId) const
{
    if (!m_channels.isLoaded())
        return nullptr;
    // The pointer handed out leads into m_channels.items, so it must not be kept past the next
    // reset.
    for (const FoundChannel& channel : m_channels.items)
        if (channel.id == channelId)
            return &channel;
    return nullptr;
}

void DiscoverySearch::search(const QString& text)
{
    const QString query = normalised(text);
    // Compared after normalising, so a trailing space does not restart the search. The same text
    // does nothing after a failure either, until resetSearch clears the query.
    if (query == m_query)
        return;
    // This clears m_query too, so the new query is stored after it.
    resetSearch();
    m_query = query;
    const auto user = m_api.requestSession().scope.user;
    // Characters as the user sees them: one emoji or an accented letter is one.
    if (ChatRecordText::characterCount(query) >= 2 && user && !user->isEmpty()) {
        // The phase is loading from here on, before the timer fires, so the pause already shows as
        // a search. A shorter query leaves both halves in their initial state.
        if (m_channelFetch)
            m_channels.phase = DiscoveryFetch<FoundChannel>::Phase::loading;
        m_users.phase = DiscoveryFetch<UserSearchResult>::Phase::loading;
        m_debounce.start();
    }
    Q_EMIT changed();
}

void DiscoverySearch::start()
{
    // Query and token go by value, since a reset may replace the members while the fetches wait.
    if (m_channelFetch)
        fetchChannels(m_run, m_query, m_cancel);
    fetchUsers(m_run, m_query, m_cancel);
}

QCoro::Task<void> DiscoverySearch::fetchUsers(quint64 run, QString query, CancelToken cancel)
{
    QPointer<DiscoverySearch> self(this);
    // Taken before the await and used again after it, so the user left out of the results is the
    // one who asked.
    const APIRequestSession session = m_api.requestSession();
    const AccountLifetime account = m_account;
    std::optional<std::vector<UserSearchResult>> found;
    std::exception_ptr failure;
    try {
        const UserSearchAPI people{m_api};
        auto search = people.search(query, TaskContext(session, cancel).within(account));
        found.emplace(co_await std::move(search));
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested first, because m_run cannot be read once the object is gone.
    if (!self || run != m_run || cancel.isCancelled() || !account.alive())
        co_return;
    if (found) {
        m_users.phase = DiscoveryFetch<UserSearchResult>::Phase::loaded;
        // The server finds the signed-in user too; writing to oneself is no result.
        for (UserSearchResult& user : *found)
            if (user.isWritable() && user.id != session.scope.user)
                m_users.items.push_back(std::move(user));
    } else {
        m_users.phase = DiscoveryFetch<UserSearchResult>::Phase::failed;
        m_users.error = failureText(failure);
    }
    Q_EMIT changed();
}

QCoro::Task<void> DiscoverySearch::fetchChannels(quint64 run, QString query, CancelToken cancel)
{
    QPointer<DiscoverySearch> self(this);
    const APIRequestSession session = m_api.requestSession();
    const AccountLifetime account = m_account;
    std::optional<std::vector<FoundChannel>> found;
    std::exception_ptr failure;
    try {
        auto search = m_channelFetch(query, TaskContext(session, cancel).within(account));
        found.emplace(co_await std::move(search));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || run != m_run || cancel.isCancelled() || !account.alive())
        co_return;
    if (found) {
        m_channels.phase = DiscoveryFetch<FoundChannel>::Phase::loaded;
        // Taken whole, while the users' list is filtered.
        m_channels.items = std::move(*found);
    } else {
        // The users' half is left alone, so one list can show results beside the other's error.
        m_channels.phase = DiscoveryFetch<FoundChannel>::Phase::failed;
        m_channels.error = m_channelFailure ? m_channelFailure(failure) : failureText(failure);
    }
    Q_EMIT changed();
}

} // namespace qelt
