#pragma once
// The coroutines one view or loader starts, ended before what they use goes. A QCoro task
// cannot be stopped from outside, so each job is handed the owner's token: end(), which
// the owner's destructor calls, cancels it, the transfers that take the token stop, and
// the job, which asks the token after each await, returns before it reaches its owner
// again. A job captures its owner only as a token-checked pointer, never as a reference.

#include "Api/CancelToken.h"
#include "Support/SharedTask.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace qelt {

class TaskOwner {
public:
    using Job = std::function<QCoro::Task<void>(CancelToken)>;

    TaskOwner() = default;
    ~TaskOwner() { end(); }
    TaskOwner(const TaskOwner&) = delete;
    TaskOwner& operator=(const TaskOwner&) = delete;

    // Runs the job now and to its end on its own; its closure lives as long as it runs.
    void start(Job job)
    {
        startDetached([job = std::move(job), token = m_token]() { return job(token); });
    }

    // Ends every job started so far; a job started later gets a fresh token.
    void end()
    {
        m_token.cancel();
        m_token = CancelToken();
    }

private:
    CancelToken m_token;
};

} // namespace qelt
