#pragma once
// The floating call button with its actions as round petals opening towards the middle
// of the screen, a compact grid when the half circle does not fit, and two extra places.

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <optional>
#include <vector>

namespace qelt {

struct CallWheelGeometry {
    static constexpr double gap = 8;

    QRectF center;
    std::vector<QRectF> petals;
    QRectF safe;
    bool left = false;
    bool compact = false;

    CallWheelGeometry(const QRectF& safe, double x, double y);
    std::optional<int> target(QPointF point) const;
    std::vector<QRectF> capturePetals() const;
    bool operator==(const CallWheelGeometry&) const = default;
};

} // namespace qelt
