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

#include <array>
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

// `paint` drawn into a new transparent image of `size` at the pixel ratio `dpr`. Any thread.
QImage render(const QSizeF& size, qreal dpr, const std::function<void(QPainter&)>& paint);

// `image` drawn over the one opaque colour `under` as a painter draws it at a device pixel
// of a 32-bit device holding that colour: opaque, so that a copy of it put there has the
// pixels of the blend without blending again. Any thread.
QImage over(const QImage& image, const QColor& under);

// A drawing placed at `at` on a device of pixel ratio `dpr`, as KeptSet keeps it: drawn
// into an image that starts on the device pixel `origin`, moved by `within` inside it (to
// a 1024th, which no drawing tells apart, so that drawings placed alike share an image).
struct Placed {
    QPointF origin, within;
};
inline Placed placed(const QPointF& at, qreal dpr)
{
    const QPointF origin(std::floor(at.x() * dpr) / dpr, std::floor(at.y() * dpr) / dpr);
    const auto rounded = [](qreal d) { return std::round(d * 1024) / 1024; };
    return {origin, QPointF(rounded(at.x() - origin.x()), rounded(at.y() - origin.y()))};
}

// How a plate of a box is cut: the box's whole pixels, its corners' widths and heights
// (each side's up to where the shape is straight), and where its edges fall within their
// first pixels (left, top, right, bottom).
struct PlateCut {
    int left = 0, top = 0, right = 0, bottom = 0;
    int corner[4] = {};
    qreal offsets[4] = {};
    // None for a box too small for its corners and a stretched column and row between them.
    static std::optional<PlateCut> of(const QRectF& box, const qreal (&corners)[4]);
    // The plate: its corners and one column and row between them.
    QSizeF plateSize() const;
    // The box as it lies on the plate.
    QRectF boxOnPlate() const;
};
// The plate of `cut` at `dpr` over `under`: `paint` draws the shape into the box given;
// and whether its middle pixel is `middle` as a fill of it over `under` paints it. At a
// ratio of 1 it also keeps its middle column repeated across (`across`) and its middle
// row repeated down (`down`): a straight side copied from them has the pixels of the one
// column or row stretched, at a fraction of the cost of the scaling blit.
struct Plate {
    QImage image;
    bool middleIsFill = false;
    QImage across, down;
};
Plate makePlate(const PlateCut& cut, qreal dpr, const QColor& under, const QColor& middle,
                const std::function<void(QPainter&, const QRectF&)>& paint);
// The plate drawn over the cut's box: corners as they are, the column and row between
// them stretched (copied from the repeated ones where the painter moves by whole device
// pixels), the middle filled with `middle` where the plate says that is its pixel.
// `clearBeneath`: the device holds only transparent pixels in the box, which a blend of
// the plate over them would leave as the plate's own: it is copied instead.
void drawPlate(QPainter& painter, const PlateCut& cut, const Plate& plate, const QColor& middle,
               bool clearBeneath = false);

// Shapes that are straight between their corners (a rounded box, a bubble), drawn from
// an image of their corners kept per facts (a value with `==` and `qHash`, everything the
// shape's pixels depend on but its size), the place of its edges within a pixel and the
// pixel ratio: the straight sides are stretched from the image's centre row and column
// and the middle is filled. The image is drawn over `under`, the one colour the device
// holds where the shape goes (transparent, or an opaque colour), so that its copy has the
// pixels of drawing the shape in place; `under` transparent also stands for drawing it
// over anything, blended, unless `held` says the device holds transparent pixels there.
// The painter's transform is expected to move by whole pixels. At most `limit` images are
// kept; reaching it lets all go.
template <typename Facts>
class KeptPlates {
public:
    explicit KeptPlates(qsizetype limit) : m_limit(limit) {}

    // `corners`: how far from each side of `box` (left, top, right, bottom) the shape is
    // not straight. False, having drawn nothing, for a box too small for its corners or
    // a painter that scales.
    template <typename Paint>
    bool draw(QPainter& painter, const QRectF& box, const qreal (&corners)[4], const Facts& facts,
              const QColor& middle, const QColor& under, Paint&& paint, bool held = false)
    {
        const std::optional<PlateCut> cut = PlateCut::of(box, corners);
        if (!cut || painter.transform().isScaling())
            return false;
        Key key{facts, {cut->offsets[0], cut->offsets[1], cut->offsets[2], cut->offsets[3]}, under.rgba(),
                pixelRatio(painter)};
        auto found = m_plates.constFind(key);
        if (found == m_plates.constEnd()) {
            if (m_plates.size() >= m_limit)
                m_plates.clear();
            found = m_plates.insert(key, makePlate(*cut, key.dpr, under, middle, paint));
        }
        drawPlate(painter, *cut, *found, middle, held && under.alpha() == 0);
        return true;
    }
    qsizetype count() const { return m_plates.size(); }

private:
    struct Key {
        Facts facts;
        std::array<qreal, 4> offsets;
        QRgb under;
        qreal dpr;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed = 0)
        {
            return qHashMulti(seed, k.facts, k.offsets[0], k.offsets[1], k.offsets[2], k.offsets[3], k.under, k.dpr);
        }
    };
    QHash<Key, Plate> m_plates;
    qsizetype m_limit;
};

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
    // `image`, drawn elsewhere from `paint` at `size` and its own pixel ratio, kept as if
    // draw() had drawn it: a draw for other facts, size or ratio draws afresh.
    void keep(QImage image, const QSizeF& size, const Facts& facts)
    {
        m_dpr = image.devicePixelRatio();
        m_image = std::move(image);
        m_size = size;
        m_facts = facts;
    }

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
        painter.drawImage(placed(at, dpr).origin, keep(at, size, dpr, facts, paint));
    }
    // Draws `paint` into the image that draw() at `at` on a device of pixel ratio `dpr`
    // blits, unless it is kept already: a drawing about to be needed, made beforehand.
    template <typename Paint>
    const QImage& keep(const QPointF& at, const QSizeF& size, qreal dpr, const Facts& facts, Paint&& paint)
    {
        const QPointF within = placed(at, dpr).within;
        Key key{facts, size.width(), size.height(), within.x(), within.y(), dpr};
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
        return *found;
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
