#include "CallViews/CallVideoSurface.h"

#include "CallMedia/CallMediaModule.h"
#include "CallMedia/CallVideoView.h"
#include "ViewKit/KitAccessible.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace qelt {

CallVideoSurface::CallVideoSurface(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleHidden(this);
}

QColor CallVideoSurface::placeholderTop()
{
    return QColor::fromRgbF(0.42f, 0.42f, 0.42f);
}

QColor CallVideoSurface::placeholderBottom()
{
    return QColor::fromRgbF(0.24f, 0.3f, 0.26f);
}

void CallVideoSurface::setVideo(CallVideoView* view)
{
    if (view == m_video)
        return;
    // The old view goes at once, so a pointer taken earlier from video() dangles after this. The
    // check above matters: without it, setting the same view again would delete it and then use
    // it.
    delete m_video;
    m_video = view;
    m_standIn = view && view->property(CallMediaModule::standInProperty).toBool();
    if (m_video) {
        m_video->setParent(this);
        m_video->setGeometry(rect());
        apply();
        m_video->show();
    }
    update();
}

void CallVideoSurface::setMirror(bool mirror)
{
    m_mirror = mirror;
    apply();
}

void CallVideoSurface::setFill(bool fill)
{
    m_fill = fill;
    apply();
}

void CallVideoSurface::setCornerRadius(double radius)
{
    m_radius = radius;
    apply();
    // The gradient is cut to the same radius, so it has to be repainted even when there is no view
    // for apply() to reach.
    update();
}

void CallVideoSurface::apply()
{
    if (!m_video)
        return;
    m_video->setMirror(m_mirror);
    m_video->setFill(m_fill);
    m_video->setCornerRadius(m_radius);
}

void CallVideoSurface::resizeEvent(QResizeEvent*)
{
    if (m_video)
        m_video->setGeometry(rect());
}

bool CallVideoSurface::showsPlaceholder() const
{
    // Asked again only while the view stands in: a view of the media is asked no more.
    if (m_video && m_standIn)
        m_standIn = m_video->property(CallMediaModule::standInProperty).toBool();
    return !m_video || m_standIn;
}

void CallVideoSurface::paintEvent(QPaintEvent*)
{
    if (!showsPlaceholder())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, placeholderTop());
    gradient.setColorAt(1, placeholderBottom());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(shape, gradient);
}

} // namespace qelt
