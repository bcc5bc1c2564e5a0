#pragma once
// Blocking work handed to a serial worker and awaited from a thread with an event loop
// (the main thread): its value or its exception comes back to the awaiting coroutine.

#include "Support/SerialQueue.h"
#include "Support/WorkOutcome.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace qelt {

// Resumes coroutines on the thread that suspended them, from that thread's event loop:
// one event posted to an object living there. A coroutine whose thread ends first is
// never resumed.
class ThreadResumer {
public:
    // The calling thread's, made there on first use.
    static std::shared_ptr<ThreadResumer> current();
    // Any thread may call it; the coroutine never resumes inside this call.
    void post(std::coroutine_handle<> coroutine);

private:
    class Receiver;
    // At the thread's end: what is still posted is dropped, and nothing more is taken.
    void retire();
    struct Holder;

    std::mutex m_mutex;
    Receiver* m_receiver = nullptr; // lives on the thread; deleted under the mutex
};

// Awaited, hands the work to the worker and resumes with its value or its exception.
// The work and then `after` run on the worker whatever becomes of the awaiting
// coroutine; `after` runs once the answer is on its way, so that whatever it posts to
// the awaiting thread comes after the answer.
template<typename R, typename Work, typename After>
class OnWorker {
public:
    OnWorker(SerialQueue& worker, Work work, After after)
        : m_worker(worker)
        , m_work(std::move(work))
        , m_after(std::move(after))
    {
    }

    // Moved, not copied, into the coroutine's co_await (GCC 12 takes a copy of a named awaiter).
    OnWorker(OnWorker&&) = default;
    OnWorker(const OnWorker&) = delete;

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        std::shared_ptr<ThreadResumer> resumer = ThreadResumer::current();
        // The coroutine's frame, where the outcome lives, stays until it is resumed.
        m_worker.submit([outcome = &m_outcome, awaiting, resumer = std::move(resumer), work = std::move(m_work),
                         after = std::move(m_after)]() mutable {
            outcome->run(work);
            resumer->post(awaiting);
            after();
        });
    }

    R await_resume() { return m_outcome.take(); }

private:
    SerialQueue& m_worker;
    Work m_work;
    After m_after;
    WorkOutcome<R> m_outcome;
};

template<typename F>
auto awaitOnWorker(SerialQueue& worker, F work) -> QCoro::Task<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    // Named, not written inside the co_await: GCC 12 destroys such temporaries twice.
    OnWorker<R, F, void (*)()> trip(worker, std::move(work), +[] {});
    co_return co_await std::move(trip);
}

} // namespace qelt
