#pragma once
// What a piece of asynchronous REST work carries with it, in place of task-local
// state: the request session it is bound to (the client's task session), its
// cancellation and, for the account's work, the account's lifetime. Work that binds a
// session calls what it awaits with `ctx.binding(session)`, an account's store with
// `ctx.within(lifetime)`; everything it awaits passes the context on, and the client's
// checkpoint then ends it once the account's scope is gone.

#include "Api/AccountLifetime.h"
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
    // The account's scope the work belongs to; absent when it belongs to none.
    std::optional<AccountLifetime> lifetime;

    // Cancelled, or its account's scope gone.
    bool isCancelled() const { return cancel.isCancelled() || (lifetime && !lifetime->alive()); }
    TaskContext binding(const APIRequestSession& bound) const
    {
        TaskContext ctx(bound, cancel);
        ctx.lifetime = lifetime;
        return ctx;
    }
    TaskContext within(AccountLifetime account) const
    {
        TaskContext held = *this;
        held.lifetime = std::move(account);
        return held;
    }
};

} // namespace qelt
