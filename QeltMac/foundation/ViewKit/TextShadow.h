#pragma once
// The soft shadow that keeps a text or a mark legible over a picture: the shape drawn
// once in the shadow's colour, blurred to the shadow's radius and laid under it.

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <functional>

class QPainter;

namespace qelt {

// `draw` paints the text in the colour it is given into the rectangle it is given.
void paintTextShadow(QPainter& painter, const QRectF& area, double radius, const QColor& color, QPointF offset,
                     const std::function<void(QPainter&, const QRectF&, const QColor&)>& draw);

} // namespace qelt
