#pragma once
// A weak handle on one sign-in's scope: alive from the scope's making until it is
// destroyed at sign-out or an account switch. Work started for the account holds
// one instead of asking after every await whether its sign-in is still the current
// one: the request context carries it (TaskContext::within) and the client's checkpoint
// reads it, other awaits are followed by `if (!lifetime.alive()) co_return;`, and
// `co_await lifetime.guard(std::move(task))` gives the task's result while the scope
// lives and ends the waiting coroutine with CancellationError once it is gone.
// Main thread only; a default handle is never alive.

#include "Support/Error.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <type_traits>
#include <utility>

namespace qelt {

class AccountLifetime {
public:
    // What hands the handles out and ends them all at once: the account's scope holds
    // one, and so does a store's test that plays the scope.
    class Owner {
    public:
        Owner() = default;
        Owner(const Owner&) = delete;
        Owner& operator=(const Owner&) = delete;

        AccountLifetime lifetime() const { return AccountLifetime(m_token); }
        // Every handle reads as gone from now on.
        void end() { m_token.reset(); }

    private:
        std::shared_ptr<const bool> m_token = std::make_shared<const bool>(true);
    };

    AccountLifetime() = default;

    // A handle nothing ends: what a process-wide service that follows the account works
    // under until it is handed one (a tool, a test, the time before the first sign-in).
    static AccountLifetime unended()
    {
        static const std::shared_ptr<const bool> token = std::make_shared<const bool>(true);
        return AccountLifetime(token);
    }

    bool alive() const { return !m_token.expired(); }
    // Throws CancellationError when the scope is gone.
    void check() const
    {
        if (!alive())
            throw CancellationError();
    }

    // The task's outcome, checked against the scope when the task ends. The task was
    // started by the caller; it runs to its end either way.
    template<typename T>
    QCoro::Task<T> guard(QCoro::Task<T> task) const
    {
        return guarded(*this, std::move(task));
    }

private:
    explicit AccountLifetime(std::weak_ptr<const bool> token) : m_token(std::move(token)) {}

    // Static, with the handle copied into the frame: the caller may be gone when it resumes.
    template<typename T>
    static QCoro::Task<T> guarded(AccountLifetime lifetime, QCoro::Task<T> task)
    {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            lifetime.check();
        } else {
            T value = co_await std::move(task);
            lifetime.check();
            co_return value;
        }
    }

    std::weak_ptr<const bool> m_token;
};

} // namespace qelt
