#pragma once
// Runs a coroutine to its end on the current thread's event loop. Unlike
// QCoro::waitFor it rethrows the task's exception instead of hanging, and it
// gives up after a time-out so a stuck test fails instead of blocking ctest.

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace qelt::test {

struct TaskTimedOut : std::runtime_error {
    TaskTimedOut() : std::runtime_error("task did not finish in time") {}
};

namespace detail {
// What the driver reports. It lives on the heap, shared by runTask and the
// driver: a task that outlives a time-out may still finish later, and then its
// driver writes here instead of into runTask's finished stack frame.
template<typename T>
struct TaskOutcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QPointer<QEventLoop> loop; // while runTask waits; null once it has given up
};

template<typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = true;
        } else {
            out->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
    if (out->loop)
        out->loop->quit();
}
} // namespace detail

// A time-out is also recorded as a test failure, so that a test that catches
// every exception cannot mistake a stuck task for an expected error.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    auto out = std::make_shared<detail::TaskOutcome<T>>();
    auto driver = detail::drive(std::move(task), out);
    if (!out->done) {
        QEventLoop loop;
        out->loop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeout);
        loop.exec();
        out->loop = nullptr;
    }
    if (!out->done) {
        ADD_FAILURE() << "task did not finish in " << timeout.count() << " ms";
        throw TaskTimedOut();
    }
    if (out->error)
        std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*out->value);
}

// The failure of a task run to its end, if it threw.
template<typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The exception of type E that f threw, or nullopt when it returned; any other passes on.
template<typename E, typename F>
std::optional<E> thrownBy(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e;
    }
    return std::nullopt;
}

// Spins the event loop until the predicate holds or the time-out passes.
template<typename Predicate>
bool waitUntil(Predicate&& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace qelt::test
