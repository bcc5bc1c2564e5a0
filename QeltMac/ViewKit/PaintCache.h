#pragma once
// Small drawings that look the same on every paint (a mark, an avatar disc, a plate)
// drawn once into an image and blitted afterwards. The raster engine hands every
// antialiased fill of more than a few dozen spans to its thread pool and waits, which
// costs more than the drawing itself on a busy machine. Main thread only.

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <functional>

class QPainter;

namespace qelt::PaintCache {

// Draws `paint` (logical coordinates, origin at the top left of `size`) at `at`,
// from the image kept under `key` and the device's pixel ratio when there is one.
// The key must name everything the drawing depends on.
void draw(QPainter& painter, const QPointF& at, const QString& key, const QSizeF& size,
          const std::function<void(QPainter&)>& paint);

} // namespace qelt::PaintCache
