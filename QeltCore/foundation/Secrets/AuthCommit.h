#pragma once
// The auth commit lease: while a lease is alive the token store's identity cannot
// change, so a result written under it belongs to the sign-in that asked for it.

#include "Support/Error.h"

#include <functional>
#include <memory>
#include <utility>

namespace qelt {

class AuthCommitLease084 {
public:
    explicit AuthCommitLease084(std::function<void()> unlock) : m_unlock(std::move(unlock)) {}
    ~AuthCommitLease084()
    {
        if (m_unlock)
            m_unlock();
    }
    AuthCommitLease084(const AuthCommitLease084&) = delete;
    AuthCommitLease084& operator=(const AuthCommitLease084&) = delete;

private:
    std::function<void()> m_unlock;
};

// Captured when work starts; acquire() answers a lease, or throws
// CancellationError when the identity has moved on or the work is no longer current.
// A lease is acquired and released on one thread, never across a suspension point.
struct CapturedAuthCommit084 {
    std::function<std::shared_ptr<AuthCommitLease084>()> acquire;
};

} // namespace qelt
