/*
 * Maps detail levels to card modes and back, gives the card sizes, and builds the outline of one
 * rounded half of a frame. The functions keep no state; halfFramePath takes its radius from
 * halfFrameRadius, so its arcs fit the rectangle.
 */
#include "TreeCanvas/LivingTreeGeometry.h"

#include <algorithm>

namespace qelt::LivingTreeGeometry {

CardMode cardMode(int detail)
{
    if (detail < 2)
        return CardMode::full;
    return detail == 2 ? CardMode::brief : CardMode::compact;
}

std::optional<CardMode> cardModeFromRaw(int raw)
{
    // The range is checked before the cast, as casting 3 would give a CardMode that names no
    // enumerator.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return CardMode(raw);
}

int contentDetail(CardMode mode)
{
    // Each result maps back through cardMode to the same mode: 0 to full, 2 to brief, 3 to
    // compact.
    switch (mode) {
    case CardMode::full: return 0;
    case CardMode::brief: return 2;
    case CardMode::compact: return 3;
    }
    return 0;
}

QSizeF cardSize(CardMode mode)
{
    return mode == CardMode::compact ? QSizeF(46, 46) : QSizeF(150, 66);
}

double halfFrameRadius(const QRectF& rect, double radius)
{
    // A rectangle 10 wide and 66 high with radius 14 gives min(33, min(10, 14)) = 10.
    return std::max(0.0, std::min(rect.height() / 2, std::min(rect.width(), radius)));
}

QPainterPath halfFramePath(const QRectF& rect, double radius, bool roundedLeft)
{
    const double r = halfFrameRadius(rect, radius);
    const double minX = rect.left(), minY = rect.top(), maxX = rect.right(), maxY = rect.bottom();
    QPainterPath path;
    // Each corner is the quarter circle tangent to the two edges that meet there.
    if (roundedLeft) {
        path.moveTo(maxX, minY);
        path.lineTo(minX + r, minY);
        // Qt counts angles counterclockwise from three o'clock, so 90 plus 90 runs from the
        // corner's top to its left.
        if (r > 0)
            path.arcTo(QRectF(minX, minY, 2 * r, 2 * r), 90, 90);
        path.lineTo(minX, maxY - r);
        if (r > 0)
            path.arcTo(QRectF(minX, maxY - 2 * r, 2 * r, 2 * r), 180, 90);
        path.lineTo(maxX, maxY);
    } else {
        path.moveTo(minX, minY);
        path.lineTo(maxX - r, minY);
        if (r > 0)
            path.arcTo(QRectF(maxX - 2 * r, minY, 2 * r, 2 * r), 90, -90);
        path.lineTo(maxX, maxY - r);
        if (r > 0)
            path.arcTo(QRectF(maxX - 2 * r, maxY - 2 * r, 2 * r, 2 * r), 0, -90);
        path.lineTo(minX, maxY);
    }
    path.closeSubpath();
    return path;
}

} // namespace qelt::LivingTreeGeometry
