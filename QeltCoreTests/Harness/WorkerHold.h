#pragma once
// Holds a worker inside its n-th pass through a test hook until release().
// release() answers whether the worker was still held then, that is whether
// every call made meanwhile returned without waiting for the worker. The bounded
// wait only keeps a test whose call does wait from hanging; such a test fails.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qelt::test {

class WorkerHold {
public:
    explicit WorkerHold(int holdAt = 1) : m_holdAt(holdAt) {}
    ~WorkerHold() { release(); }
    WorkerHold(const WorkerHold&) = delete;
    WorkerHold& operator=(const WorkerHold&) = delete;

    std::function<void()> hook()
    {
        return [this] {
            std::unique_lock lock(m_mutex);
            if (++m_calls != m_holdAt)
                return;
            m_held = true;
            m_changed.notify_all();
            if (!m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; }))
                m_gaveUp = true;
        };
    }
    void waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    bool release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
        return m_held && !m_gaveUp;
    }

private:
    const int m_holdAt;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_held = false;
    bool m_released = false;
    bool m_gaveUp = false;
};

} // namespace qelt::test
