#pragma once
// The transfers of a viewer's protected story media, one at a time in the order they
// were asked for: one runs, at most 24 wait, a further one is refused at once. A waiter
// whose token is cancelled leaves the line without running; the slot passes on when the
// running transfer ends, however it ends. Main thread only.

#include "Api/CancelToken.h"
#include "Support/Error.h"
#include "Support/OneShot.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class StoryMediaQueue114 final : public QObject {
    Q_OBJECT
public:
    static constexpr int maxWaiting = 24;

    using QObject::QObject;
    // Every waiter still in line is told the line is gone.
    ~StoryMediaQueue114() override;

    // Runs `body` once the slot is this caller's and hands the slot on however the body
    // ends; the body's result or error comes back unchanged. Refused as acquire() is.
    template <typename T>
    QCoro::Task<T> perform(CancelToken cancel, std::function<QCoro::Task<T>()> body)
    {
        QPointer<StoryMediaQueue114> self(this);
        auto waiting = acquire(cancel);
        co_await std::move(waiting);
        std::exception_ptr failure;
        std::optional<T> result;
        try {
            auto running = body();
            result = co_await std::move(running);
        } catch (...) {
            failure = std::current_exception();
        }
        if (self)
            self->handOff();
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }
    // Waits for the slot; throws the transport error "resource unavailable" when the line
    // is full and CancellationError when the token is cancelled before the slot came.
    QCoro::Task<void> acquire(CancelToken cancel);
    // Hands the slot to the first waiter still in line, or frees it.
    void handOff();

    bool isBusy() const { return m_busy; }
    int waiting() const { return int(m_waiting.size()); }

private:
    struct Waiter {
        quint64 id = 0;
        std::shared_ptr<OneShot<bool>> granted;
    };
    void cancelWaiter(quint64 id);

    bool m_busy = false;
    std::deque<Waiter> m_waiting;
    quint64 m_next = 0;
};

} // namespace qelt
