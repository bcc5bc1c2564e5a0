#pragma once
// The call engine's clock and timers, and the system's implementation of them on the
// main thread's event loop.

#include "Values/Date.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

class QTimer;

namespace qelt {

class CallTimer {
public:
    virtual ~CallTimer() = default;
    // Stops the timer for good; a second cancel, or one after a single shot fired, does nothing.
    virtual void cancel() = 0;
};

class CallClock {
public:
    virtual ~CallClock() = default;

    virtual Date now() const = 0;
    // The action runs on the main thread, once or every `seconds` (a negative delay, or
    // one that is not a number, counts as 0), until the timer is cancelled or the
    // context is destroyed: an action never runs after the object it works on is gone.
    virtual std::shared_ptr<CallTimer> after(double seconds, QObject* context, std::function<void()> action) = 0;
    virtual std::shared_ptr<CallTimer> every(double seconds, QObject* context, std::function<void()> action) = 0;
};

// Timers of the Qt event loop; create them on the main thread. Releasing a timer's
// handle does not stop it: cancel() or the context's end does.
class SystemCallClock final : public CallClock {
public:
    Date now() const override { return Date::now(); }
    std::shared_ptr<CallTimer> after(double seconds, QObject* context, std::function<void()> action) override;
    std::shared_ptr<CallTimer> every(double seconds, QObject* context, std::function<void()> action) override;

private:
    static std::shared_ptr<CallTimer> schedule(double seconds, bool repeating, QObject* context,
                                               std::function<void()> action);
};

} // namespace qelt
