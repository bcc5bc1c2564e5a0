#pragma once
// The one clock of the call views' moving parts (voice waves, invitation halos, the call
// screen's fades and slides): a 16 ms timer that runs only while some subscriber moves,
// and on each tick repaints each subscriber's own rectangle, or runs its step, nothing else. Phases come from the clock's time alone, so
// every wave and halo on screen moves in step. Reduce motion stops the repaints: the
// subscribers then draw one still frame; the steps of the layers' fades still run. Main thread.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QTimer>

#include <functional>

class QWidget;

namespace qelt {

class CallAnimationClock final : public QObject {
    Q_OBJECT
public:
    static constexpr int tickMs = 16;

    // `now` answers seconds since 1 January 2001 UTC; none: the system clock.
    explicit CallAnimationClock(std::function<double()> now = {}, QObject* parent = nullptr);

    // The process's clock; it follows the system's reduce-motion setting as the view kit
    // has it.
    static CallAnimationClock& shared();
    // The clock the call views use: the shared one unless a test set its own.
    static CallAnimationClock& current();
    static void setCurrent(CallAnimationClock* clock);

    double now() const { return m_now(); }
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    bool isRunning() const { return m_timer.isActive(); }
    int subscribers() const { return int(m_subscribers.size() + m_steps.size()); }

    // The widget moves: its rectangle (its own coordinates; empty: the whole widget) is
    // repainted on every tick until it stops. Ignored under reduce motion.
    void subscribe(QWidget* widget, QRect rect = {});
    void unsubscribe(QWidget* widget);
    // The object moves something itself: `step` runs on every tick until it stops following
    // or is gone, under reduce motion too (the object chooses what it still moves).
    void follow(QObject* owner, std::function<void()> step);
    void unfollow(QObject* owner);

    // One tick now, for tests driving a virtual clock.
    void tick();

Q_SIGNALS:
    void reduceMotionChanged(bool reduce);

private:
    void refresh();

    std::function<double()> m_now;
    QTimer m_timer;
    QHash<QWidget*, QPair<QPointer<QWidget>, QRect>> m_subscribers;
    QHash<QObject*, QPair<QPointer<QObject>, std::function<void()>>> m_steps;
    bool m_reduceMotion = false;
};

} // namespace qelt
