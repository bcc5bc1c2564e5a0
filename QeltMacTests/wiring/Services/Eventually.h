#pragma once
// Turns the event loop until a condition holds, for the container's tests against
// the fake server.

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

#include <functional>

namespace qelt::test {

// False when the condition did not hold within 15 seconds.
inline bool eventually(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(std::chrono::seconds(15));
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace qelt::test
