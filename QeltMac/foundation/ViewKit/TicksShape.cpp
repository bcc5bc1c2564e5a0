/*
 * Builds the path of one or two ticks from fractions of the rectangle's height.
 */
#include "ViewKit/TicksShape.h"

namespace qelt {

QPainterPath TicksShape::path(const QRectF& rect) const
{
    const double x0 = rect.x();
    const double y0 = rect.y();
    const double h = rect.height();
    const double u = 1.25 * h;
    QPainterPath path;
    path.moveTo(x0, y0 + 0.52 * h);
    path.lineTo(x0 + 0.34 * u, y0 + 0.92 * h);
    path.lineTo(x0 + u, y0 + 0.08 * h);
    if (count >= 2) {
        // The second tick is a rising stroke alone, from 1.05 h to 1.775 h across, without a short
        // arm.
        path.moveTo(x0 + 0.84 * u, y0 + 0.78 * h);
        path.lineTo(x0 + 1.42 * u, y0 + 0.08 * h);
    }
    return path;
}

} // namespace qelt
