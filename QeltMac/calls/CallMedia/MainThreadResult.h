#pragma once
// A one-shot result that a WebRTC thread hands to a coroutine waiting on the Qt main
// thread: the waiter resumes on the main thread exactly once, with the value or the error.

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace qelt {

template <typename T>
class MainThreadResult {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::coroutine_handle<> waiter;

        void finish()
        {
            done = true;
            if (waiter)
                std::exchange(waiter, {}).resume();
        }
    };

public:
    MainThreadResult() : m_state(std::make_shared<State>()) {}

    // From any thread; only the first of resolve or fail counts.
    void resolve(T value) const
    {
        QMetaObject::invokeMethod(
            qApp, [state = m_state, value = std::move(value)]() mutable {
                if (state->done)
                    return;
                state->value = std::move(value);
                state->finish();
            },
            Qt::QueuedConnection);
    }
    void fail(std::exception_ptr error) const
    {
        QMetaObject::invokeMethod(
            qApp, [state = m_state, error] {
                if (state->done)
                    return;
                state->error = error;
                state->finish();
            },
            Qt::QueuedConnection);
    }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { m_state->waiter = waiter; }
    T await_resume() const
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        return std::move(*m_state->value);
    }

private:
    std::shared_ptr<State> m_state;
};

// Nothing to hand over but completion.
struct Done {};

} // namespace qelt
