#pragma once
// The sign-in a piece of REST work belongs to: the disk cache's scope plus the
// token store's identity revision when the session was taken.

#include "Cache/JSONDiskCache.h"

namespace qelt {

struct APIRequestSession {
    JSONDiskCache::Scope scope;
    quint64 authenticationRevision = 0;

    // An absent user never equals the empty one.
    friend bool operator==(const APIRequestSession& a, const APIRequestSession& b)
    {
        return a.scope.user == b.scope.user && a.scope.generation == b.scope.generation
            && a.authenticationRevision == b.authenticationRevision;
    }
};

} // namespace qelt
