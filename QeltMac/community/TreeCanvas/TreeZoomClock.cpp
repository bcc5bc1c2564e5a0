/*
 * Wraps each delayed or repeating call in a token that owns one QTimer, and reads the time from a
 * single elapsed timer. The caller keeps the token for as long as it wants the call, because
 * dropping it stops the timer and cuts its connection. The shared clock is built on its first use
 * and lives until the process ends.
 */
#include "TreeCanvas/TreeZoomClock.h"

#include <QtCore/QTimer>

#include <cmath>

namespace qelt {

namespace {

class TimerToken final : public TreeZoomClockToken {
public:
    TimerToken(double seconds, bool repeating, std::function<void()> work) : m_timer(new QTimer)
    {
        m_timer->setSingleShot(!repeating);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(work));
        // QTimer counts whole milliseconds, so 1/120 s is rounded from 8.33 to 8; a negative delay
        // becomes 0.
        m_timer->start(std::max(0, int(std::lround(seconds * 1000))));
    }
    // The work may drop its own token while the timer delivers it: the timer goes later.
    ~TimerToken() override
    {
        m_timer->stop();
        m_timer->disconnect();
        m_timer->deleteLater();
    }

private:
    QTimer* m_timer;
};

class SystemClock final : public TreeZoomClock {
public:
    SystemClock() { m_elapsed.start(); }
    double now() override { return double(m_elapsed.nsecsElapsed()) / 1e9; }
    std::unique_ptr<TreeZoomClockToken> after(double seconds, std::function<void()> work) override
    {
        return std::make_unique<TimerToken>(seconds, false, std::move(work));
    }
    std::unique_ptr<TreeZoomClockToken> every(double seconds, std::function<void()> work) override
    {
        return std::make_unique<TimerToken>(seconds, true, std::move(work));
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

TreeZoomClock& TreeZoomClock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace qelt
