/*
 * Paints a filled circle and then a symbol over it, both about the widget's middle, in a fixed
 * square that never takes the keyboard focus.
 */
#include "CallViews/RoundSymbolButton.h"

#include "ViewKit/KitIcons.h"

#include <QtGui/QPainter>

namespace qelt {

RoundSymbolButton::RoundSymbolButton(QString symbol, double symbolSize, double circle, QColor circleColor, int square,
                                     QWidget* parent)
    : PressDimButton(parent), m_symbol(std::move(symbol)), m_symbolSize(symbolSize), m_circle(circle),
      m_circleColor(std::move(circleColor)), m_square(square)
{
    setFixedSize(square, square);
    setFocusPolicy(Qt::NoFocus);
}

void RoundSymbolButton::paintLabel(QPainter& painter)
{
    // Halved as doubles, so an odd side keeps its true middle: a square of 45 gives 22.5, and the
    // circle and the symbol's box stay concentric.
    const QPointF centre(width() / 2.0, height() / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_circleColor);
    painter.drawEllipse(centre, m_circle / 2, m_circle / 2);
    const double box = KitIcons::boxFor(m_symbolSize);
    KitIcons::paint(painter, m_symbol, QRectF(centre.x() - box / 2, centre.y() - box / 2, box, box), Qt::white,
                    KitIcons::Weight::semibold);
}

} // namespace qelt
