/*
 * Keeps drawings as images and puts them back on later paints, along two paths. draw() holds whole
 * images in one cache under a text key. drawRoundedBox() goes through KeptPlates: PlateCut::of
 * measures the box, makePlate draws its corners with a single column and row between them, and
 * drawPlate spreads that small image over the real box. Both paths make their images with
 * render(). Their caches are function statics without a lock, so these two functions belong to one
 * thread, while render() and over() touch only what they are given.
 */
#include "ViewKit/PaintCache.h"

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace qelt::PaintCache {

qreal pixelRatio(const QPainter& painter)
{
    // The engine's device comes first because under a redirected paint it differs from
    // painter.device(), which names the widget. Without an engine or any device the ratio is 1.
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
    // The ratio is part of the key, so a window moved to another screen gets its own image. The
    // size is not: a caller whose drawing varies in size has to put that into `key`.
    const QString fullKey = key + QStringLiteral("|%1").arg(dpr);
    if (const QImage* image = images.object(fullKey)) {
        painter.drawImage(at, *image);
        return;
    }
    auto image = std::make_unique<QImage>(render(size, dpr, paint));
    // Drawn before the insert, which takes ownership and deletes the image at once when its cost
    // alone exceeds the cache's maximum.
    painter.drawImage(at, *image);
    // An 80 by 80 pixel image has 25600 bytes and costs 25. One of 10 by 10 has 400 bytes, which
    // divides to 0, and is raised to 1 so that tiny images count against the limit too.
    const qsizetype cost = std::max<qsizetype>(1, image->sizeInBytes() / 1024);
    images.insert(fullKey, image.release(), cost);
}

namespace {

// How many device pixels of a straight side one copy of a plate's repeated column or row covers.
constexpr int sideRun = 256;

// Whether the painter puts logical pixels on whole device pixels, unscaled.
bool movesByWholePixels(const QPainter& painter)
{
    // The device transform includes the device's pixel ratio, so at a ratio of 2 it is a scale and
    // this is false even for an untransformed painter.
    const QTransform t = painter.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy());
}

struct BoxLook {
    qreal radius;
    QRgb fill;
    QRgb outline;
    qreal outlineWidth;
    friend bool operator==(const BoxLook&, const BoxLook&) = default;
};

// Found by argument-dependent lookup when KeptPlates hashes its key, so it has to stay in the
// namespace of BoxLook and cover the fields that `==` compares.
size_t qHash(const BoxLook& look, size_t seed = 0)
{
    return qHashMulti(seed, look.radius, look.fill, look.outline, look.outlineWidth);
}

// Whether the plate's middle pixels are the fill as a fill of it over `under` paints them.
bool middleIsFill(const QImage& plate, int x, int y, int pixels, const QColor& fill, const QColor& under)
{
    // The expected value comes from a real fill on one pixel rather than from arithmetic, so that
    // it carries the paint engine's own rounding. The format matches the plate's, which lets the
    // raw values be compared.
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(under);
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

bool opaque(const QImage& image)
{
    // Reads each pixel as a QRgb, so the image must be in a 32-bit format.
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(line, line + image.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

} // namespace

// The box grows outwards to whole pixels. With left 10.5, top 4, right 110.5, bottom 44 and
// corners of 6, the cut is 10, 4, 111, 44, the offsets are 0.5, 0, 0.5, 0, and the corners round
// up to 7, 6, 7, 6.
std::optional<PlateCut> PlateCut::of(const QRectF& box, const qreal (&corners)[4])
{
    PlateCut cut;
    cut.left = int(std::floor(box.left()));
    cut.top = int(std::floor(box.top()));
    cut.right = int(std::ceil(box.right()));
    cut.bottom = int(std::ceil(box.bottom()));
    const qreal offsets[4] = {box.left() - cut.left, box.top() - cut.top, cut.right - box.right(),
                              cut.bottom - box.bottom()};
    for (int i = 0; i < 4; ++i) {
        cut.offsets[i] = offsets[i];
        cut.corner[i] = int(std::ceil(offsets[i] + corners[i]));
    }
    // Needs at least one straight column and row between the corners: the example above needs 15
    // by 13 and has 101 by 40.
    if (cut.right - cut.left < cut.corner[0] + cut.corner[2] + 1 || cut.bottom - cut.top < cut.corner[1] + cut.corner[3] + 1)
        return std::nullopt;
    return cut;
}

QSizeF PlateCut::plateSize() const
{
    return QSizeF(corner[0] + 1 + corner[2], corner[1] + 1 + corner[3]);
}

// Keeps the box's edges at the same fraction of a pixel as in the target, so that antialiasing
// comes out alike. The example's plate of 15 by 13 holds the box at 0.5, 0 with a size of 14 by
// 13.
QRectF PlateCut::boxOnPlate() const
{
    const QSizeF plate = plateSize();
    return QRectF(offsets[0], offsets[1], plate.width() - offsets[0] - offsets[2],
                  plate.height() - offsets[1] - offsets[3]);
}

QImage over(const QImage& image, const QColor& under)
{
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    // With the same ratio on both images the drawing below is one pixel to one pixel, not scaled.
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(under);
    {
        QPainter p(&out);
        p.drawImage(QPointF(0, 0), image);
    }
    if (opaque(out))
        out.reinterpretAsFormat(QImage::Format_RGB32);
    return out;
}

Plate makePlate(const PlateCut& cut, qreal dpr, const QColor& under, const QColor& middle,
                const std::function<void(QPainter&, const QRectF&)>& paint)
{
    QImage image = render(cut.plateSize(), dpr, [&](QPainter& p) {
        if (under.alpha() > 0) {
            // Source mode writes the colour as it is. The mode is put back before the shape is
            // painted, which has to blend over it.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(QRectF(QPointF(0, 0), cut.plateSize()), under);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        paint(p, cut.boxOnPlate());
    });
    // The block tested starts where the middle column and row do in device pixels. At a ratio of
    // 1.5 a corner of 7 gives 10.5, rounded to 11, and the block is 2 pixels wide and high.
    const bool filled = middleIsFill(image, int(std::round(cut.corner[0] * dpr)), int(std::round(cut.corner[1] * dpr)),
                                     int(std::ceil(dpr)), middle, under);
    // Over an opaque colour the plate is opaque: as an image without alpha its copies are
    // plain copies instead of blends, with the same pixels.
    if (under.alpha() == 255 && opaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    Plate plate{std::move(image), filled, {}, {}};
    // Built only at a ratio of 1, where the middle column and row are exactly one device pixel;
    // otherwise both stay null and drawPlate stretches. They come after the change of format
    // above, so that they share the plate's final one.
    if (dpr == 1.0) {
        const QImage& from = plate.image;
        const int column = cut.corner[0], row = cut.corner[1];
        plate.across = QImage(sideRun, from.height(), from.format());
        for (int y = 0; y < from.height(); ++y) {
            const QRgb pixel = reinterpret_cast<const QRgb*>(from.constScanLine(y))[column];
            auto* line = reinterpret_cast<QRgb*>(plate.across.scanLine(y));
            std::fill(line, line + sideRun, pixel);
        }
        plate.down = QImage(from.width(), sideRun, from.format());
        for (int y = 0; y < sideRun; ++y)
            std::memcpy(plate.down.scanLine(y), from.constScanLine(row), std::size_t(from.width()) * sizeof(QRgb));
    }
    return plate;
}

void drawPlate(QPainter& painter, const PlateCut& cut, const Plate& plate, const QColor& middle, bool clearBeneath)
{
    const QImage& image = plate.image;
    const qreal dpr = image.devicePixelRatio();
    // Columns and rows of the plate and of the target: corner, the one stretched, corner.
    const int sx[4] = {0, cut.corner[0], cut.corner[0] + 1, cut.corner[0] + 1 + cut.corner[2]};
    const int sy[4] = {0, cut.corner[1], cut.corner[1] + 1, cut.corner[1] + 1 + cut.corner[3]};
    const int tx[4] = {cut.left, cut.left + cut.corner[0], cut.right - cut.corner[2], cut.right};
    const int ty[4] = {cut.top, cut.top + cut.corner[1], cut.bottom - cut.corner[3], cut.bottom};
    // The middle is the fill alone: filled, not stretched from its one pixel, which costs
    // several times as much per pixel for the same pixels.
    const bool middleFilled = plate.middleIsFill && painter.opacity() == 1.0
                              && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    const bool copies = !plate.across.isNull() && !plate.down.isNull() && movesByWholePixels(painter);
    // Over transparent pixels the plate's pixels are what a blend leaves: copied, not blended.
    const bool replaces = clearBeneath && image.hasAlphaChannel() && painter.opacity() == 1.0
                          && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    painter.save();
    // Smooth scaling would mix the neighbouring corner pixels into the stretched column and row.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (replaces)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target(tx[column], ty[row], tx[column + 1] - tx[column], ty[row + 1] - ty[row]);
            if (row == 1 && column == 1 && middleFilled) {
                // A transparent middle has nothing to paint, but the cell still counts as done.
                if (middle.alpha() > 0)
                    painter.fillRect(target, middle);
                continue;
            }
            // A straight side: every column (or row) of it is the plate's middle one. (A
            // side one pixel thin is a one-pixel source, which the engine fills with.)
            if (copies && row != 1 && column == 1 && sy[row + 1] - sy[row] > 1) {
                // A side 600 pixels long is copied in runs of 256, 256 and 88.
                for (int x = tx[1]; x < tx[2]; x += sideRun)
                    painter.drawImage(QPointF(x, ty[row]), plate.across,
                                      QRectF(0, sy[row], std::min(sideRun, tx[2] - x), sy[row + 1] - sy[row]));
                continue;
            }
            if (copies && row == 1 && column != 1 && sx[column + 1] - sx[column] > 1) {
                for (int y = ty[1]; y < ty[2]; y += sideRun)
                    painter.drawImage(QPointF(tx[column], y), plate.down,
                                      QRectF(sx[column], 0, sx[column + 1] - sx[column], std::min(sideRun, ty[2] - y)));
                continue;
            }
            // Source rectangles are in the image's own pixels, target ones in logical units, hence
            // the ratio on this side only.
            const QRectF source(sx[column] * dpr, sy[row] * dpr, (sx[column + 1] - sx[column]) * dpr,
                                (sy[row + 1] - sy[row]) * dpr);
            painter.drawImage(target, image, source);
        }
    }
    painter.restore();
}

void drawRoundedBox(QPainter& painter, const QRectF& box, qreal radius, const QColor& fill, const QPen& outline)
{
    const qreal half = outline.style() == Qt::NoPen ? 0 : outline.widthF() / 2;
    // A pen straddles its path, so the painted area reaches half its width past the box. With a
    // width of 2 and a radius of 8, `half` is 1 and each corner takes 9. The lambda below shrinks
    // the box by the same half to find the path again.
    const QRectF outer = box.adjusted(-half, -half, half, half);
    const BoxLook look{radius, fill.rgba(), outline.style() == Qt::NoPen ? 0u : outline.color().rgba(),
                       outline.style() == Qt::NoPen ? 0.0 : outline.widthF()};
    // Each corner reaches the radius in from the box, the outline's half past it.
    const qreal corners[4] = {half + radius, half + radius, half + radius, half + radius};
    // A few looks per theme: a new theme or scale starts again.
    static KeptPlates<BoxLook> plates(64);
    // The lambda runs only when no plate is kept for this look, edge offsets and ratio.
    const bool drawn = plates.draw(painter, outer, corners, look, fill, Qt::transparent, [&](QPainter& p, const QRectF& on) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(outline);
        p.setBrush(fill);
        p.drawRoundedRect(on.adjusted(half, half, -half, -half), radius, radius);
    });
    if (!drawn) {
        painter.save();
        painter.setPen(outline);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
        painter.restore();
    }
}

QImage render(const QSizeF& size, qreal dpr, const std::function<void(QPainter&)>& paint)
{
    // Rounded up so that a part of a pixel at the right or bottom is not cut off: 10.2 by 5 at a
    // ratio of 1.5 gives 16 by 8 pixels.
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, so it is cleared before anything blends onto it.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed back.
        QPainter p(&image);
        paint(p);
    }
    return image;
}

} // namespace qelt::PaintCache
