#pragma once
// Rules of the floating way back into a running call: the menu's actions, where the
// button and its menu stand, and when the menu is open. Places are fractions of the
// free travel inside the safe area so that they survive window size changes.

#include "Settings/CallReturnStyle.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace qelt {

struct FloatingCallActions {
    enum class Action { microphone, route, hold, end };
    static constexpr std::array<Action, 4> allCases{Action::microphone, Action::route, Action::hold, Action::end};

    bool visible = false;
    bool ownHold = false;
    bool held = false;
    bool muted = false;
    bool busy = false;
    bool ending = false;
    bool connected = false;

    // The call is held when either side holds it.
    static FloatingCallActions make(bool visible, bool ownHold, bool heldByPeer, bool muted, bool busy, bool ending,
                                    bool connected);
    bool enabled(Action action) const;
    bool operator==(const FloatingCallActions&) const = default;
};

struct FloatingCallGeometry {
    static constexpr double buttonSide = 76;
    static constexpr double menuSide = 112;

    QRectF safe;
    QRectF button;
    QRectF menu;

    FloatingCallGeometry(const QRectF& safe, double x, double y);
    // The new x and y fractions after a drag by `translation` from the fractions `from`.
    QPointF dragged(QPointF from, QPointF translation) const;
    static double snappedX(double x);
    bool operator==(const FloatingCallGeometry&) const = default;
};

struct FloatingCallLifecycle {
    bool expanded = false;
    std::optional<QString> room;
    CallReturnStyle style = CallReturnStyle::banner;
    QRectF safe;
    bool visible = false;

    void update(const std::optional<QString>& room, CallReturnStyle style, bool visible, const QRectF& safe);
    void longPress();
    void dismiss();
    bool operator==(const FloatingCallLifecycle&) const = default;
};

namespace FloatingCallFraction {
// A place fraction from an input value: not finite gives 0.8, then clamped to 0...1.
double of(double value);
}

} // namespace qelt
