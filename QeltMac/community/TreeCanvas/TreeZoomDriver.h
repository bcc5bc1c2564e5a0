#pragma once
// The zoom and pan state of one tree canvas: the scale, the scroll offset, the content and
// view sizes, the clamp that keeps the offset on the content, immediate and animated zooms,
// and the motion flag with its settle, so that a canvas can skip sharp rendering while the
// user is still moving it. A content point c is shown at c × zoom − offset. Main thread.

#include "TreeCanvas/TreeZoomClock.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <functional>
#include <memory>

namespace qelt {

class TreeZoomDriver {
public:
    static constexpr double animationDuration = 0.22;
    static constexpr double tickInterval = 1.0 / 120;
    static constexpr double motionSettle = 0.25;
    static constexpr double gestureEndSettle = 0.05;

    TreeZoomDriver(double minZoom, double maxZoom, TreeZoomClock* clock = nullptr);
    TreeZoomDriver(const TreeZoomDriver&) = delete;
    TreeZoomDriver& operator=(const TreeZoomDriver&) = delete;

    double minZoom() const { return m_minZoom; }
    double maxZoom() const { return m_maxZoom; }
    double zoom() const { return m_zoom; }
    QPointF offset() const { return m_offset; }
    QSizeF contentSize() const { return m_contentSize; }
    QSizeF viewport() const { return m_viewport; }
    bool isMoving() const { return m_isMoving; }
    bool isAnimating() const { return bool(m_animation); }

    std::function<void()> onChange;
    std::function<void()> onSettle;

    void setContentSize(QSizeF size);
    void setViewport(QSizeF size);
    void zoomTo(double scale, QPointF contentPoint, QPointF viewPoint);
    void pan(QPointF delta);
    void magnify(double factor, QPointF viewPoint);
    void animateZoom(double scale, QPointF contentPoint, QPointF viewPoint);
    void fit(QRectF rect, double padding);
    void scheduleSettle(double seconds);

    QPointF clampedOffset(QPointF offset, double zoom) const;
    double clampedZoom(double scale) const;
    // The content point under a view point at the current scale and offset.
    QPointF contentPoint(QPointF viewPoint) const { return (viewPoint + m_offset) / m_zoom; }

private:
    void stopAnimation();
    void tick();
    void settle();
    void changed();

    double m_minZoom;
    double m_maxZoom;
    double m_zoom = 1;
    QPointF m_offset;
    QSizeF m_contentSize;
    QSizeF m_viewport;
    bool m_isMoving = false;
    TreeZoomClock* m_clock;
    std::unique_ptr<TreeZoomClockToken> m_settleWork;
    std::unique_ptr<TreeZoomClockToken> m_animation;

    struct Animation {
        double z0 = 1, z1 = 1;
        QPointF c0, c1, view;
        double start = 0;
    } m_anim;
};

} // namespace qelt
