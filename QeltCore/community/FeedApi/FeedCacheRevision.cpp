/*
 * Keeps, per API client, the post revisions, the posts deleted in this run and the remembered feed
 * keys, all under one mutex and for one cache scope at a time. Readers get copies; a writer copies
 * the entry, changes it and puts it back. commit alone reaches outside the registry: it checks the
 * session, takes the sign-in lease, raises the revision and then nulls the cached post and
 * comments.
 */
#include "FeedApi/FeedCacheRevision.h"

#include "Api/APIClient.h"
#include "Api/APIPath.h"
#include "Support/Error.h"

namespace qelt {

// Returns a copy, so a change is lost unless the caller inserts it back. An entry of another scope
// counts as absent: with scope A stored, asking for B gives version 0 and empty sets, and the next
// write for B replaces A's entry.
FeedCacheRevision::Entry FeedCacheRevision::entryLocked(const APIClient& client,
                                                        const JSONDiskCache::Scope& scope) const
{
    const auto it = m_entries.constFind(&client);
    if (it != m_entries.constEnd() && it->scope == scope)
        return *it;
    return Entry{&client, scope, {}, {}, {}};
}

void FeedCacheRevision::registerFeed(const QString& key, const APIClient& client, const JSONDiskCache::Scope& scope)
{
    std::lock_guard lock(m_mutex);
    Entry entry = entryLocked(client, scope);
    entry.feeds.insert(key);
    m_entries.insert(&client, std::move(entry));
}

quint64 FeedCacheRevision::version(const QString& postId, const APIClient& client, const JSONDiskCache::Scope& scope)
{
    std::lock_guard lock(m_mutex);
    return entryLocked(client, scope).versions.value(postId, 0);
}

void FeedCacheRevision::bump(const QString& postId, const APIClient& client, const JSONDiskCache::Scope& scope,
                             bool markDeleted)
{
    std::lock_guard lock(m_mutex);
    Entry entry = entryLocked(client, scope);
    entry.versions[postId] += 1;
    if (markDeleted)
        entry.deleted.insert(postId);
    m_entries.insert(&client, std::move(entry));
}

QSet<QString> FeedCacheRevision::deleted(const APIClient& client, const JSONDiskCache::Scope& scope)
{
    std::lock_guard lock(m_mutex);
    return entryLocked(client, scope).deleted;
}

QSet<QString> FeedCacheRevision::feeds(const APIClient& client, const JSONDiskCache::Scope& scope)
{
    std::lock_guard lock(m_mutex);
    return entryLocked(client, scope).feeds;
}

bool FeedCacheRevision::commit(const QString& postId, const JSONDiskCache::Scope& scope,
                               const std::optional<APIRequestSession>& expectedSession, APIClient& client)
{
    const APIRequestSession session = expectedSession ? *expectedSession : client.requestSession();
    if (!(session.scope == scope))
        return false;
    QString postKey;
    QString commentsKey;
    try {
        postKey = APIPath::join({u"posts", postId});
        commentsKey = APIPath::join({u"posts", postId, u"comments"});
    } catch (const ValidationError&) {
        return false; // no such entry can exist
    }
    std::shared_ptr<AuthCommitLease084> lease;
    try {
        // Taken before m_mutex, as the lock order in the header asks, and kept until the method
        // returns.
        lease = client.commitLease(session, TaskContext());
    } catch (const CancellationError&) {
        return false;
    }
    {
        // This block ends before the cache is touched, since the two locks may not be held
        // together. The revision moves before the nulls are stored.
        std::lock_guard lock(m_mutex);
        Entry entry = entryLocked(client, scope);
        entry.versions[postId] += 1;
        m_entries.insert(&client, std::move(entry));
    }
    const CapturedAuthCommit084 guard = client.commitCapture(session);
    // A discussion already invalidated is not written again: every feed store forgets
    // a deleted post, so one deletion reaches here once per store.
    for (const QString& key : {postKey, commentsKey}) {
        // A key with nothing remembered gets a null as well.
        const std::optional<JSONValue> held = client.cache().read(key, scope);
        if (!held || !held->isNull())
            client.cache().store(key, JSONValue(), scope.user, scope.generation, guard);
    }
    return true;
}

void FeedCacheRevision::forget(const APIClient& client)
{
    std::lock_guard lock(m_mutex);
    m_entries.remove(&client);
}

} // namespace qelt
