#pragma once
// One account's registry of what the feed remembered per client and sign-in: the
// cache keys of remembered first pages, a revision per post that grows with each
// invalidation, and the posts deleted in this run. The account's scope holds it and every
// feed client it makes shares it, so it goes with the account. A fetch whose post's revision
// moved while it ran is refused, so nothing fetched before an invalidation is
// remembered after it. Nothing of it is stored; the deleted-posts file is the feed API's.
//
// Lock order: the token identity lock may be held while this lock is taken; this
// lock and the disk cache's lock are never held together.

#include "Api/APIRequestSession.h"
#include "Cache/JSONDiskCache.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <mutex>
#include <optional>

namespace qelt {

class APIClient;

class FeedCacheRevision {
public:
    struct Entry {
        const APIClient* client = nullptr;
        JSONDiskCache::Scope scope;
        QHash<QString, quint64> versions;
        QSet<QString> deleted;
        QSet<QString> feeds;
    };

    void registerFeed(const QString& key, const APIClient& client, const JSONDiskCache::Scope& scope);
    quint64 version(const QString& postId, const APIClient& client, const JSONDiskCache::Scope& scope);
    void bump(const QString& postId, const APIClient& client, const JSONDiskCache::Scope& scope, bool markDeleted);
    QSet<QString> deleted(const APIClient& client, const JSONDiskCache::Scope& scope);
    QSet<QString> feeds(const APIClient& client, const JSONDiskCache::Scope& scope);

    // The post's remembered post and comments become null, and its revision grows,
    // while the session (given, else the current one) is that of the scope and the
    // sign-in still holds; false, with nothing changed, otherwise.
    bool commit(const QString& postId, const JSONDiskCache::Scope& scope,
                const std::optional<APIRequestSession>& expectedSession, APIClient& client);

    // A client's entry goes when the client does.
    void forget(const APIClient& client);

private:
    // With the lock held: the client's entry for the scope, fresh when the scope moved on.
    Entry entryLocked(const APIClient& client, const JSONDiskCache::Scope& scope) const;

    std::mutex m_mutex;
    QHash<const APIClient*, Entry> m_entries;
};

} // namespace qelt
