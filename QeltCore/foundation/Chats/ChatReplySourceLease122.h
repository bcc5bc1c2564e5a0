#pragma once
// The lease of one reply-source job: shared between the main thread, the
// network fetch and the database write. Once retired, the job's result must not
// be written; the fetch asks it before and after every step and stops. Held by
// std::shared_ptr, since every side keeps it alive for as long as it looks at it.
//
// Retiring never waits: the main thread retires, and must not stall behind a
// database commit (which may itself wait for the token store). A commit holds
// `lock` and looks at the flag under it, so a commit that starts after a retire
// fails; one already past its look when the retire comes finishes, as if it had
// committed just before.

#include <atomic>
#include <mutex>

namespace qelt {

class ChatReplySourceLease122 {
public:
    ChatReplySourceLease122() = default;
    ChatReplySourceLease122(const ChatReplySourceLease122&) = delete;
    ChatReplySourceLease122& operator=(const ChatReplySourceLease122&) = delete;

    // True while not retired.
    bool isLive() const { return !retired.load(); }
    void retire() { retired.store(true); }

    // Held across a database commit, by the commit's own thread.
    mutable std::mutex lock;
    std::atomic<bool> retired{false};
};

} // namespace qelt
