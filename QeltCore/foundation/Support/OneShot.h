#pragma once
// A result that is delivered once: the first settle() wins and later ones are
// ignored, so that an operation racing a time-out or a cancellation can have both
// sides try to finish it. Shared by the racers; the waiter awaits future().

#include <QtCore/QFuture>
#include <QtCore/QPromise>

#include <utility>

namespace qelt {

template<typename T>
class OneShot {
public:
    OneShot() { m_promise.start(); }
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;
    // An unsettled one is settled by nobody: its waiters see a cancelled future.
    ~OneShot() = default;

    QFuture<T> future() { return m_promise.future(); }
    bool isSettled() const { return m_settled; }

    // Whether this call was the one that settled it. Main thread or one thread only.
    bool settle(T value)
    {
        if (m_settled)
            return false;
        m_settled = true;
        m_promise.addResult(std::move(value));
        m_promise.finish();
        return true;
    }

private:
    QPromise<T> m_promise;
    bool m_settled = false;
};

} // namespace qelt
