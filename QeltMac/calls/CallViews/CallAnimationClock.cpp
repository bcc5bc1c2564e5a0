#include "CallViews/CallAnimationClock.h"

#include "ViewKit/AvatarDecoration.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtWidgets/QWidget>

#include <utility>

namespace qelt {

namespace {
CallAnimationClock* g_current = nullptr;
}

CallAnimationClock::CallAnimationClock(std::function<double()> now, QObject* parent)
    : QObject(parent), m_now(std::move(now))
{
    if (!m_now) {
        m_now = [] {
            static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
            return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
        };
    }
    m_timer.setInterval(tickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CallAnimationClock::tick);
}

CallAnimationClock& CallAnimationClock::shared()
{
    static auto* clock = [] {
        auto* made = new CallAnimationClock;
        SparkleClock& kit = SparkleClock::shared();
        made->setReduceMotion(kit.reduceMotion());
        connect(&kit, &SparkleClock::motionChanged, made, [made, &kit] { made->setReduceMotion(kit.reduceMotion()); });
        return made;
    }();
    return *clock;
}

CallAnimationClock& CallAnimationClock::current()
{
    return g_current ? *g_current : shared();
}

void CallAnimationClock::setCurrent(CallAnimationClock* clock)
{
    g_current = clock;
}

void CallAnimationClock::setReduceMotion(bool reduce)
{
    if (std::exchange(m_reduceMotion, reduce) == reduce)
        return;
    refresh();
    Q_EMIT reduceMotionChanged(reduce);
}

void CallAnimationClock::subscribe(QWidget* widget, QRect rect)
{
    m_subscribers.insert(widget, {QPointer<QWidget>(widget), rect});
    refresh();
}

void CallAnimationClock::unsubscribe(QWidget* widget)
{
    if (m_subscribers.remove(widget))
        refresh();
}

void CallAnimationClock::follow(QObject* owner, std::function<void()> step)
{
    m_steps.insert(owner, {QPointer<QObject>(owner), std::move(step)});
    refresh();
}

void CallAnimationClock::unfollow(QObject* owner)
{
    if (m_steps.remove(owner))
        refresh();
}

void CallAnimationClock::tick()
{
    // A step may stop following, or end its owner: each runs from a copy.
    const auto steps = m_steps;
    for (auto it = steps.cbegin(); it != steps.cend(); ++it) {
        if (!it->first)
            m_steps.remove(it.key());
        else if (m_steps.contains(it.key()))
            it->second();
    }
    // Under reduce motion the waves and halos keep their still frame.
    for (auto it = m_subscribers.begin(); it != m_subscribers.end();) {
        if (!it->first) {
            it = m_subscribers.erase(it);
            continue;
        }
        const QRect rect = it->second;
        if (!m_reduceMotion)
            rect.isEmpty() ? it->first->update() : it->first->update(rect);
        ++it;
    }
    refresh();
}

void CallAnimationClock::refresh()
{
    // The layers' fades keep running under reduce motion; only the repaints stop.
    const bool run = !m_steps.isEmpty() || (!m_subscribers.isEmpty() && !m_reduceMotion);
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run && m_timer.isActive())
        m_timer.stop();
}

} // namespace qelt
