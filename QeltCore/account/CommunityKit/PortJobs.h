#pragma once
// The community ports' jobs: a request run in the port's task owner, its end reaching the
// port only while the port is there.

#include "Api/TaskOwner.h"
#include "CommunityKit/CommunityText.h"

#include <QtCore/QPointer>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>

namespace qelt {

// The failure as a page words it; empty for none and for a cancellation.
inline QString wordedFailure(const std::exception_ptr& failure)
{
    return failure && !CommunityText::isCancellation(failure) ? CommunityText::error(failure) : QString();
}

template<typename Port>
void runPortJob(Port* port, TaskOwner& tasks, std::function<QCoro::Task<void>()> request,
                std::function<void(Port&, const std::exception_ptr&)> ended)
{
    QPointer<Port> self(port);
    tasks.start([self, request = std::move(request), ended = std::move(ended)](CancelToken token) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await request();
        } catch (...) {
            failure = std::current_exception();
        }
        if (self && !token.isCancelled() && ended)
            ended(*self, failure);
    });
}

} // namespace qelt
