#pragma once
// The outline of one or two delivery ticks, to be stroked by its users.

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

namespace qelt {

struct TicksShape {
    // Two or more draws two ticks, anything else one.
    int count = 1;

    // Depends only on the rectangle's origin and height: one tick is 1.25 h wide, two 1.775 h.
    QPainterPath path(const QRectF& rect) const;
};

} // namespace qelt
