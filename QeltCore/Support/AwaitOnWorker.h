#pragma once
// Blocking work handed to a serial worker and awaited from the main thread:
// its value or its exception comes back to the awaiting coroutine.

#include "Support/SerialQueue.h"
#include "Support/WorkOutcome.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <memory>
#include <type_traits>

namespace qelt {

template<typename F>
auto awaitOnWorker(SerialQueue& worker, F work) -> QCoro::Task<std::invoke_result_t<F&>>
{
    using R = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<std::shared_ptr<WorkOutcome<R>>>>();
    QFuture<std::shared_ptr<WorkOutcome<R>>> future = promise->future();
    promise->start();
    worker.submit([promise, work = std::move(work)]() mutable {
        auto out = std::make_shared<WorkOutcome<R>>();
        out->run(work);
        promise->addResult(out);
        promise->finish();
    });
    const std::shared_ptr<WorkOutcome<R>> out = co_await future;
    co_return out->take();
}

} // namespace qelt
