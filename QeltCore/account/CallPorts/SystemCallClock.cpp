#include "CallPorts/CallClock.h"

#include <QtCore/QTimer>

#include <chrono>
#include <cmath>
#include <limits>

namespace qelt {

namespace {

class SystemTimer final : public CallTimer {
public:
    explicit SystemTimer(QTimer* timer) : m_timer(timer) {}

    void cancel() override
    {
        if (QTimer* timer = m_timer.data()) {
            timer->stop();
            timer->deleteLater();
        }
        m_timer.clear();
    }

private:
    QPointer<QTimer> m_timer; // null once cancelled, fired for good, or gone with its context
};

std::chrono::milliseconds intervalOf(double seconds)
{
    // NaN and negative delays count as 0; a delay beyond what a Qt timer holds (about 24
    // days) is capped there rather than converted past the integer range.
    if (!(seconds > 0))
        return std::chrono::milliseconds(0);
    constexpr double maxMs = std::numeric_limits<int>::max();
    return std::chrono::milliseconds(qint64(std::min(std::round(seconds * 1000), maxMs)));
}

} // namespace

std::shared_ptr<CallTimer> SystemCallClock::after(double seconds, QObject* context, std::function<void()> action)
{
    return schedule(seconds, false, context, std::move(action));
}

std::shared_ptr<CallTimer> SystemCallClock::every(double seconds, QObject* context, std::function<void()> action)
{
    return schedule(seconds, true, context, std::move(action));
}

std::shared_ptr<CallTimer> SystemCallClock::schedule(double seconds, bool repeating, QObject* context,
                                                     std::function<void()> action)
{
    // A child of the context dies with it, and its action with it.
    auto* timer = new QTimer(context);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(intervalOf(seconds));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, repeating, action = std::move(action)] {
        if (!repeating)
            timer->deleteLater();
        // A copy: the action may end its own context, and the timer and this closure with it.
        const std::function<void()> run = action;
        run();
    });
    timer->start();
    return std::make_shared<SystemTimer>(timer);
}

} // namespace qelt
