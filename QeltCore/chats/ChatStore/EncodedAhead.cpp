#include "ChatStore/EncodedAhead.h"

#include <atomic>
#include <vector>

namespace qelt {

namespace {

// What became of an item: each is claimed once, by the helper or by the worker.
enum State : int { pending, encoding, encoded, claimed };

} // namespace

struct EncodedAhead::Shared {
    Shared(size_t count, Encode encode) : encode(std::move(encode)), states(count), forms(count) {}
    Encode encode;
    std::vector<std::atomic<int>> states; // all pending
    std::vector<QByteArray> forms;        // written by the helper before its item is encoded
};

EncodedAhead::EncodedAhead(SerialQueue& helper, size_t count, Encode encode)
    : m_shared(std::make_shared<Shared>(count, std::move(encode)))
{
    if (count == 0)
        return;
    // The helper holds the shared part, not this object: once every item is claimed it
    // only walks past them.
    helper.submit([shared = m_shared] {
        for (size_t i = 0; i < shared->states.size(); ++i) {
            std::atomic<int>& state = shared->states[i];
            int expected = pending;
            if (!state.compare_exchange_strong(expected, encoding, std::memory_order_acquire))
                continue;
            int next = encoded;
            try {
                shared->forms[i] = shared->encode(i);
            } catch (...) {
                // Left to the worker, which meets the error itself.
                next = pending;
            }
            state.store(next, std::memory_order_release);
            state.notify_all();
        }
    });
}

EncodedAhead::~EncodedAhead()
{
    // Every item not begun is claimed first, so that the helper begins none of them while
    // this waits for the one it is at.
    std::vector<std::atomic<int>*> begun;
    for (std::atomic<int>& state : m_shared->states) {
        int seen = pending;
        if (!state.compare_exchange_strong(seen, claimed, std::memory_order_acquire) && seen == encoding)
            begun.push_back(&state);
    }
    for (std::atomic<int>* state : begun) {
        state->wait(encoding, std::memory_order_acquire);
        // One the helper failed is pending again, behind it.
        int seen = pending;
        state->compare_exchange_strong(seen, claimed, std::memory_order_acquire);
    }
}

QByteArray EncodedAhead::take(size_t i)
{
    std::atomic<int>& state = m_shared->states.at(i);
    for (;;) {
        int seen = pending;
        if (state.compare_exchange_strong(seen, claimed, std::memory_order_acquire))
            return m_shared->encode(i);
        if (seen == encoded) {
            state.store(claimed, std::memory_order_relaxed);
            return std::move(m_shared->forms[i]);
        }
        if (seen == claimed)
            return {}; // taken before
        state.wait(encoding, std::memory_order_acquire);
    }
}

} // namespace qelt
