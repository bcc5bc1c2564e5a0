#pragma once
// What a piece of asynchronous REST work carries with it, in place of task-local
// state: the request session it is bound to (the client's task session) and its
// cancellation. Work that binds a session calls what it awaits with
// `ctx.binding(session)`; everything it awaits passes the context on.

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"

#include <optional>
#include <utility>

namespace qelt {

struct TaskContext {
    // Constructors rather than aggregate initialisation: GCC 12 destroys a braced
    // aggregate temporary twice when it is an argument inside a co_await, and every
    // `TaskContext ctx = {}` default is one (the token's count then runs short).
    TaskContext() = default;
    TaskContext(std::optional<APIRequestSession> session, CancelToken cancel)
        : session(std::move(session)), cancel(std::move(cancel))
    {
    }

    // The task-bound session; absent when the work binds none.
    std::optional<APIRequestSession> session;
    // Cancelled when the waiting task is cancelled.
    CancelToken cancel;

    bool isCancelled() const { return cancel.isCancelled(); }
    TaskContext binding(const APIRequestSession& bound) const { return TaskContext{bound, cancel}; }
};

} // namespace qelt
