#pragma once
// Awaits the next emission of a signal, on the thread of the sender.
//
// QCoro's signal awaiter resumes through a queued call that captures the awaiter, so
// a second emission posted before the first is delivered calls into an awaiter that
// is gone. This one reacts to the first emission only, resumes the coroutine in a
// later turn of the event loop (never inside the emitter), and drops that resumption
// when the awaiter is destroyed first. A destroyed sender resumes the waiter too.
//
//     NextSignal settled(inbox, &ChatInboxSync120::chatSettled);
//     co_await std::move(settled);

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <coroutine>
#include <memory>

namespace qelt {

template<typename T, typename Signal>
class NextSignal {
public:
    NextSignal(T* sender, Signal signal) : m_sender(sender), m_signal(signal), m_state(std::make_unique<State>()) {}
    NextSignal(NextSignal&&) noexcept = default;
    NextSignal& operator=(NextSignal&&) noexcept = default;

    bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        State* state = m_state.get();
        auto wake = [state, waiter](auto&&...) {
            QObject::disconnect(state->emitted);
            QObject::disconnect(state->destroyed);
            QMetaObject::invokeMethod(&state->context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        };
        state->emitted = QObject::connect(m_sender.data(), m_signal, &state->context, wake);
        state->destroyed = QObject::connect(m_sender.data(), &QObject::destroyed, &state->context, wake);
    }
    void await_resume() const noexcept {}

private:
    // Lives where the awaiter's copy lives; its context object ends every connection
    // and every pending resumption with it.
    struct State {
        QObject context;
        QMetaObject::Connection emitted;
        QMetaObject::Connection destroyed;
    };
    QPointer<T> m_sender;
    Signal m_signal;
    std::unique_ptr<State> m_state;
};

} // namespace qelt
