#pragma once
// What the call screen's painted widgets share: fonts scaled by the user's text scale,
// the light foreground of the always-dark call window, the faint opacity of dimmed
// controls and the keyboard focus ring.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>

class QWidget;

class QPainter;

namespace qelt {

inline constexpr double dimmedOpacity = 0.45;

// `points` times the text scale.
QFont callFont(double points, QFont::Weight weight = QFont::Normal);
// The text and symbol colour on the call window's dark surfaces.
QColor callPrimary();
QColor callSecondary();
// Every colour `widget` shows, set explicitly: a window of its own (a popover, a sheet)
// inherits nothing from the call window, and a copy of an inherited palette is not taken
// whole.
QPalette paletteOf(const QWidget& widget);
// A ring just inside `rect` showing the keyboard focus.
void paintCallFocusRing(QPainter& painter, const QRectF& rect, double radius = 6);

} // namespace qelt
