/*
 * Paints the latest video frame in the widget itself. Frames come from the sink's signal into
 * show(), which keeps the newest and asks for a repaint. paintEvent() then draws black and, over
 * it, the frame where frameRect() places it.
 */
#include "VideoKit/VideoSurface.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include "VideoKit/VideoSink.h"

namespace qelt {

VideoSurface::VideoSurface(QWidget* parent)
    : QWidget(parent)
    , m_sink(new VideoSink(this))
{
    // Qt then clears nothing beforehand, so paintEvent() must cover every pixel itself, corners
    // included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(m_sink, &VideoSink::videoFrameChanged, this, &VideoSurface::show);
}

void VideoSurface::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void VideoSurface::setCornerRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void VideoSurface::clear()
{
    m_frame = QImage();
    update();
}

void VideoSurface::show(const QImage& frame)
{
    // A null frame leaves the last picture standing; clear() is what blanks it.
    if (frame.isNull())
        return;
    m_frame = frame;
    update();
    Q_EMIT frameShown();
}

QRectF VideoSurface::frameRect(QSizeF frameSize, QSizeF area, Fit fit)
{
    if (frameSize.isEmpty() || area.isEmpty())
        return {};
    // A 1920 by 1080 frame in a 400 by 400 area fits as 400 by 225 at y 87.5; filling gives about
    // 711 by 400 at x -155.6, cut off by the widget's edges.
    const QSizeF scaled =
        frameSize.scaled(area, fit == Fit::aspectFit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return QRectF(QPointF((area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2), scaled);
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    if (m_radius > 0) {
        // Outside the rounded corners the parent's background shows.
        QPainterPath clip;
        clip.addRoundedRect(area, m_radius, m_radius);
        painter.fillRect(area, palette().window());
        painter.setClipPath(clip);
    }
    painter.fillRect(area, Qt::black);
    if (m_frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(frameRect(m_frame.size(), area.size(), m_fit), m_frame);
}

} // namespace qelt
