#pragma once
// Awaits a blocking job handed to a worker (a serial queue or a thread pool): its
// result, or its exception rethrown on the awaiting thread.

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qelt {

// `hand` gives the worker a function to run; it is called once, before the first await.
template<typename T, typename Hand>
QCoro::Task<T> awaitWorkerJob(Hand hand, std::function<T()> job)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    hand([promise, job = std::move(job)] {
        Outcome outcome;
        try {
            outcome.value.emplace(job());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace qelt
