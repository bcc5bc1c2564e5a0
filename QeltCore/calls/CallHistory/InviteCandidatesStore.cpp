/*
 * Fetches the user directory and the call history side by side, merges them into the full and the
 * recent list, and publishes both through the store. InviteDirectory does the requests and the
 * merge without touching the store, which takes the result only if it still exists and the
 * account's scope is alive. Searches go through an index built on demand and discarded whenever a
 * list changes.
 */
#include "CallHistory/InviteCandidatesStore.h"

#include "Api/APIClient.h"
#include "CallHistory/CallsLogRepository.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>

#include <exception>

namespace qelt {

using CallUI::InviteCandidate;

namespace {

// Takes its arguments by value because they must outlive the suspension; the client is a bare
// pointer and has to live until the answer. A reply that is not an array gives an empty list, and
// items that fromJSON refuses are skipped.
QCoro::Task<std::vector<InviteCandidate>> fetchDirectory(APIClient* client, AccountLifetime account)
{
    APIClient::Query query;
    query.insert(QStringLiteral("q"), QString());
    const JSONValue json = co_await client->get(InviteDirectory::searchPath, std::move(query),
                                                TaskContext().within(std::move(account)));
    std::vector<InviteCandidate> candidates;
    if (const JSONArray* items = json.array())
        for (const JSONValue& item : *items)
            if (auto candidate = InviteCandidate::fromJSON(item))
                candidates.push_back(std::move(*candidate));
    co_return candidates;
}

QCoro::Task<std::vector<CallLogEntry>> fetchHistory(CallsLogRepository repository, int count)
{
    // With a limit the query is not empty, so the remembered first page stays as it is.
    const CallsLogPage page = co_await repository.history(std::nullopt, count);
    co_return page.items;
}

// Wraps each fetch separately, so a failed history still leaves the directory usable, and the
// other way round.
template <typename T>
QCoro::Task<std::vector<T>> orEmpty(QCoro::Task<std::vector<T>> task)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return std::vector<T>();
    }
}

} // namespace

InviteDirectory InviteDirectory::fromAPI(APIClient& api, AccountLifetime account)
{
    // The closures keep this pointer, so the client must outlive the directory and its copies. The
    // account is copied into them first and moved only at the end.
    APIClient* client = &api;
    InviteDirectory directory;
    directory.allUsers = [client, account] { return fetchDirectory(client, account); };
    const CallsLogRepository repository = CallsLogRepository::fromAPI(api, account);
    directory.history = [repository](int count) { return fetchHistory(repository, count); };
    directory.account = std::move(account);
    return directory;
}

QCoro::Task<InviteDirectory::Loaded> InviteDirectory::load(std::optional<QString> myId) const
{
    // Both requests are under way before either is awaited.
    auto usersTask = orEmpty(allUsers());
    auto historyTask = orEmpty(history(historyCount));
    const std::vector<InviteCandidate> users = co_await std::move(usersTask);
    const std::vector<CallLogEntry> entries = co_await std::move(historyTask);

    // Points into users, which must therefore stay unchanged until the recent list is built. For a
    // repeated id the first record wins.
    QHash<QString, const InviteCandidate*> byId;
    for (const auto& user : users)
        if (!byId.contains(user.id))
            byId.insert(user.id, &user);

    Loaded loaded;
    for (const auto& user : users)
        if (!myId || user.id != *myId)
            loaded.all.push_back(user);
    for (auto& candidate : CallUI::recentCandidates(entries, myId)) {
        const auto found = byId.constFind(candidate.id);
        // The directory's record replaces the one made from history, which may hold just a chat
        // title as its first name. A person missing from the directory keeps the history's
        // version.
        loaded.recent.push_back(found != byId.constEnd() ? **found : std::move(candidate));
    }
    co_return loaded;
}

InviteCandidatesStore::InviteCandidatesStore(InviteDirectory directory, QObject* parent)
    : InviteCandidatesPort(parent)
    , m_directory(std::move(directory))
{
}

QCoro::Task<void> InviteCandidatesStore::load(std::optional<QString> myId)
{
    QPointer<InviteCandidatesStore> self(this);
    // Copies kept in the coroutine's frame, as the store and its members may be destroyed during
    // the wait.
    const InviteDirectory directory = m_directory;
    const AccountLifetime account = directory.account;
    InviteDirectory::Loaded loaded = co_await directory.load(std::move(myId));
    if (!self || !account.alive())
        co_return;
    m_index.reset();
    m_all = std::move(loaded.all);
    Q_EMIT allChanged();
    m_recent = std::move(loaded.recent);
    // A listener of allChanged may already have called sections(), building an index from the new
    // m_all and the old m_recent; the second reset drops it.
    m_index.reset();
    Q_EMIT recentChanged();
    // Cleared after both lists are in place, so a listener finds them filled. The flag starts true
    // and is not raised again, so a later load does not announce it.
    if (m_loading) {
        m_loading = false;
        Q_EMIT loadingChanged(false);
    }
}

void InviteCandidatesStore::markInvited(const QString& id)
{
    // A repeated invitation of the same person leaves the set as it is and sends no signal.
    if (m_justInvited.contains(id))
        return;
    m_justInvited.insert(id);
    Q_EMIT justInvitedChanged();
}

CallUI::InviteSections InviteCandidatesStore::sections(const QString& query) const
{
    // The index holds its own copies of both lists, so any new code that changes m_all or m_recent
    // must reset it, or searches go on showing the old people.
    if (!m_index)
        m_index.emplace(m_recent, m_all, [](const InviteCandidate& candidate) { return candidate.displayName(); });
    return m_index->sections(query);
}

} // namespace qelt
