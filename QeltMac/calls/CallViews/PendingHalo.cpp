#include "CallViews/PendingHalo.h"

#include "CallViews/CallAnimationClock.h"
#include "CallViews/CallViewColors.h"
#include "ViewKit/PaintCache.h"

#include <QtCore/QHash>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>
#include <utility>

namespace qelt {

PendingHalo::PendingHalo(double radius, double spread, double period, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_spread(spread), m_period(period)
{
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
    const double t = std::fmod(now, m_period) / m_period;
    double whole = 0;
    return {t, std::modf(t + 0.5, &whole)};
}

namespace {

// The rings' images, shared by every halo (the halos on screen move in step, so they blit
// the same two): by pixel ratio and radius in quarter pixels. Main thread only.
QHash<quint64, QImage>& ringImages()
{
    static QHash<quint64, QImage> images;
    return images;
}

} // namespace

void PendingHalo::paintEvent(QPaintEvent*)
{
    const std::vector<double> progress = rings(CallAnimationClock::current().now());
    if (progress.empty())
        return;
    QPainter painter(this);
    const qreal dpr = devicePixelRatioF();
    QHash<quint64, QImage>& images = ringImages();
    // A few radii at a few ratios: the bound only keeps old ones from piling up.
    if (images.size() > 4096)
        images.clear();
    const QPointF centre(width() / 2.0, height() / 2.0);
    for (double x : progress) {
        // Each ring is drawn once per quarter pixel of radius and blitted: an antialiased
        // stroke goes to the raster engine's thread pool on every frame otherwise.
        const int quarter = int(std::lround(ringRadius(x) * 4));
        const quint64 key = (quint64(std::lround(dpr * 8) & 0xffff) << 32) | quint64(quint32(quarter));
        auto ring = images.find(key);
        if (ring == images.end()) {
            const double r = quarter / 4.0;
            // A whole number of pixels each side of the centre, so that the blit lands on the grid.
            const double side = 2 * std::ceil(r + ringWidth);
            ring = images.insert(key, PaintCache::render(QSizeF(side, side), dpr, [r, side](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(CallViewColors::shared().halo, ringWidth));
                p.drawEllipse(QPointF(side / 2, side / 2), r, r);
            }));
        }
        const QSizeF size = ring->deviceIndependentSize();
        painter.setOpacity(ringOpacity(x));
        painter.drawImage(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), *ring);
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
