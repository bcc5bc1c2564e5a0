/*
 * Paints rings around an optional, centred content widget while the halo is active. The shared
 * animation clock supplies the time, so the widget keeps no phase of its own and works out its
 * rings at each paint. follow() decides whether the clock is subscribed to, and runs after a
 * change of activity, of reduce motion or on showing.
 */
#include "CallViews/PendingHalo.h"

#include "CallViews/CallAnimationClock.h"
#include "CallViews/CallViewColors.h"

#include <QtGui/QPainter>

#include <cmath>

namespace qelt {

PendingHalo::PendingHalo(double radius, double spread, double period, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_spread(spread), m_period(period)
{
    // In Qt this attribute covers children too, so the content gets no mouse events either.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&CallAnimationClock::current(), &CallAnimationClock::reduceMotionChanged, this, [this] {
        follow();
        update();
    });
    fitSize();
}

void PendingHalo::setContent(QWidget* content)
{
    m_content = content;
    content->setParent(this);
    content->move((width() - content->width()) / 2, (height() - content->height()) / 2);
    content->show();
}

void PendingHalo::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    follow();
    update();
}

void PendingHalo::setRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    fitSize();
    update();
}

void PendingHalo::fitSize()
{
    // Room for a circle of radius * (1 + spread) plus one pen width on either side: radius 40 and
    // spread 0.5 give 120 + 2 * ringWidth, rounded up.
    const int side = int(std::ceil(2 * (m_radius * (1 + m_spread) + ringWidth)));
    setFixedSize(side, side);
}

void PendingHalo::resizeEvent(QResizeEvent*)
{
    if (m_content)
        m_content->move((width() - m_content->width()) / 2, (height() - m_content->height()) / 2);
}

std::vector<double> PendingHalo::rings(double now) const
{
    if (!m_active)
        return {};
    if (CallAnimationClock::current().reduceMotion())
        return {stillProgress};
    // Two rings half a period apart. With period 2 and now 4.5, t is 0.25 and the second ring is
    // at 0.75; at t = 0.75 the sum 1.25 wraps to 0.25. The period must not be 0.
    const double t = std::fmod(now, m_period) / m_period;
    double whole = 0;
    return {t, std::modf(t + 0.5, &whole)};
}

void PendingHalo::paintEvent(QPaintEvent*)
{
    const std::vector<double> progress = rings(CallAnimationClock::current().now());
    if (progress.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre(width() / 2.0, height() / 2.0);
    for (double x : progress) {
        QColor colour = CallViewColors::shared().halo;
        colour.setAlphaF(float(ringOpacity(x)));
        painter.setPen(QPen(colour, ringWidth));
        const double r = ringRadius(x);
        painter.drawEllipse(centre, r, r);
    }
}

void PendingHalo::showEvent(QShowEvent*)
{
    follow();
}

void PendingHalo::hideEvent(QHideEvent*)
{
    CallAnimationClock::current().unsubscribe(this);
}

void PendingHalo::follow()
{
    CallAnimationClock& clock = CallAnimationClock::current();
    if (m_active && isVisible() && !clock.reduceMotion())
        clock.subscribe(this);
    else
        clock.unsubscribe(this);
}

} // namespace qelt
