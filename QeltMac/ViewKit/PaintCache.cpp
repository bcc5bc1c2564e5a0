/*
 * Keeps finished drawings as images so that repeated paints only copy pixels. One path stores
 * whole drawings in a cost-limited cache under a text key and the pixel ratio. The other stores a
 * small plate per look of a rounded box, cuts it into nine pieces and stretches the middle ones to
 * the size wanted. Both fill their store through render().
 */
#include "ViewKit/PaintCache.h"

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qelt::PaintCache {

qreal pixelRatio(const QPainter& painter)
{
    if (const QPaintEngine* engine = painter.paintEngine(); engine && engine->paintDevice())
        return engine->paintDevice()->devicePixelRatioF();
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

void draw(QPainter& painter, const QPointF& at, const QString& key, const QSizeF& size,
          const std::function<void(QPainter&)>& paint)
{
    if (size.isEmpty())
        return;
    // Cost in KiB: at most 8 MiB of drawings.
    static QCache<QString, QImage> images(8 * 1024);
    const qreal dpr = pixelRatio(painter);
    // The same drawing on screens of ratio 1 and 2 is kept as two images.
    const QString fullKey = key + QStringLiteral("|%1").arg(dpr);
    if (const QImage* image = images.object(fullKey)) {
        painter.drawImage(at, *image);
        return;
    }
    auto image = std::make_unique<QImage>(render(size, dpr, paint));
    painter.drawImage(at, *image);
    // Whole KiB, but at least 1: a 10 by 10 image has 400 bytes and would otherwise count as free.
    // The image is drawn before the insert because the cache deletes one that costs more than its
    // limit.
    const qsizetype cost = std::max<qsizetype>(1, image->sizeInBytes() / 1024);
    images.insert(fullKey, image.release(), cost);
}

namespace {

struct BoxLook {
    qreal radius;
    QRgb fill;
    QRgb outline;
    qreal outlineWidth;
    // Where the box's edges fall within their first pixels, left, top, right, bottom.
    qreal offsets[4];
    qreal dpr;
    friend bool operator==(const BoxLook& a, const BoxLook& b)
    {
        return a.radius == b.radius && a.fill == b.fill && a.outline == b.outline && a.outlineWidth == b.outlineWidth
            && std::equal(std::begin(a.offsets), std::end(a.offsets), std::begin(b.offsets)) && a.dpr == b.dpr;
    }
};

// Hashes no field that operator== leaves out, since equal looks must have equal hashes.
size_t qHash(const BoxLook& look, size_t seed = 0)
{
    return qHashMulti(seed, look.radius, look.fill, look.outline, look.outlineWidth, look.offsets[0], look.offsets[1],
                      look.offsets[2], look.offsets[3], look.dpr);
}

// Whether the plate's middle pixels are the fill as a fill of it paints them.
bool middleIsFill(const QImage& plate, int x, int y, int pixels, const QColor& fill)
{
    // The fill is painted into one pixel to get its premultiplied value just as the painter rounds
    // it, which makes the comparison below exact.
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(Qt::transparent);
    {
        QPainter p(&one);
        p.fillRect(QRect(0, 0, 1, 1), fill);
    }
    const QRgb filled = *reinterpret_cast<const QRgb*>(one.constScanLine(0));
    for (int row = y; row < y + pixels && row < plate.height(); ++row)
        for (int column = x; column < x + pixels && column < plate.width(); ++column)
            if (reinterpret_cast<const QRgb*>(plate.constScanLine(row))[column] != filled)
                return false;
    return true;
}

} // namespace

void drawRoundedBox(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QPen& outline)
{
    // Half the pen lies outside the box. With a box from 10.5 to 110.5 and a pen of 1, the outer
    // edges are 10 and 111, and both offsets are 0.5.
    const qreal half = outline.style() == Qt::NoPen ? 0 : outline.widthF() / 2;
    const QRectF outer = box.adjusted(-half, -half, half, half);
    const int left = int(std::floor(outer.left())), top = int(std::floor(outer.top()));
    const int right = int(std::ceil(outer.right())), bottom = int(std::ceil(outer.bottom()));
    BoxLook look{radius,
                 fill.rgba(),
                 outline.style() == Qt::NoPen ? 0u : outline.color().rgba(),
                 outline.style() == Qt::NoPen ? 0.0 : outline.widthF(),
                 {box.left() - left, box.top() - top, right - box.right(), bottom - box.bottom()},
                 pixelRatio(painter)};
    // Each corner piece covers the offset and the radius, rounded up: 0.5 and a radius of 8 give
    // 9, so the plate is 9 + 1 + 9 = 19 wide.
    const int corner[4] = {int(std::ceil(look.offsets[0] + radius)), int(std::ceil(look.offsets[1] + radius)),
                           int(std::ceil(look.offsets[2] + radius)), int(std::ceil(look.offsets[3] + radius))};
    const int width = right - left, height = bottom - top;
    // The plate needs room for both corners and one column or row between them; a smaller box, or
    // one under a scaling transform, is drawn directly.
    if (width < corner[0] + corner[2] + 1 || height < corner[1] + corner[3] + 1 || painter.transform().isScaling()) {
        painter.save();
        painter.setPen(outline);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
        painter.restore();
        return;
    }
    struct Plate {
        QImage image;
        bool middleIsFill = false;
    };
    static QHash<BoxLook, Plate> images;
    auto found = images.constFind(look);
    if (found == images.constEnd()) {
        // A few looks per theme: a new theme or scale starts again.
        if (images.size() >= 64)
            images.clear();
        const QSizeF plate(corner[0] + 1 + corner[2], corner[1] + 1 + corner[3]);
        QImage image = render(plate, look.dpr, [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(outline);
            p.setBrush(fill);
            // The box sits at the same fractions of a pixel as in the target, so its antialiased
            // edges come out alike.
            p.drawRoundedRect(QRectF(look.offsets[0], look.offsets[1], plate.width() - look.offsets[0] - look.offsets[2],
                                     plate.height() - look.offsets[1] - look.offsets[3]),
                              radius, radius);
        });
        // Plate units become image pixels here: corner 9 at ratio 2 starts at pixel 18 and the
        // middle is 2 pixels wide.
        const bool middle = middleIsFill(image, int(std::round(corner[0] * look.dpr)),
                                         int(std::round(corner[1] * look.dpr)), int(std::ceil(look.dpr)), fill);
        // Clearing and inserting invalidate older iterators, so `found` is taken from the insert.
        found = images.insert(look, Plate{image, middle});
    }
    const QImage& image = found->image;
    const qreal dpr = look.dpr;
    // Columns and rows of the plate and of the target: corner, the one stretched, corner.
    const int sx[4] = {0, corner[0], corner[0] + 1, corner[0] + 1 + corner[2]};
    const int sy[4] = {0, corner[1], corner[1] + 1, corner[1] + 1 + corner[3]};
    // For the box from 10 to 111 with corners of 9, the target columns start at 10, 19 and 102,
    // and the plate's at 0, 9 and 10.
    const int tx[4] = {left, left + corner[0], right - corner[2], right};
    const int ty[4] = {top, top + corner[1], bottom - corner[3], bottom};
    // The middle is the fill alone: filled, not stretched from its one pixel, which costs
    // several times as much per pixel for the same pixels.
    const bool middleFilled = found->middleIsFill && painter.opacity() == 1.0
                              && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    painter.save();
    // Smooth scaling would blend corner pixels into the stretched sides.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target(tx[column], ty[row], tx[column + 1] - tx[column], ty[row + 1] - ty[row]);
            // The plate's middle was compared with a fill at full opacity in source-over mode, so
            // the shortcut holds for a painter in that state; otherwise the middle is stretched
            // like the sides.
            if (row == 1 && column == 1 && middleFilled) {
                if (fill.alpha() > 0)
                    painter.fillRect(target, fill);
                continue;
            }
            // The source rectangle is in image pixels, the target in logical units.
            const QRectF source(sx[column] * dpr, sy[row] * dpr, (sx[column + 1] - sx[column]) * dpr,
                                (sy[row + 1] - sy[row]) * dpr);
            painter.drawImage(target, image, source);
        }
    }
    painter.restore();
}

QImage render(const QSizeF& size, qreal dpr, const std::function<void(QPainter&)>& paint)
{
    // Rounded up so that a fraction of a pixel is not cut off: 10.2 at ratio 1.5 is 15.3 and gets
    // 16 pixels.
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage has undefined contents, so it is cleared before `paint` draws on it.
    image.fill(Qt::transparent);
    {
        // The painter must end before the image is returned, hence the inner block.
        QPainter p(&image);
        paint(p);
    }
    return image;
}

} // namespace qelt::PaintCache
