#include "ViewKit/KitSpinner.h"

#include "ViewKit/ViewTheme.h"

#include <QtGui/QPainter>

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
    p.setPen(QPen(ViewTheme::current().colors().textSecondary, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -m_angle * 16, 270 * 16);
}

} // namespace qelt
