#pragma once
// The views name their icons by the design's symbol names; this maps each to a vendored
// SVG and paints it tinted in one colour.

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QIcon>

#include <optional>

class QPainter;

namespace qelt::KitIcons {

// The resource path of a symbol, none for a name without an icon.
std::optional<QString> resourceFor(const QString& symbolName);

// Box side in pixels that makes an icon look like a system symbol of `pointSize`.
double boxFor(double pointSize);

// Paints the icon centred in `box`, every visible pixel in `color`. Nothing for an
// unknown name.
void paint(QPainter& painter, const QString& symbolName, const QRectF& box, const QColor& color);

// The icon of `pointSize` centred on a transparent `canvas`, painted when it is first drawn
// (at the scale it is drawn at) instead of when it is made.
QIcon drawnIcon(const QString& symbolName, double pointSize, const QSizeF& canvas, const QColor& color);

} // namespace qelt::KitIcons
