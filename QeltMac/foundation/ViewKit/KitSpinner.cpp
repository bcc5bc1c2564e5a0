/*
 * A timer that runs only between the show and hide events advances an angle and asks for a
 * repaint, which draws through a static arc routine that also works without a spinner widget.
 */
#include "ViewKit/KitSpinner.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace qelt {

KitSpinner::KitSpinner(int side, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void KitSpinner::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void KitSpinner::showEvent(QShowEvent*)
{
    m_spin.start();
}

void KitSpinner::hideEvent(QHideEvent*)
{
    m_spin.stop();
}

void KitSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintArc(p, QRectF(rect()), m_angle, m_color.isValid() ? m_color : ViewTheme::current().colors().textSecondary);
}

void KitSpinner::paintArc(QPainter& painter, const QRectF& box, int angle, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The small spinners keep their hairline; a larger one keeps its proportion.
    painter.setPen(QPen(color, std::max(1.6, box.width() / 12.0), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt takes sixteenths of a degree, counter-clockwise from three o'clock, so the negated start
    // turns the arc clockwise: angle 30 gives a start of -480 and a span of 4320, three quarters
    // of the circle.
    painter.drawArc(box.adjusted(1.5, 1.5, -1.5, -1.5), -angle * 16, 270 * 16);
    painter.restore();
}

} // namespace qelt
