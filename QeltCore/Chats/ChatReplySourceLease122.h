#pragma once
// The lease of one reply-source job: shared between the main thread, the
// network fetch and the database write. Once retired, the job's result must not
// be written; the fetch asks it before and after every step and stops. Held by
// std::shared_ptr, since every side keeps it alive for as long as it looks at it.

#include <mutex>

namespace qelt {

class ChatReplySourceLease122 {
public:
    ChatReplySourceLease122() = default;
    ChatReplySourceLease122(const ChatReplySourceLease122&) = delete;
    ChatReplySourceLease122& operator=(const ChatReplySourceLease122&) = delete;

    // True while not retired.
    bool isLive() const
    {
        std::lock_guard guard(lock);
        return !retired;
    }
    // Waits for a commit that holds the lock.
    void retire()
    {
        std::lock_guard guard(lock);
        retired = true;
    }

    // Guards `retired`; held across a database commit so that retiring and
    // committing exclude each other.
    mutable std::mutex lock;
    // Read and written only under `lock`.
    bool retired = false;
};

} // namespace qelt
