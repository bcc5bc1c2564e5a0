#include "CallScreen/FloatingCallControls.h"

#include <algorithm>
#include <cmath>

namespace qelt {

double FloatingCallFraction::of(double value)
{
    if (!std::isfinite(value))
        return 0.8;
    return value < 0 ? 0 : std::min(value, 1.0);
}

FloatingCallActions FloatingCallActions::make(bool visible, bool ownHold, bool heldByPeer, bool muted, bool busy,
                                              bool ending, bool connected)
{
    return {visible, ownHold, ownHold || heldByPeer, muted, busy, ending, connected};
}

bool FloatingCallActions::enabled(Action action) const
{
    if (!visible || ending)
        return false;
    switch (action) {
    case Action::microphone:
    case Action::route:
        return !ownHold && !busy;
    case Action::hold:
        return !busy && (ownHold || connected);
    case Action::end:
        return true;
    }
    return false;
}

FloatingCallGeometry::FloatingCallGeometry(const QRectF& safe, double x, double y)
    : safe(safe)
{
    const double fx = FloatingCallFraction::of(x);
    const double fy = FloatingCallFraction::of(y);
    const double b = std::max(std::min({buttonSide, safe.width(), safe.height()}), 0.0);
    button = QRectF(safe.left() + (safe.width() - b) * fx, safe.top() + (safe.height() - b) * fy, b, b);

    const double m = std::max(std::min({menuSide, safe.width(), safe.height()}), 0.0);
    // The menu opens towards the middle of the area.
    double menuX = fx > 0.5 ? button.left() - m : button.right();
    double menuY = button.center().y() - m / 2;
    menuX = std::min(std::max(menuX, safe.left()), safe.right() - m);
    menuY = std::min(std::max(menuY, safe.top()), safe.bottom() - m);
    menu = QRectF(menuX, menuY, m, m);
}

QPointF FloatingCallGeometry::dragged(QPointF from, QPointF translation) const
{
    const double freeX = safe.width() - button.width();
    const double freeY = safe.height() - button.height();
    const double x = freeX > 0 ? std::clamp(from.x() + translation.x() / freeX, 0.0, 1.0) : 0;
    const double y = freeY > 0 ? std::clamp(from.y() + translation.y() / freeY, 0.0, 1.0) : 0;
    return {x, y};
}

double FloatingCallGeometry::snappedX(double x)
{
    return x < 0.5 ? 0 : 1;
}

void FloatingCallLifecycle::update(const std::optional<QString>& room, CallReturnStyle style, bool visible,
                                   const QRectF& safe)
{
    if (room != this->room || style != this->style || !visible || safe != this->safe)
        expanded = false;
    this->room = room;
    this->style = style;
    this->visible = visible;
    this->safe = safe;
}

void FloatingCallLifecycle::longPress()
{
    if (visible && style == CallReturnStyle::floating)
        expanded = !expanded;
}

void FloatingCallLifecycle::dismiss()
{
    expanded = false;
}

} // namespace qelt
