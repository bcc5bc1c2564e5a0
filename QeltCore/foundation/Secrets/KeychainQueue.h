#pragma once
// The one keychain thread of the process. QtKeychain's job scheduler is not safe
// across threads, and a keychain call can take as long as the Secret Service likes
// (a prompt, a stuck daemon), so every keychain call runs here, one job at a time,
// in the order submitted, and callers either await the job (the GUI thread) or wait
// for it (worker threads). A job that has not answered within its time-out ends the
// wait with KeychainError::locked: the keychain cannot be used now, try later.
// While a job waits for the user at a Secret Service prompt (PromptShown) its
// time-out does not run; it starts afresh once the prompt is gone.
//
// The job itself is not stopped by a time-out: once it runs it runs to its end and
// its answer is dropped; a job whose caller gave up before it started is skipped
// unless it must run (a sign-out's deletes must happen even when nobody waits).
// Whatever a job touches must outlive it.

#include "Secrets/KeychainError.h"

#include <QtCore/QtGlobal>
#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace qelt {

class KeychainQueue {
public:
    // Long enough for a busy Secret Service, short enough that a stuck one is noticed.
    static constexpr std::chrono::milliseconds defaultTimeout{10'000};
    // Status of the KeychainError::unexpected thrown when there is no Qt application
    // (or it is gone), so the keychain thread cannot run.
    static constexpr qint32 noApplicationStatus = -1100;

    enum class WhenAbandoned { skip, runAnyway };

    struct Options {
        std::chrono::milliseconds timeout = defaultTimeout;
        WhenAbandoned whenAbandoned = WhenAbandoned::skip;
    };

    // Runs the job on the keychain thread and resumes the awaiting coroutine on the
    // thread that called, which must run an event loop; the caller's thread is never
    // blocked. Throws what the job throws, KeychainError::locked after the time-out.
    template<typename F>
    static QCoro::Task<std::invoke_result_t<F&>> run(F job, Options options = {});

    // Queues the job it was handed on the keychain thread; call it once, from any thread.
    using Enqueue = std::function<void()>;
    // Like run(), but `schedule` says when the job is queued: it is called here, at once,
    // with the function that queues the job, and may call that now or later from any
    // thread (a caller that must first wait for something keeps it). The time-out counts
    // from the queueing. When the job cannot be queued (no application) `schedule` is
    // still called, with an empty function.
    template<typename F>
    static QCoro::Task<std::invoke_result_t<F&>> runScheduled(F job, std::function<void(Enqueue)> schedule,
                                                             Options options = {});

    // A job queued by start(); get() waits for it (at most the time-out) and answers
    // or throws as run() does. Only for a thread that may block, never the GUI thread.
    template<typename R>
    class Pending;
    // Queues the job at once, so jobs started in some order run in that order even
    // when their callers wait later. On the keychain thread the job runs at once.
    template<typename F>
    static Pending<std::invoke_result_t<F&>> start(F job, Options options = {});
    template<typename F>
    static std::invoke_result_t<F&> runBlocking(F job, Options options = {})
    {
        return start(std::move(job), options).get();
    }

    static bool isCurrentThread();

    // Made by a job, on the keychain thread, while the Secret Service shows the user a
    // prompt: the user may take as long as they like, so the job's time-out stops until
    // this goes, then counts afresh. Outside a job it does nothing.
    class PromptShown {
    public:
        PromptShown();
        ~PromptShown();
        PromptShown(const PromptShown&) = delete;
        PromptShown& operator=(const PromptShown&) = delete;
    };

private:
    // What a running job tells the side that times it out.
    struct Clock {
        std::atomic<int> prompts{0};
        // Moves when a prompt is shown, so a waiter that timed out meanwhile waits anew.
        std::atomic<quint64> shown{0};
        // For the awaited forms: stops (true) or restarts (false) the caller's timer.
        std::function<void(bool)> pause;
    };
    // Runs `work` with `clock` as the keychain thread's current job clock.
    static void timed(const std::shared_ptr<Clock>& clock, const std::function<void()>& work);

    template<typename R>
    struct Outcome {
        using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
        std::optional<Value> value;
        std::exception_ptr error;
    };

    // One call's state on the caller's side. Only the caller's thread touches it, except
    // `settled`, which also tells the keychain thread that the caller gave up.
    template<typename R>
    struct Wait {
        std::atomic<bool> settled{false};
        bool timedOut = false;
        Outcome<R> outcome;
        std::coroutine_handle<> waiter;
        bool ready = false;

        void wake()
        {
            ready = true;
            if (auto handle = std::exchange(waiter, {}))
                handle.resume();
        }
    };

    template<typename R>
    struct Awaiter {
        std::shared_ptr<Wait<R>> wait;
        bool await_ready() const noexcept { return wait->ready; }
        void await_suspend(std::coroutine_handle<> handle) { wait->waiter = handle; }
        void await_resume() const noexcept {}
    };

    template<typename R, typename F>
    static void perform(F& job, Outcome<R>& outcome)
    {
        try {
            if constexpr (std::is_void_v<R>) {
                job();
                outcome.value.emplace();
            } else {
                outcome.value.emplace(job());
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
    }

    template<typename R>
    static R take(Outcome<R>& outcome)
    {
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*outcome.value);
    }

    // Queues `work` on the keychain thread; false when there is no application.
    static bool submit(std::function<void()> work);
    // Queues `work` (through `schedule` when given, else at once), then `delivered` or
    // `timedOut` (whichever comes first, once) on the calling thread; `refused` instead
    // when a scheduled job can no longer be queued. `settled` is set by whichever comes
    // first; a skipped job never delivers. False when there is no application.
    static bool dispatch(std::function<void()> work, std::shared_ptr<std::atomic<bool>> settled,
                         std::function<void()> delivered, std::function<void()> timedOut,
                         std::function<void()> refused, Options options,
                         const std::function<void(Enqueue)>& schedule);
};

template<typename F>
QCoro::Task<std::invoke_result_t<F&>> KeychainQueue::run(F job, Options options)
{
    return runScheduled(std::move(job), {}, options);
}

template<typename F>
QCoro::Task<std::invoke_result_t<F&>> KeychainQueue::runScheduled(F job, std::function<void(Enqueue)> schedule,
                                                                 Options options)
{
    using R = std::invoke_result_t<F&>;
    auto wait = std::make_shared<Wait<R>>();
    auto result = std::make_shared<Outcome<R>>();
    // `settled` lives in the wait; the aliasing pointer keeps the wait alive with it.
    std::shared_ptr<std::atomic<bool>> settled(wait, &wait->settled);
    const bool queued = dispatch(
        [job = std::move(job), result]() mutable { perform<R>(job, *result); }, settled,
        [wait, result] {
            wait->outcome = std::move(*result);
            wait->wake();
        },
        [wait] {
            wait->timedOut = true;
            wait->wake();
        },
        [wait] {
            wait->outcome.error = std::make_exception_ptr(KeychainError::unexpected(noApplicationStatus));
            wait->wake();
        },
        options, schedule);
    if (!queued) {
        if (schedule)
            schedule(Enqueue{});
        throw KeychainError::unexpected(noApplicationStatus);
    }
    // A named awaiter: GCC 12 destroys an aggregate temporary awaited in place twice.
    Awaiter<R> awaiter{wait};
    co_await awaiter;
    if (wait->timedOut)
        throw KeychainError::locked();
    co_return take<R>(wait->outcome);
}

template<typename R>
class KeychainQueue::Pending {
public:
    R get()
    {
        if (m_immediate)
            return take<R>(*m_immediate);
        quint64 shown = m_clock->shown.load();
        while (m_future.wait_for(m_timeout) != std::future_status::ready) {
            // A prompt shown meanwhile, or still shown, starts the time-out afresh.
            const quint64 now = m_clock->shown.load();
            if (m_clock->prompts.load() > 0 || now != shown) {
                shown = now;
                continue;
            }
            m_settled->store(true);
            // The job may have finished just now; its answer is as good as any.
            if (m_future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                throw KeychainError::locked();
            break;
        }
        Outcome<R> outcome;
        try {
            outcome = m_future.get();
        } catch (const std::future_error&) {
            // The job was dropped: the application ended before it ran.
            throw KeychainError::unexpected(noApplicationStatus);
        }
        return take<R>(outcome);
    }

private:
    friend class KeychainQueue;
    std::optional<Outcome<R>> m_immediate;
    std::shared_ptr<std::atomic<bool>> m_settled;
    std::shared_ptr<Clock> m_clock;
    std::future<Outcome<R>> m_future;
    std::chrono::milliseconds m_timeout{};
};

template<typename F>
KeychainQueue::Pending<std::invoke_result_t<F&>> KeychainQueue::start(F job, Options options)
{
    using R = std::invoke_result_t<F&>;
    Pending<R> pending;
    if (isCurrentThread()) {
        pending.m_immediate.emplace();
        perform<R>(job, *pending.m_immediate);
        return pending;
    }
    auto settled = std::make_shared<std::atomic<bool>>(false);
    auto promise = std::make_shared<std::promise<Outcome<R>>>();
    auto clock = std::make_shared<Clock>();
    pending.m_settled = settled;
    pending.m_clock = clock;
    pending.m_future = promise->get_future();
    pending.m_timeout = options.timeout;
    const bool queued = submit([job = std::move(job), promise, settled, clock, options]() mutable {
        if (options.whenAbandoned == WhenAbandoned::skip && settled->load())
            return;
        Outcome<R> outcome;
        timed(clock, [&] { perform<R>(job, outcome); });
        promise->set_value(std::move(outcome));
    });
    if (!queued)
        throw KeychainError::unexpected(noApplicationStatus);
    return pending;
}

} // namespace qelt
