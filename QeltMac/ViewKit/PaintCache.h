#pragma once
// Small drawings that look the same on every paint (a mark, an avatar disc, a plate)
// drawn once into an image and blitted afterwards. The raster engine hands every
// antialiased fill of more than a few dozen spans to its thread pool and waits, which
// costs more than the drawing itself on a busy machine. Main thread only.

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>

#include <functional>
#include <optional>

class QPainter;

namespace qelt::PaintCache {

// The pixel ratio of what the painter really draws on: a widget rendered into an image
// (render(), a grab at another ratio) paints on that image, not on its screen.
qreal pixelRatio(const QPainter& painter);

// Draws `paint` (logical coordinates, origin at the top left of `size`) at `at`,
// from the image kept under `key` and the device's pixel ratio when there is one.
// The key must name everything the drawing depends on.
void draw(QPainter& painter, const QPointF& at, const QString& key, const QSizeF& size,
          const std::function<void(QPainter&)>& paint);

// A rounded box filled and outlined as the painter's antialiased
// drawRoundedRect(box, radius, radius) with `outline` (Qt::NoPen for none) draws it, from
// an image of its corners kept per look: the straight sides are stretched from its centre
// row and column, and the middle is filled with the fill. For large cards, whose antialiased fill costs more than
// the rest of the card. The painter's transform is expected to move by whole pixels.
void drawRoundedBox(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QPen& outline);

// `paint` drawn into a new transparent image of `size` at the pixel ratio `dpr`.
QImage render(const QSizeF& size, qreal dpr, const std::function<void(QPainter&)>& paint);

// One widget's own last drawing, kept with the facts it was drawn from (a value with
// `==`, everything the drawing depends on) and the pixel ratio: a paint that finds the
// same ones only blits it, with no key to format and no lookup. For the drawings a
// widget repeats on every paint.
template <typename Facts>
class Kept {
public:
    template <typename Paint>
    void draw(QPainter& painter, const QPointF& at, const QSizeF& size, const Facts& facts, Paint&& paint)
    {
        if (size.isEmpty())
            return;
        const qreal dpr = pixelRatio(painter);
        if (m_image.isNull() || m_dpr != dpr || m_size != size || !m_facts || !(*m_facts == facts)) {
            m_image = render(size, dpr, paint);
            m_dpr = dpr;
            m_size = size;
            m_facts = facts;
        }
        painter.drawImage(at, m_image);
    }
    void clear() { m_image = QImage(); }

private:
    QImage m_image;
    qreal m_dpr = 0;
    QSizeF m_size;
    std::optional<Facts> m_facts;
};

} // namespace qelt::PaintCache
