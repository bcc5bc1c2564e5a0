#pragma once
// The views name their icons by the design's symbol names; this maps each to a vendored
// SVG and paints it tinted in one colour.

#include <QtCore/QFuture>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtGui/QImage>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace qelt::KitIcons {

// The resource path of a symbol, none for a name without an icon.
std::optional<QString> resourceFor(const QString& symbolName);

// Box side in pixels that makes an icon look like a system symbol of `pointSize`.
double boxFor(double pointSize);
// The same for a symbol set in `font`: a Qt point is 4/3 of the design's points at 96 dpi.
double boxForFont(const QFont& font);

// A symbol's stroke weight. The heavier weights draw the outline icons' strokes wider, as the
// system's symbols of those weights stand beside a regular one; filled icons have no strokes.
enum class Weight { regular, medium, semibold, bold };

// The outline stroke of a weight, in the icons' 24-unit grid (regular 2).
double strokeWidth(Weight weight);

// Paints the icon centred in `box`, every visible pixel in `color`. Nothing for an
// unknown name.
void paint(QPainter& painter, const QString& symbolName, const QRectF& box, const QColor& color,
           Weight weight = Weight::regular);

// A symbol of two layers (a mark over its plate): the mark in `primary`, the plate in
// `secondary`. A symbol of one layer is painted in `primary`.
void paintLayers(QPainter& painter, const QString& symbolName, const QRectF& box, const QColor& primary,
                 const QColor& secondary);

// An icon a paint is about to ask for: what `paint` is given, and its device's pixel ratio.
struct Ahead {
    QString symbol;
    QSizeF box;
    QColor color;
    qreal dpr = 1;
    Weight weight = Weight::regular;
};
// Draws them on a worker, for the paints to come: a paint that finds its icon drawn takes
// it; one that comes first draws it itself, as without this. Done when all are drawn.
QFuture<void> drawAhead(const std::vector<Ahead>& icons);
// Lets go of the icons drawn ahead that no paint has taken, once those handed over before are
// drawn: after a change of the look they are in colours or sizes no paint asks for.
void dropDrawnAhead();
// How many icons drawn ahead wait for their paint.
std::size_t drawnAheadWaiting();
// `paint` drawn as PaintCache::render draws it, on the same worker after the icons handed to
// it before: for a drawing the first paint would make itself. `paint` must use only what it holds.
QFuture<QImage> renderAhead(const QSizeF& size, qreal dpr, std::function<void(QPainter&)> paint);

// The icon of `pointSize` centred on a transparent `canvas`, painted when it is first drawn
// (at the scale it is drawn at) instead of when it is made.
QIcon drawnIcon(const QString& symbolName, double pointSize, const QSizeF& canvas, const QColor& color,
                Weight weight = Weight::regular);

} // namespace qelt::KitIcons
