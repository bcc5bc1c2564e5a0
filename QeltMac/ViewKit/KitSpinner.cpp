/*
 * Paints a 270 degree arc that a timer turns by 30 degrees every 40 ms, a full turn in 480 ms;
 * showing starts the timer and hiding stops it.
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
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.isValid() ? m_color : ViewTheme::current().colors().textSecondary;
    // The small spinners keep their hairline; a larger one keeps its proportion.
    p.setPen(QPen(color, std::max(1.6, width() / 12.0), Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs counter-clockwise in sixteenths of a degree, so the negated start turns the
    // arc clockwise as the angle grows.
    p.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -m_angle * 16, 270 * 16);
}

} // namespace qelt
