#pragma once
// The result of a task that has already finished, taken without a coroutine of the caller's
// own: for work that goes on in place when an answer is there at once.

#include <QCoro/QCoroTask>

namespace qelt {

// Only for a task whose isReady() is true; rethrows the task's failure.
template <typename T>
T readyResult(QCoro::Task<T>& task)
{
    return task.operator co_await().await_resume();
}

} // namespace qelt
