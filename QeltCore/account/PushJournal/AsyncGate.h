#pragma once
// A lock for coroutines of the main thread: a flow that must not interleave with
// another suspends on enter() instead of blocking the thread, and holds the gate
// as long as it keeps the lease. Waiters are let in one at a time, in arrival order.

#include "Support/OneShot.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <deque>
#include <memory>

namespace qelt {

class AsyncGate {
public:
    class Lease {
    public:
        Lease() = default;
        explicit Lease(AsyncGate* gate) : m_gate(gate) {}
        Lease(Lease&& other) noexcept : m_gate(std::exchange(other.m_gate, nullptr)) {}
        Lease& operator=(Lease&& other) noexcept
        {
            if (this != &other) {
                release();
                m_gate = std::exchange(other.m_gate, nullptr);
            }
            return *this;
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { release(); }

        bool holds() const { return m_gate != nullptr; }
        void release()
        {
            if (AsyncGate* gate = std::exchange(m_gate, nullptr))
                gate->leave();
        }

    private:
        AsyncGate* m_gate = nullptr;
    };

    AsyncGate() = default;
    AsyncGate(const AsyncGate&) = delete;
    AsyncGate& operator=(const AsyncGate&) = delete;

    QCoro::Task<Lease> enter()
    {
        if (!m_held) {
            m_held = true;
            co_return Lease(this);
        }
        auto waiter = std::make_shared<OneShot<bool>>();
        m_waiters.push_back(waiter);
        co_await waiter->future();
        co_return Lease(this);
    }

    bool isHeld() const { return m_held; }

private:
    // The gate passes straight to the next waiter, so nobody can slip in between.
    void leave()
    {
        if (m_waiters.empty()) {
            m_held = false;
            return;
        }
        std::shared_ptr<OneShot<bool>> next = std::move(m_waiters.front());
        m_waiters.pop_front();
        next->settle(true);
    }

    bool m_held = false;
    std::deque<std::shared_ptr<OneShot<bool>>> m_waiters;
};

} // namespace qelt
