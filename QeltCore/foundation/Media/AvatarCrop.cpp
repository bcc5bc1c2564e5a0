/*
 * Maps a picture shown under a square crop window to the pixels that are cut out. Everything
 * derives from scale(), in points per pixel: it bounds the offset, and cropRect() divides by it to
 * get back to pixels, which render() then cuts and shrinks.
 */
#include "Media/AvatarCrop.h"


#include <algorithm>
#include <cmath>

namespace qelt::AvatarCrop {

qreal scale(QSize picture, qreal zoom)
{
    const int shorter = std::min(picture.width(), picture.height());
    // The floor on zoom keeps the scale above zero for a real picture, so 0 means an empty one.
    return shorter > 0 ? squarePoints / shorter * std::max<qreal>(zoom, 1e-6) : 0;
}

QPointF offsetLimit(QSize picture, qreal zoom)
{
    const qreal s = scale(picture, zoom);
    // At zoom 1 a 4000 x 3000 picture is about 427 points wide, so it may move about 53 points
    // sideways and none vertically.
    return QPointF(std::max<qreal>(0, (picture.width() * s - squarePoints) / 2),
                   std::max<qreal>(0, (picture.height() * s - squarePoints) / 2));
}

QPointF clampOffset(QSize picture, qreal zoom, QPointF offset)
{
    const QPointF limit = offsetLimit(picture, zoom);
    return QPointF(std::clamp(offset.x(), -limit.x(), limit.x()), std::clamp(offset.y(), -limit.y(), limit.y()));
}

QRect cropRect(QSize picture, qreal zoom, QPointF offset)
{
    const int w = picture.width(), h = picture.height();
    const qreal s = scale(picture, zoom);
    if (w <= 0 || h <= 0 || s <= 0)
        return {};
    // One side for both axes, rounded once, so the cut stays square; no larger than the
    // picture's shorter side, so it fits inside.
    const int side = std::clamp(int(std::lround(squarePoints / s)), 1, std::min(w, h));
    // Moving the picture right uncovers its left part, so the offset is subtracted.
    const qreal x = w / 2.0 - offset.x() / s - side / 2.0;
    const qreal y = h / 2.0 - offset.y() / s - side / 2.0;
    return QRect(std::clamp(int(std::lround(x)), 0, w - side), std::clamp(int(std::lround(y)), 0, h - side), side,
                 side);
}

QImage render(const QImage& upright, qreal zoom, QPointF offset)
{
    const QRect cut = cropRect(upright.size(), zoom, offset);
    if (cut.isEmpty())
        return {};
    const int n = std::min(cut.width(), maxSide);
    return upright.copy(cut)
        .scaled(n, n, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

} // namespace qelt::AvatarCrop
