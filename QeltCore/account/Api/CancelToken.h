#pragma once
// Cooperative cancellation of asynchronous work. QCoro tasks cannot be
// cancelled from outside (dropping a task does not stop its coroutine), so work
// that can be abandoned takes a token: the owner keeps a copy and calls
// cancel(); the work checks isCancelled() or registers a callback that stops
// whatever it waits for.

#include <QtCore/QtGlobal>

#include <functional>
#include <memory>

namespace qelt {

class CancelToken {
    struct State;

public:
    // A fresh token; only its copies can cancel it.
    CancelToken();

    // Idempotent and safe from any thread; runs the registered callbacks once.
    void cancel() const;
    bool isCancelled() const;

    // Keeps a callback registered while it lives; destroying it waits for a
    // callback that is running on another thread.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&&) noexcept;
        Registration& operator=(Registration&&) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration();
        void reset();

    private:
        friend class CancelToken;
        std::shared_ptr<State> m_state;
        quint64 m_id = 0;
    };

    // The callback runs on the thread that cancels (at once when the token is
    // already cancelled), under the token's lock: keep it short and never touch
    // the token from inside it.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

    friend bool operator==(const CancelToken& a, const CancelToken& b) { return a.m_state == b.m_state; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace qelt
