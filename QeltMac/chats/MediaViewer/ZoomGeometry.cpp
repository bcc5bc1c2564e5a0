#include "MediaViewer/ZoomGeometry.h"

#include <algorithm>
#include <cmath>

namespace qelt::ZoomGeometry {

QSizeF pointSize(QSize pixels, qreal deviceScale)
{
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return {};
    const qreal scale = deviceScale > 0 ? deviceScale : 2.0;
    return QSizeF(pixels.width() / scale, pixels.height() / scale);
}

qreal fitMagnification(QSizeF picture, QSizeF view)
{
    if (picture.width() <= 0 || picture.height() <= 0 || view.width() <= 0 || view.height() <= 0)
        return 1.0;
    return std::min({view.width() / picture.width(), view.height() / picture.height(), 2.0});
}

qreal maximumMagnification(qreal fit) { return std::max(4.0, 8.0 * fit); }

qreal doubleClickTarget(qreal fit) { return std::min(maximumMagnification(fit), std::max(1.0, 2.5 * fit)); }

std::optional<qreal> wheelDelta(QPoint pixelDelta, QPoint angleDelta, bool control)
{
    qreal delta = 0;
    if (!pixelDelta.isNull()) {
        if (!control)
            return std::nullopt;
        delta = pixelDelta.y() * 0.1;
    } else {
        delta = angleDelta.y() / 120.0;
    }
    if (delta == 0)
        return std::nullopt;
    return delta;
}

qreal wheelZoom(qreal current, qreal delta, qreal fit)
{
    return std::clamp(current * std::exp(0.12 * delta), minimumMagnification(fit), maximumMagnification(fit));
}

qreal pinchZoom(qreal current, qreal value, qreal fit)
{
    return std::clamp(current * (1 + value), minimumMagnification(fit), maximumMagnification(fit));
}

bool isAtFit(qreal magnification, qreal fit) { return std::abs(magnification - fit) < 0.001; }

QPointF zoomAbout(QPointF offset, qreal from, qreal to, QPointF anchor)
{
    if (from <= 0)
        return offset;
    return anchor - (anchor - offset) * (to / from);
}

QPointF clampOffset(QPointF offset, QSizeF content, QSizeF view)
{
    const auto axis = [](qreal at, qreal length, qreal room) {
        if (length <= room)
            return (room - length) / 2;
        return std::clamp(at, room - length, 0.0);
    };
    return {axis(offset.x(), content.width(), view.width()), axis(offset.y(), content.height(), view.height())};
}

} // namespace qelt::ZoomGeometry
