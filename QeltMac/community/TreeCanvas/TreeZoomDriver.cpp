/*
 * Keeps a scale and an offset that place the content in the view, and reports each change through
 * onChange. Immediate zooms, pinches, resizes and animation ticks all go through zoomTo(), which
 * clamps both values. Panning, magnifying and animating raise the moving flag, and a delayed
 * settle lowers it and calls onSettle. One token holds the running animation and another the
 * pending settle, so replacing or resetting a token cancels its work.
 */
#include "TreeCanvas/TreeZoomDriver.h"

#include <algorithm>
#include <cmath>

namespace qelt {

TreeZoomDriver::TreeZoomDriver(double minZoom, double maxZoom, TreeZoomClock* clock)
    : m_minZoom(minZoom), m_maxZoom(maxZoom), m_clock(clock ? clock : &TreeZoomClock::system())
{
}

// Content smaller than the view is centred, as low and high meet: 600 in a view of 800 gives a
// margin of 100 and an offset of −100. Larger content scrolls edge to edge: 1000 in 800 allows 0
// to 200.
static double clampAxis(double offset, double content, double view)
{
    const double margin = std::max(0.0, (view - content) * 0.5);
    const double low = -margin;
    const double high = content - view + margin;
    return std::min(std::max(offset, low), std::max(low, high));
}

QPointF TreeZoomDriver::clampedOffset(QPointF offset, double zoom) const
{
    return {clampAxis(offset.x(), m_contentSize.width() * zoom, m_viewport.width()),
            clampAxis(offset.y(), m_contentSize.height() * zoom, m_viewport.height())};
}

double TreeZoomDriver::clampedZoom(double scale) const
{
    return std::min(std::max(scale, m_minZoom), m_maxZoom);
}

void TreeZoomDriver::changed()
{
    if (onChange)
        onChange();
}

void TreeZoomDriver::setContentSize(QSizeF size)
{
    if (size == m_contentSize)
        return;
    m_contentSize = size;
    m_offset = clampedOffset(m_offset, m_zoom);
    changed();
}

void TreeZoomDriver::setViewport(QSizeF size)
{
    if (size == m_viewport)
        return;
    if (m_viewport.width() > 0 && m_viewport.height() > 0) {
        // The content point at the middle of the old view, taken before the size changes, is put
        // at the middle of the new one. The first real size has no old middle to keep and is only
        // clamped.
        const QPointF centre((m_viewport.width() * 0.5 + m_offset.x()) / m_zoom,
                             (m_viewport.height() * 0.5 + m_offset.y()) / m_zoom);
        m_viewport = size;
        zoomTo(m_zoom, centre, QPointF(size.width() * 0.5, size.height() * 0.5));
        return;
    }
    m_viewport = size;
    m_offset = clampedOffset(m_offset, m_zoom);
    changed();
}

void TreeZoomDriver::zoomTo(double scale, QPointF contentPoint, QPointF viewPoint)
{
    m_zoom = clampedZoom(scale);
    // Solves point × zoom − offset = viewPoint for the offset, with the zoom already clamped. Near
    // the content's edges the clamp wins and the point lands elsewhere.
    m_offset = clampedOffset(contentPoint * m_zoom - viewPoint, m_zoom);
    changed();
}

void TreeZoomDriver::pan(QPointF delta)
{
    stopAnimation();
    m_isMoving = true;
    scheduleSettle(motionSettle);
    // The offset runs against the motion: a delta of +10 lowers it by 10, which moves the content
    // 10 to the right.
    m_offset = clampedOffset(m_offset - delta, m_zoom);
    changed();
}

void TreeZoomDriver::magnify(double factor, QPointF viewPoint)
{
    stopAnimation();
    m_isMoving = true;
    scheduleSettle(motionSettle);
    zoomTo(m_zoom * factor, contentPoint(viewPoint), viewPoint);
}

void TreeZoomDriver::stopAnimation()
{
    m_animation.reset();
}

void TreeZoomDriver::animateZoom(double scale, QPointF contentPoint, QPointF viewPoint)
{
    stopAnimation();
    // Starts from the content point now under viewPoint, so the first tick doesn't jump.
    m_anim = Animation{m_zoom, scale, this->contentPoint(viewPoint), contentPoint, viewPoint, m_clock->now()};
    m_isMoving = true;
    m_animation = m_clock->every(tickInterval, [this] { tick(); });
}

void TreeZoomDriver::tick()
{
    // Progress follows the clock, not the number of ticks, so late ticks don't lengthen the
    // animation.
    const double t = std::min(1.0, (m_clock->now() - m_anim.start) / animationDuration);
    const double e = 1 - std::pow(1 - t, 3);
    // The scale grows by equal ratios along a curve that slows towards the end: from 1 to 4 at
    // half time, e is 0.875 and the scale about 3.36.
    const double scale = m_anim.z0 * std::pow(m_anim.z1 / m_anim.z0, e);
    const QPointF point = m_anim.c0 + (m_anim.c1 - m_anim.c0) * e;
    // The last tick lands exactly on the target: no rounding of the power at e = 1.
    zoomTo(t >= 1 ? m_anim.z1 : scale, t >= 1 ? m_anim.c1 : point, m_anim.view);
    if (t >= 1) {
        // The animation has to be gone before the settle runs, because settle() does nothing while
        // one is held.
        stopAnimation();
        scheduleSettle(0);
    }
}

void TreeZoomDriver::fit(QRectF rect, double padding)
{
    if (m_viewport.width() <= 0 || m_viewport.height() <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return;
    // The tighter axis decides: a 1504 × 552 rect in an 800 × 600 view with padding 24 gives
    // min(0.5, 1) = 0.5. A view narrower than its padding gives a negative scale, which the clamp
    // raises to the minimum.
    const double scale = clampedZoom(std::min((m_viewport.width() - 2 * padding) / rect.width(),
                                              (m_viewport.height() - 2 * padding) / rect.height()));
    animateZoom(scale, rect.center(), QPointF(m_viewport.width() * 0.5, m_viewport.height() * 0.5));
}

void TreeZoomDriver::scheduleSettle(double seconds)
{
    // Replacing the token cancels the previous wait, so a steady run of pans settles once, after
    // the last.
    m_settleWork = m_clock->after(seconds, [this] { settle(); });
}

void TreeZoomDriver::settle()
{
    // A wait left from an earlier pan can end during an animation; the animation's last tick
    // schedules its own settle.
    if (m_animation)
        return;
    m_isMoving = false;
    if (onSettle)
        onSettle();
}

} // namespace qelt
