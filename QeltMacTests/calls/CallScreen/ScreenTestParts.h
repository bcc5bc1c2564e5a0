#pragma once
// What the call screen's view tests share: a layer that asks for a height, as the other
// views' layers do, a count of the paints a widget gets, a widget counting the clicks
// that reach it and a call views' clock moved by hand.

#include "CallViews/CallAnimationClock.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

namespace qelt {

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

struct ClickCounter final : QWidget {
    int clicks = 0;
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

// A clock the test moves by hand, current while it lives.
struct MovingClock {
    double now = 100;
    CallAnimationClock clock{[this] { return now; }};
    CallAnimationClock& before = CallAnimationClock::current();
    MovingClock() { CallAnimationClock::setCurrent(&clock); }
    ~MovingClock() { CallAnimationClock::setCurrent(&before); }
    void advance(double seconds)
    {
        now += seconds;
        clock.tick();
    }
};

class LayerBlock final : public QWidget {
public:
    explicit LayerBlock(int height, const QString& name = {}) : m_height(height) { setObjectName(name); }
    QSize sizeHint() const override { return {300, m_height}; }

private:
    const int m_height;
};

} // namespace qelt
