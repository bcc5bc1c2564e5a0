/*
 * Converts points, crops and drags between the source photo, the rotated photo, the crop's own
 * frame and the view. cropPixels settles the crop in whole rotated pixels; affine builds the
 * drawing transform on it, and fit picks the scale and origin for a view. StageFit then takes
 * points both ways through that one transform, so pointer input matches what is drawn. No function
 * keeps state.
 */
#include "Media/PhotoGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelt {

// Needs non-zero w and h and an invertible transform, so neither zoom nor view size may be zero in
// the fit: QTransform::inverted returns the identity for a singular matrix.
NPoint StageFit::toSource(QPointF view, double w, double h) const
{
    const QPointF p = transform.inverted().map(view);
    return {p.x() / w, p.y() / h};
}

QPointF StageFit::toView(NPoint source, double w, double h) const
{
    return transform.map(QPointF(source.x * w, source.y * h));
}

// Measures where a unit step along x goes; at odd turns m11 is 0 and the whole scale sits in m12.
double StageFit::scale() const
{
    return std::sqrt(transform.m11() * transform.m11() + transform.m12() * transform.m12());
}

namespace PhotoGeometry {

// The mask also suits negative counts, where % would keep the sign.
int turns(int quarterTurns)
{
    return quarterTurns & 3;
}

std::pair<qint64, qint64> rotatedSize(qint64 w, qint64 h, int quarterTurns)
{
    return turns(quarterTurns) % 2 ? std::pair{h, w} : std::pair{w, h};
}

// With one turn (0.2, 0.3) goes to (0.7, 0.2), and rotatedToSource brings it back.
NPoint sourceToRotated(NPoint p, int quarterTurns)
{
    switch (turns(quarterTurns)) {
    case 1: return {1 - p.y, p.x};
    case 2: return {1 - p.x, 1 - p.y};
    case 3: return {p.y, 1 - p.x};
    default: return p;
    }
}

NPoint rotatedToSource(NPoint p, int quarterTurns)
{
    switch (turns(quarterTurns)) {
    case 1: return {p.y, 1 - p.x};
    case 2: return {1 - p.x, 1 - p.y};
    case 3: return {1 - p.y, p.x};
    default: return p;
    }
}

// The crop is undone before the turn, because its edges are measured in the rotated photo.
NPoint frameToSource(NPoint p, const EditGeometry& g)
{
    const NRect& c = g.crop;
    return rotatedToSource({c.left + p.x * c.width(), c.top + p.y * c.height()}, g.quarterTurns);
}

// A point outside the crop lands outside 0 to 1. The crop must have width and height, as both are
// divisors.
NPoint sourceToFrame(NPoint p, const EditGeometry& g)
{
    const NRect& c = g.crop;
    const NPoint r = sourceToRotated(p, g.quarterTurns);
    return {(r.x - c.left) / c.width(), (r.y - c.top) / c.height()};
}

NRect rotateCropCw(const NRect& c)
{
    return {1 - c.bottom, c.left, 1 - c.top, c.right};
}

// The edges swap roles so that left stays below right: {0.1, 0.2, 0.5, 0.6} becomes {0.2, 0.5,
// 0.6, 0.9}.
NRect rotateCropCcw(const NRect& c)
{
    return {c.top, 1 - c.right, c.bottom, 1 - c.left};
}

// Three clockwise turns equal one counter-clockwise; the crop turns along and keeps the same part
// of the picture.
EditGeometry rotateCcw(const EditGeometry& g)
{
    return {(g.quarterTurns + 3) & 3, rotateCropCcw(g.crop)};
}

qint64 minSide(qint64 w, qint64 h)
{
    return std::max<qint64>(1, std::min(w, h));
}

PxRect cropPixels(qint64 w, qint64 h, const EditGeometry& g)
{
    const auto [W, H] = rotatedSize(w, h, g.quarterTurns);
    // Halves away from zero.
    const auto px = [](double v) { return qint64(std::llround(v)); };
    const NRect& c = g.crop;
    PxRect r;
    r.left = std::min(std::max<qint64>(W - 1, 0), std::max<qint64>(0, px(c.left * W)));
    r.top = std::min(std::max<qint64>(H - 1, 0), std::max<qint64>(0, px(c.top * H)));
    // At width 1000 a crop from 0.2 to 0.2004 rounds to 200 at both ends, so the end is pushed to
    // 201. fit divides by these sizes and relies on them never being zero.
    r.right = std::min(std::max(W, r.left + 1), std::max(px(c.right * W), r.left + 1));
    r.bottom = std::min(std::max(H, r.top + 1), std::max(px(c.bottom * H), r.top + 1));
    return r;
}

QTransform affine(qint64 w, qint64 h, const EditGeometry& g, double s, double ox, double oy)
{
    const PxRect crop = cropPixels(w, h, g);
    const double L = double(crop.left), T = double(crop.top);
    // QTransform(a, b, c, d, tx, ty) maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty).
    switch (turns(g.quarterTurns)) {
    // One turn takes source pixel (x, y) to (h − y, x); the crop's corner is then subtracted and
    // the rest scaled. With h = 100, L = 10, s = 2 and ox = 0, the source's top-left corner lands
    // at x = 180.
    case 1: return QTransform(0, s, -s, 0, ox + (double(h) - L) * s, oy - T * s);
    case 2: return QTransform(-s, 0, 0, -s, ox + (double(w) - L) * s, oy + (double(h) - T) * s);
    case 3: return QTransform(0, -s, s, 0, ox - L * s, oy + (double(w) - T) * s);
    default: return QTransform(s, 0, 0, s, ox - L * s, oy - T * s);
    }
}

StageFit fit(qint64 w, qint64 h, const EditGeometry& g, double viewW, double viewH, double zoom, double panX,
             double panY, bool cover)
{
    const PxRect crop = cropPixels(w, h, g);
    const double cw = double(crop.width()), ch = double(crop.height());
    // A 400 × 300 crop in a 200 × 200 view gets 0.5, which leaves 25 above and below; cover gives
    // about 0.667.
    const double base = cover ? std::max(viewW / cw, viewH / ch) : std::min(viewW / cw, viewH / ch);
    const double s = zoom * base;
    const QPointF origin(panX + (viewW - cw * s) / 2, panY + (viewH - ch * s) / 2);
    // The unit comes from the whole source's shorter side, not the crop's, so overlays keep their
    // proportion to the picture.
    return {affine(w, h, g, s, origin.x(), origin.y()), QRectF(origin, QSizeF(cw * s, ch * s)),
            double(minSide(w, h)) * s};
}

// Two slops are needed because equal distances on screen differ in normalised x and y unless the
// photo is square.
std::optional<CropHandle> hitCropHandle(const NRect& r, double x, double y, double slopX, double slopY)
{
    const bool nearL = std::abs(x - r.left) <= slopX, nearR = std::abs(x - r.right) <= slopX;
    const bool nearT = std::abs(y - r.top) <= slopY, nearB = std::abs(y - r.bottom) <= slopY;
    if (nearL && nearT)
        return CropHandle::topLeft;
    if (nearR && nearT)
        return CropHandle::topRight;
    if (nearL && nearB)
        return CropHandle::bottomLeft;
    if (nearR && nearB)
        return CropHandle::bottomRight;
    const bool rows = r.top - slopY <= y && y <= r.bottom + slopY;
    if (nearL && rows)
        return CropHandle::left;
    if (nearR && rows)
        return CropHandle::right;
    const bool columns = r.left - slopX <= x && x <= r.right + slopX;
    if (nearT && columns)
        return CropHandle::top;
    if (nearB && columns)
        return CropHandle::bottom;
    if (r.left <= x && x <= r.right && r.top <= y && y <= r.bottom)
        return CropHandle::move;
    return std::nullopt;
}

NRect dragCrop(const NRect& r, CropHandle handle, double dx, double dy, double minSize)
{
    // A move keeps the size and stops at the border: 0.1 to 0.5 dragged by 0.8 ends at 0.6 to 1.
    if (handle == CropHandle::move) {
        // std::clamp would be undefined when the rectangle sticks out of the photo.
        const double mx = std::min(std::max(dx, -r.left), std::max(-r.left, 1 - r.right));
        const double my = std::min(std::max(dy, -r.top), std::max(-r.top, 1 - r.bottom));
        return {r.left + mx, r.top + my, r.right + mx, r.bottom + my};
    }
    using H = CropHandle;
    const bool left = handle == H::topLeft || handle == H::bottomLeft || handle == H::left;
    const bool right = handle == H::topRight || handle == H::bottomRight || handle == H::right;
    const bool top = handle == H::topLeft || handle == H::topRight || handle == H::top;
    const bool bottom = handle == H::bottomLeft || handle == H::bottomRight || handle == H::bottom;
    NRect out = r;
    // The opposite edge stays put: with right at 0.5 and minSize 0.1, left stops at 0.4.
    if (left)
        out.left = std::min(std::max(0.0, r.left + dx), std::max(0.0, r.right - minSize));
    if (right)
        out.right = std::min(std::max(1.0, out.left + minSize), std::max(r.right + dx, out.left + minSize));
    if (top)
        out.top = std::min(std::max(0.0, r.top + dy), std::max(0.0, r.bottom - minSize));
    if (bottom)
        out.bottom = std::min(std::max(1.0, out.top + minSize), std::max(r.bottom + dy, out.top + minSize));
    return out;
}

double clampStickerSize(double size)
{
    return std::min(maxStickerSize, std::max(minStickerSize, size));
}

// The sum is not reduced to one circle: three turns and 120 degrees give 390.
double stickerAngle(const StickerOverlay& sticker, int quarterTurns)
{
    return turns(quarterTurns) * 90.0 + sticker.rotation;
}

bool hitsSticker(QPointF p, QPointF center, QSizeF half, double degrees, double grab)
{
    // Turns the pointer back into the sticker's own axes, so a plain box test suffices. At 90
    // degrees with half size 50 × 10, an offset of (0, 40) becomes (40, 0) and hits.
    const double theta = -degrees * std::numbers::pi / 180;
    const double dx = p.x() - center.x(), dy = p.y() - center.y();
    const double lx = dx * std::cos(theta) - dy * std::sin(theta);
    const double ly = dx * std::sin(theta) + dy * std::cos(theta);
    return std::abs(lx) <= half.width() + grab && std::abs(ly) <= half.height() + grab;
}

} // namespace PhotoGeometry
} // namespace qelt
