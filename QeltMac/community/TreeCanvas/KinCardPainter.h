#pragma once
// Draws one card of the living tree from its prepared content: the 150 × 66 name card
// (photo or figure, the year under it, the name lines) and the square compact badge with
// the initial. The painter is prepared by the caller: one unit is one card point.

#include "Trees/KinScene.h"

#include <QtGui/QFont>
#include <QtGui/QImage>

class QPainter;

namespace qelt::KinCardPainter {

constexpr double cardWidth = 150;
constexpr double cardHeight = 66;
constexpr double cornerRadius = 12;
constexpr double photoSide = 34;
constexpr double linePitch = 14.16;
constexpr double accountInset = 3.5;

const QFont& nameFont();
const QFont& yearFont();
const QFont& initialFont();

// Where the pieces of a name card go, for the painter and its tests.
struct CardGeometry {
    QRectF content;
    QRectF photo;
    double columnWidth = 0;
    std::optional<QPointF> yearTopLeft;
    QRectF firstLine;
    int lineCount = 0;
};
CardGeometry cardGeometry(const KinCardContent& content);

void drawCard(QPainter& painter, const KinCardContent& content, const QImage& photo);
// The name card's whole bitmap at `scale` pixels per card point (72 dpi), with `shadowMargin`
// points around it for the shadow baked in (none at 0). The plate (shadow, fill, border) is
// drawn once per look and scale and copied; the names are elided once per text and width.
QImage cardBitmap(const KinCardContent& content, const QImage& photo, double scale, double shadowMargin);
void drawCompact(QPainter& painter, const KinCardContent& content, const QImage& photo, QSizeF size);

} // namespace qelt::KinCardPainter
