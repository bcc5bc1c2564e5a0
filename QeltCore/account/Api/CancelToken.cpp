/*
 * Passes one cancellation on to the callbacks registered for it. The token and its registrations
 * share one State, so a registration can still remove itself after the token is gone. cancel()
 * takes effect once, and onCancel() after that runs its callback immediately.
 */
#include "Api/CancelToken.h"

#include <map>
#include <mutex>

namespace qelt {

struct CancelToken::State {
    std::mutex lock;
    bool cancelled = false;
    quint64 nextID = 1;
    // Ordered by id, so callbacks run in the order they were registered.
    std::map<quint64, std::function<void()>> callbacks;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    std::lock_guard guard(m_state->lock);
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    // The lock is still held, so reset() on another thread waits for the callbacks to return. A
    // callback must not use this token or drop one of its registrations, because std::mutex is not
    // recursive.
    for (auto& [id, callback] : callbacks)
        callback();
}

bool CancelToken::isCancelled() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->cancelled;
}

CancelToken::Registration CancelToken::onCancel(std::function<void()> callback) const
{
    std::lock_guard guard(m_state->lock);
    if (m_state->cancelled) {
        callback();
        return {};
    }
    Registration registration;
    registration.m_state = m_state;
    registration.m_id = m_state->nextID++;
    m_state->callbacks.emplace(registration.m_id, std::move(callback));
    return registration;
}

CancelToken::Registration::Registration(Registration&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(other.m_id)
{
    other.m_id = 0;
}

CancelToken::Registration& CancelToken::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        // Without this the callback registered before would stay in the map with nothing left to
        // remove it.
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

CancelToken::Registration::~Registration() { reset(); }

void CancelToken::Registration::reset()
{
    if (!m_state)
        return;
    {
        std::lock_guard guard(m_state->lock);
        m_state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}

} // namespace qelt
