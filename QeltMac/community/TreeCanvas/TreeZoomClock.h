#pragma once
// The time the zoom driver runs on: a reading in seconds, a delayed call and a repeating
// one. A token's destruction cancels its call. The system clock runs on Qt's timers, which
// also fire inside a menu or a drag loop; tests step a manual one.

#include <QtCore/QElapsedTimer>

#include <functional>
#include <memory>

namespace qelt {

class TreeZoomClockToken {
public:
    virtual ~TreeZoomClockToken() = default;
};

class TreeZoomClock {
public:
    virtual ~TreeZoomClock() = default;
    // Seconds since an arbitrary start, never going back.
    virtual double now() = 0;
    virtual std::unique_ptr<TreeZoomClockToken> after(double seconds, std::function<void()> work) = 0;
    virtual std::unique_ptr<TreeZoomClockToken> every(double seconds, std::function<void()> work) = 0;

    // The process's clock over QElapsedTimer and QTimer (main thread).
    static TreeZoomClock& system();
};

} // namespace qelt
