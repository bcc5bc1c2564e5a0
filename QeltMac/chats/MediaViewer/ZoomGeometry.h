#pragma once
// The arithmetic of a zoomable picture: its size in device-independent pixels, the
// magnification that fits it (never above twice its true size), the bounds the user
// zooms within, wheel and double-click zoom, and where the picture lies in the view
// (centred on an axis where it is smaller, else kept covering the view).

#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <QtCore/QSize>
#include <QtCore/QSizeF>

#include <optional>

namespace qelt::ZoomGeometry {

// The picture at one picture pixel per screen pixel; a scale of 0 or less counts as 2.
QSizeF pointSize(QSize pixels, qreal deviceScale);
// min(view / picture) on both axes, at most 2; 1 when either size is empty.
qreal fitMagnification(QSizeF picture, QSizeF view);
inline qreal minimumMagnification(qreal fit) { return fit; }
qreal maximumMagnification(qreal fit);
// Where a double-click at fit zooms to: 2.5 times the fit, at least true size.
qreal doubleClickTarget(qreal fit);

// The zoom step of a wheel event: a touchpad's pixel delta zooms only with Ctrl held
// (none: it pans), a wheel's notch counts 1 with or without modifiers.
std::optional<qreal> wheelDelta(QPoint pixelDelta, QPoint angleDelta, bool control);
// The magnification after a step, within the bounds of `fit`.
qreal wheelZoom(qreal current, qreal delta, qreal fit);
// The magnification after a pinch's step (the touchpad's `value`: 0.1 is a tenth larger),
// within the bounds of `fit`.
qreal pinchZoom(qreal current, qreal value, qreal fit);
bool isAtFit(qreal magnification, qreal fit);

// The picture's top-left corner after zooming from `from` to `to` about `anchor`
// (view coordinates), so that the point under the anchor stays under it.
QPointF zoomAbout(QPointF offset, qreal from, qreal to, QPointF anchor);
// The corner kept so that the picture is centred where it is smaller than the view
// and covers the view where it is larger.
QPointF clampOffset(QPointF offset, QSizeF content, QSizeF view);

} // namespace qelt::ZoomGeometry
