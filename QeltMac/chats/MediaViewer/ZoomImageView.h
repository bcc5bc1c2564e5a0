#pragma once
// A picture to look at closely: it opens fitted into the view, zooms with the wheel
// (Ctrl with a touchpad) and a touchpad's pinch about the pointer and with a double-click, and pans by
// dragging or with a touchpad. Only the visible part of the picture is drawn: from the
// picture, or from its half-size copies (made once on a worker for a large picture),
// the smallest one still as large as what is shown. While it moves it paints fast, at
// half resolution and unsmoothed; at rest it paints smoothly once and repaints from that.

#include <QtCore/QPointF>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTimer;
class QVariantAnimation;

namespace qelt {

class ZoomImageView : public QWidget {
    Q_OBJECT
public:
    explicit ZoomImageView(QWidget* parent = nullptr);
    ~ZoomImageView() override;

    // The same picture again keeps the zoom; another one opens fitted.
    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }

    qreal magnification() const { return m_magnification; }
    qreal fitMagnification() const;
    bool atFit() const { return m_atFit; }
    // The picture's top-left corner in the view.
    QPointF offset() const { return m_offset; }
    // The double-click's zoom takes this long; 0 jumps.
    void setAnimationDuration(int ms) { m_animationMs = ms; }
    // Screen pixels per device-independent pixel; 0 follows the screen.
    void setDeviceScale(qreal scale);

    void toggleZoom(QPointF at);
    // How long after the last move the picture counts as at rest (120 ms); a change
    // restarts a rest being waited for.
    void setRestDelay(int ms);
    // Zoomed or panned within the last moments: painted fast, at half resolution.
    bool isMoving() const;

    // A picture with a side over this gets its half-size copies, down to one under it.
    static constexpr int smallestLevelSide = 1024;
    // The half-size copies of the shown picture, largest first; empty until they are made.
    const std::vector<QImage>& levels() const { return m_levels; }

Q_SIGNALS:
    void levelsChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QSizeF pointSize() const;
    void relayout();
    void zoomTo(qreal magnification, QPointF anchor);
    void pan(QPointF by);
    // Moving or zooming: paint fast now, smoothly once the picture settles.
    void moving();
    // The frame into a painter drawing `pixelsPerPoint` device pixels per point.
    void draw(QPainter& painter, bool smooth, qreal pixelsPerPoint) const;
    // The smallest copy at least `shownWidth` pixels wide, else the picture.
    const QImage& source(qreal shownWidth) const;
    // The copy a moving frame samples at `ratio` screen pixels per point.
    const QImage& coarseSource(qreal ratio) const;

    QImage m_image;
    qint64 m_imageKey = 0;
    std::vector<QImage> m_levels;
    // Cleared when the copies being made are no longer wanted (another picture, the view gone).
    std::shared_ptr<std::atomic_bool> m_copiesWanted;
    qreal m_magnification = 1;
    QPointF m_offset;
    bool m_atFit = true;
    qreal m_deviceScale = 0;
    int m_animationMs = 200;
    std::optional<QPointF> m_dragFrom;
    QVariantAnimation* m_animation = nullptr;
    QTimer* m_settle = nullptr;
    // The view as last painted at rest, for the repaints that change nothing of it.
    struct Drawn {
        qint64 image = 0;
        qreal magnification = 0;
        QPointF offset;
        QSize size;
        qreal pixelRatio = 0;
        friend bool operator==(const Drawn&, const Drawn&) = default;
    };
    QImage m_drawn;
    Drawn m_drawnFor;
    // While moving: the rows of the frame being copied; for pixel formats not sampled
    // directly, the frame drawn at half size and the same doubled to the view's size.
    QImage m_strip, m_moving, m_movingFull;
};

} // namespace qelt
