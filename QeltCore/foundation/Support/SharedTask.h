#pragma once
// A completion that any number of coroutines await, on the main thread. A QCoro task can
// be awaited once; the call engine hands one running teardown or queued step to several
// callers, the media files one download to everyone who asks for it. Waiters resume in the order they began to wait, inside finish().

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

namespace qelt {

class SharedTask {
    struct State {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedTask() : m_state(std::make_shared<State>()) {}

    // One that is done already: awaiting it does not suspend.
    static SharedTask finished()
    {
        SharedTask task;
        task.m_state->done = true;
        return task;
    }

    // Runs the task at once; the shared task is done when it ends, thrown or not.
    static SharedTask run(QCoro::Task<void> task)
    {
        SharedTask shared;
        drive(std::move(task), shared);
        return shared;
    }

    bool isDone() const { return m_state->done; }

    void finish() const
    {
        if (m_state->done)
            return;
        m_state->done = true;
        const auto waiters = std::move(m_state->waiters);
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiter) const { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

    friend bool operator==(const SharedTask& a, const SharedTask& b) { return a.m_state == b.m_state; }

private:
    static QCoro::Task<void> drive(QCoro::Task<void> task, SharedTask shared)
    {
        try {
            co_await std::move(task);
        } catch (...) {
        }
        shared.finish();
    }

    std::shared_ptr<State> m_state;
};

// Starts a job that runs to its end on its own. The job's closure lives as long as the
// job runs, so its captures stay valid across every await.
inline QCoro::Task<void> startDetached(std::function<QCoro::Task<void>()> job)
{
    try {
        co_await job();
    } catch (...) {
    }
}

} // namespace qelt
