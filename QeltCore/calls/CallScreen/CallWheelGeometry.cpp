#include "CallScreen/CallWheelGeometry.h"

#include "CallScreen/FloatingCallControls.h"

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

constexpr double diagonal = 0.7071067811865476;
constexpr double halfGap = CallWheelGeometry::gap / 2;

QRectF square(double cx, double cy, double side)
{
    return {cx - side / 2, cy - side / 2, side, side};
}

bool inside(const QRectF& rect, const QRectF& area)
{
    return rect.left() >= area.left() && rect.right() <= area.right() && rect.top() >= area.top()
        && rect.bottom() <= area.bottom();
}

bool overlaps(const QRectF& a, const QRectF& b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

QRectF grown(const QRectF& rect)
{
    return rect.adjusted(-halfGap, -halfGap, halfGap, halfGap);
}

bool fits(const std::vector<QRectF>& petals, const QRectF& center, const QRectF& safe)
{
    for (size_t i = 0; i < petals.size(); ++i) {
        if (!inside(petals[i], safe) || overlaps(grown(petals[i]), center))
            return false;
        for (size_t j = 0; j < petals.size(); ++j)
            if (i != j && overlaps(grown(petals[i]), petals[j]))
                return false;
    }
    return true;
}

} // namespace

CallWheelGeometry::CallWheelGeometry(const QRectF& safe, double x, double y)
    : safe(safe)
{
    const double s = std::min({safe.height() < 320 ? 44.0 : 56.0, safe.width(), safe.height()});
    left = !std::isnan(x) && x < 0.5;
    const double fy = FloatingCallFraction::of(y);
    const double cx = left ? safe.left() + s / 2 : safe.right() - s / 2;
    const double cy = safe.top() + s / 2 + std::max(safe.height() - s, 0.0) * fy;
    center = square(cx, cy, s);
    if (s < 44) {
        compact = true;
        return;
    }

    const double step = s + gap;
    const double radius = step / diagonal;
    const double d = left ? 1 : -1;
    const double wy = std::min(std::max(cy, safe.top() + radius + s / 2), safe.bottom() - radius - s / 2);
    std::vector<QRectF> wheel{
        square(cx, wy - radius, s),
        square(cx + d * radius * diagonal, wy - diagonal * radius, s),
        square(cx + d * radius, wy, s),
        square(cx + d * radius * diagonal, wy + diagonal * radius, s),
        square(cx, wy + radius, s),
    };
    if (fits(wheel, center, safe)) {
        petals = std::move(wheel);
        return;
    }

    compact = true;
    const double top = std::min(std::max(cy - step - s / 2, safe.top()), safe.bottom() - 3 * s - 16);
    const double columns[] = {cx + d * step - s / 2, cx + 2 * d * step - s / 2};
    std::vector<QRectF> grid;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            // The outer place level with the button stays free.
            if (!(row == 1 && column == 1))
                grid.emplace_back(columns[column], top + row * step, s, s);
    if (fits(grid, center, safe))
        petals = std::move(grid);
}

std::optional<int> CallWheelGeometry::target(QPointF point) const
{
    for (size_t i = 0; i < petals.size(); ++i) {
        const QRectF& petal = petals[i];
        if (point.x() >= petal.left() && point.x() < petal.right() && point.y() >= petal.top()
            && point.y() < petal.bottom())
            return int(i);
    }
    return std::nullopt;
}

std::vector<QRectF> CallWheelGeometry::capturePetals() const
{
    if (petals.size() != 5)
        return {};
    const double pitch = center.width() + gap;
    const double d = left ? 1 : -1;
    const QRectF& base = petals[3];
    std::vector<QRectF> taken;
    for (int k = 1; k <= 4; ++k) {
        for (int offset : {0, -1, 1, -2, 2}) {
            const QRectF candidate = base.translated(k * pitch * d, offset * pitch);
            if (!inside(candidate, safe))
                continue;
            const QRectF wide = grown(candidate);
            bool free = !overlaps(wide, center);
            for (const auto& petal : petals)
                free = free && !overlaps(wide, petal);
            for (const auto& place : taken)
                free = free && !overlaps(wide, place);
            if (!free)
                continue;
            taken.push_back(candidate);
            if (taken.size() == 2)
                return taken;
        }
    }
    return {};
}

} // namespace qelt
