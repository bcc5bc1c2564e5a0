#pragma once
// Small drawings that look the same on every paint (a mark, an avatar disc, a plate)
// drawn once into an image and blitted afterwards. The raster engine hands every
// antialiased fill of more than a few dozen spans to its thread pool and waits, which
// costs more than the drawing itself on a busy machine. Main thread only.

#include <QtCore/QHash>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include <cmath>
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

// Drawings kept by the facts they were drawn from (a value with `==` and `qHash`,
// everything the drawing depends on), for a drawing that many places repeat in a few
// looks (a list row's plate, a count badge). An image is kept per facts, size, pixel ratio
// and place within a device pixel, so that a blit of it has the pixels of drawing it
// there; the painter's transform is expected to move by whole pixels (any other
// transform draws directly). At most `limit` images are kept; reaching it lets all go.
template <typename Facts>
class KeptSet {
public:
    explicit KeptSet(qsizetype limit) : m_limit(limit) {}

    // Draws `paint` (logical coordinates, origin at the top left of `size`) at `at`.
    template <typename Paint>
    void draw(QPainter& painter, const QPointF& at, const QSizeF& size, const Facts& facts, Paint&& paint)
    {
        if (size.isEmpty())
            return;
        if (painter.transform().type() > QTransform::TxTranslate) {
            painter.save();
            painter.translate(at);
            paint(painter);
            painter.restore();
            return;
        }
        const qreal dpr = pixelRatio(painter);
        const QPointF origin(std::floor(at.x() * dpr) / dpr, std::floor(at.y() * dpr) / dpr);
        // The place within a pixel to a 1024th, which no drawing tells apart, so that rows
        // placed alike share their image.
        const auto within = [](qreal d) { return std::round(d * 1024) / 1024; };
        Key key{facts, size.width(), size.height(), within(at.x() - origin.x()), within(at.y() - origin.y()), dpr};
        auto found = m_images.constFind(key);
        if (found == m_images.constEnd()) {
            if (m_images.size() >= m_limit)
                m_images.clear();
            const QPointF offset(key.dx, key.dy);
            found = m_images.insert(key, render(size + QSizeF(key.dx, key.dy), dpr, [&](QPainter& p) {
                p.translate(offset);
                paint(p);
            }));
        }
        painter.drawImage(origin, *found);
    }
    void clear() { m_images.clear(); }
    qsizetype count() const { return m_images.size(); }

private:
    struct Key {
        Facts facts;
        qreal width, height, dx, dy, dpr;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.facts, k.width, k.height, k.dx, k.dy, k.dpr);
        }
    };
    QHash<Key, QImage> m_images;
    qsizetype m_limit;
};

} // namespace qelt::PaintCache
