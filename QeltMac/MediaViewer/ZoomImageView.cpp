/*
 * Shows a picture that is zoomed by wheel or double click and dragged with the mouse, on a black
 * ground. What is seen follows from m_magnification and m_offset; relayout(), zoomTo() and pan()
 * change them, clamp the offset and ask for a repaint. A worker makes halved copies of the
 * picture, which draw() prefers when the picture is shown small. While the rest timer or the zoom
 * animation runs, paintEvent() draws a coarse frame; at rest it draws a smooth one and keeps it.
 */
#include "MediaViewer/ZoomImageView.h"

#include "MediaViewer/ZoomGeometry.h"
#include "Support/SerialQueue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>

#include <cstring>

namespace qelt {

namespace {

SerialQueue& pyramidWorker()
{
    static SerialQueue worker(QStringLiteral("ru.soluvan.qelt.media-pyramid"));
    // Smooth scaling runs on Qt's global thread pool, which does not outlive the
    // application object: the application's end waits for the copy being made (one
    // no longer wanted stops after its current level) instead of letting it run on
    // into the pool's destruction.
    static const bool drainedAtExit = [] {
        qAddPostRoutine([] { pyramidWorker().drain(); });
        return true;
    }();
    Q_UNUSED(drainedAtExit);
    return worker;
}

// Each copy is made from the one before, largest first: 4000 x 3000 gives 2000 x 1500, then 1000 x
// 750, for as long as the larger side exceeds smallestLevelSide. An empty result means that
// nothing was needed or that the copies are no longer wanted.
std::vector<QImage> halves(QImage image, const std::atomic_bool& wanted)
{
    std::vector<QImage> out;
    while (std::max(image.width(), image.height()) > ZoomImageView::smallestLevelSide) {
        if (!wanted.load())
            return {};
        // The lower bound of 1 keeps a very narrow picture from shrinking to an empty one: 5000 x
        // 1 becomes 2500 x 1.
        image = image.scaled(std::max(1, image.width() / 2), std::max(1, image.height() / 2), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
        out.push_back(image);
    }
    return out;
}

// Each pixel of `low` as two by two in `full` (a row or column left over repeats the last).
void doubled(const QImage& low, QImage& full)
{
    const int lw = low.width(), lh = low.height();
    const int fw = full.width();
    for (int y = 0; y < full.height(); ++y) {
        auto* out = reinterpret_cast<quint32*>(full.scanLine(y));
        // An odd row equals the one just written above it, so it is copied whole instead of being
        // doubled again.
        if (y % 2 == 1 && y / 2 < lh) {
            std::memcpy(out, full.constScanLine(y - 1), std::size_t(fw) * 4);
            continue;
        }
        const auto* in = reinterpret_cast<const quint32*>(low.constScanLine(std::min(y / 2, lh - 1)));
        // A full width of 7 over a low width of 3 gives 3 pairs, columns 0 to 5; column 6 would
        // read pixel 3, so the loop below holds it at pixel 2, the last one.
        const int pairs = std::min(fw / 2, lw);
        for (int x = 0; x < pairs; ++x)
            out[2 * x] = out[2 * x + 1] = in[x];
        for (int x = 2 * pairs; x < fw; ++x)
            out[x] = in[std::min(x / 2, lw - 1)];
    }
}

} // namespace

ZoomImageView::ZoomImageView(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setAccessibleName(QStringLiteral("Фото"));
    // Qt then does not clear the widget before painting, so paintEvent() has to cover all of it;
    // draw() fills the black ground for that reason.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(120);
    // The repaint at the end of a movement, which replaces the coarse frame. Each movement
    // restarts the timer, so it fires only after a quiet interval.
    connect(m_settle, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

ZoomImageView::~ZoomImageView()
{
    // Lets the worker give up before its next level; a result already on its way finds the
    // QPointer null.
    if (m_copiesWanted)
        m_copiesWanted->store(false);
}

void ZoomImageView::moving()
{
    m_settle->start();
}

void ZoomImageView::setRestDelay(int ms)
{
    m_settle->setInterval(ms);
}

bool ZoomImageView::isMoving() const
{
    return m_settle->isActive() || m_animation->state() == QAbstractAnimation::Running;
}

void ZoomImageView::setDeviceScale(qreal scale)
{
    m_deviceScale = scale;
    relayout();
}

void ZoomImageView::setImage(const QImage& image)
{
    // The same picture set again keeps its zoom, position and copies.
    if (!image.isNull() && image.cacheKey() == m_imageKey)
        return;
    m_animation->stop();
    m_image = image;
    m_imageKey = image.cacheKey();
    m_levels.clear();
    if (m_copiesWanted)
        m_copiesWanted->store(false);
    m_copiesWanted.reset();
    m_atFit = true;
    relayout();
    // halves() would make nothing for a picture this small, so the worker is spared.
    if (std::max(image.width(), image.height()) <= smallestLevelSide)
        return;
    QPointer<ZoomImageView> self(this);
    const qint64 key = m_imageKey;
    m_copiesWanted = std::make_shared<std::atomic_bool>(true);
    // The image is captured by value, so its pixels stay alive on the worker even if the view
    // moves on to another picture. The flag is shared, so the view can withdraw the request.
    pyramidWorker().submit([self, key, image, wanted = m_copiesWanted] {
        std::vector<QImage> levels = halves(image, *wanted);
        if (levels.empty())
            return;
        // Posted to the application object, which lives on the main thread, because the view may
        // be gone by now and its pointer can be checked reliably only there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, key, levels = std::move(levels)]() mutable {
                // A picture replaced meanwhile keeps its own.
                if (!self || self->m_imageKey != key)
                    return;
                self->m_levels = std::move(levels);
                // The cached frame's key does not include the copies, so it is cleared to have the
                // resting frame drawn again from them.
                self->m_drawnFor = {};
                self->update();
                Q_EMIT self->levelsChanged();
            },
            Qt::QueuedConnection);
    });
}

// Searches from the smallest copy up for the first one wide enough, so a copy is never enlarged.
// With widths 2000, 1000 and 500 of a 4000 pixel picture, 800 takes the 1000 one and 2500 the
// picture itself.
const QImage& ZoomImageView::source(qreal shownWidth) const
{
    for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
        if (level->width() >= shownWidth)
            return *level;
    }
    return m_image;
}

QSizeF ZoomImageView::pointSize() const
{
    // A scale set through setDeviceScale() wins over the widget's own ratio; zero or less leaves
    // the choice to the widget.
    return ZoomGeometry::pointSize(m_image.size(), m_deviceScale > 0 ? m_deviceScale : devicePixelRatioF());
}

qreal ZoomImageView::fitMagnification() const { return ZoomGeometry::fitMagnification(pointSize(), size()); }

void ZoomImageView::relayout()
{
    if (pointSize().isEmpty()) {
        update();
        return;
    }
    const qreal fit = fitMagnification();
    // At fit the picture follows the window's size; otherwise the chosen magnification is kept,
    // moved only if the new size puts it outside the limits.
    if (m_atFit)
        m_magnification = fit;
    m_magnification = std::clamp(m_magnification, ZoomGeometry::minimumMagnification(fit),
                                 ZoomGeometry::maximumMagnification(fit));
    m_offset = ZoomGeometry::clampOffset(m_offset, pointSize() * m_magnification, size());
    update();
}

void ZoomImageView::zoomTo(qreal magnification, QPointF anchor)
{
    moving();
    // Needs the old magnification, so the offset is worked out before the new value is stored. The
    // magnification itself is not limited here.
    m_offset = ZoomGeometry::zoomAbout(m_offset, m_magnification, magnification, anchor);
    m_magnification = magnification;
    m_offset = ZoomGeometry::clampOffset(m_offset, pointSize() * m_magnification, size());
    update();
}

void ZoomImageView::pan(QPointF by)
{
    moving();
    m_offset = ZoomGeometry::clampOffset(m_offset + by, pointSize() * m_magnification, size());
    update();
}

void ZoomImageView::toggleZoom(QPointF at)
{
    if (pointSize().isEmpty())
        return;
    const qreal fit = fitMagnification();
    // The flag flips when the animation starts, not when it ends, so a second double click on the
    // way turns back from the magnification reached so far.
    const qreal target = m_atFit ? ZoomGeometry::doubleClickTarget(fit) : fit;
    m_atFit = !m_atFit;
    m_animation->stop();
    if (m_animationMs <= 0) {
        zoomTo(target, at);
        return;
    }
    // Removes the previous handler, which holds the earlier anchor point; otherwise both would run
    // at each step.
    m_animation->disconnect(this);
    m_animation->setDuration(m_animationMs);
    m_animation->setStartValue(m_magnification);
    m_animation->setEndValue(target);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this, at](const QVariant& value) { zoomTo(value.toReal(), at); });
    m_animation->start();
}

void ZoomImageView::draw(QPainter& painter, bool smooth) const
{
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull() || m_magnification <= 0)
        return;
    const qreal shownWidth = pointSize().width() * m_magnification;
    // Chosen by device pixels, so the half-resolution frame of a movement can make do with a
    // smaller copy.
    const QImage& picture = source(shownWidth * painter.device()->devicePixelRatioF());
    // Picture pixels per view pixel, and the visible part of the picture only.
    const qreal scale = qreal(picture.width()) / shownWidth;
    const QRectF target = QRectF(m_offset, pointSize() * m_magnification).intersected(QRectF(rect()));
    if (target.isEmpty())
        return;
    // View coordinates turned into picture pixels: a copy 2000 wide shown at 500 has a scale of 4,
    // so with an offset of -100 the visible part begins at pixel 400.
    const QRectF part((target.topLeft() - m_offset) * scale, target.size() * scale);
    // Smooth while shrinking or enlarging a little; deep zoom shows the pixels themselves.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth && m_magnification < 4.0);
    painter.drawImage(target, picture, part);
}

void ZoomImageView::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    const Drawn now{m_imageKey, m_magnification, m_offset, size(), ratio};
    const bool atRest = !isMoving();
    if (atRest && (m_drawnFor != now || m_drawn.isNull())) {
        m_drawn = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
        m_drawn.setDevicePixelRatio(ratio);
        QPainter into(&m_drawn);
        draw(into, true);
        m_drawnFor = now;
    }
    QPainter painter(this);
    // A repaint during the rest delay with nothing changed reuses the smooth frame.
    if (atRest || m_drawnFor == now) {
        painter.drawImage(QPointF(0, 0), m_drawn);
        return;
    }
    // Moving: drawn at half the resolution, a quarter of the pixels to fill, and each
    // pixel doubled (far quicker than a scaled draw); the smooth frame at rest replaces it.
    const QSize full = (QSizeF(size()) * ratio).toSize();
    const QSize low = (full / 2).expandedTo(QSize(1, 1));
    if (m_moving.size() != low)
        m_moving = QImage(low, QImage::Format_RGB32);
    // Keeps draw() in view coordinates: a view 800 wide at ratio 2 has 1600 device pixels, a low
    // image of 800 and so a ratio of 1.
    m_moving.setDevicePixelRatio(qreal(low.width()) / width());
    {
        // The inner scope ends this painter before doubled() reads the image.
        QPainter into(&m_moving);
        draw(into, false);
    }
    if (m_movingFull.size() != full)
        m_movingFull = QImage(full, QImage::Format_RGB32);
    m_movingFull.setDevicePixelRatio(ratio);
    doubled(m_moving, m_movingFull);
    painter.setClipRect(event->rect());
    painter.drawImage(QPointF(0, 0), m_movingFull);
}

void ZoomImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ZoomImageView::wheelEvent(QWheelEvent* event)
{
    if (pointSize().isEmpty())
        return;
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const std::optional<qreal> delta = ZoomGeometry::wheelDelta(event->pixelDelta(), event->angleDelta(), control);
    // No zoom is meant: a pixel delta pans, and the event is accepted either way.
    if (!delta) {
        if (!event->pixelDelta().isNull())
            pan(QPointF(event->pixelDelta()));
        event->accept();
        return;
    }
    m_animation->stop();
    const qreal fit = fitMagnification();
    zoomTo(ZoomGeometry::wheelZoom(m_magnification, *delta, fit), event->position());
    // Checked again after each zoom, so that wheeling back to fit makes the picture follow the
    // window's size once more.
    m_atFit = ZoomGeometry::isAtFit(m_magnification, fit);
    event->accept();
}

void ZoomImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void ZoomImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragFrom)
        return QWidget::mouseMoveEvent(event);
    pan(event->position() - *m_dragFrom);
    // Moved along each time, so every event pans by the step since the last one, not by the whole
    // drag.
    m_dragFrom = event->position();
}

void ZoomImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragFrom.reset();
        unsetCursor();
    }
    QWidget::mouseReleaseEvent(event);
}

void ZoomImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class is not called, as its handler would pass the event to mousePressEvent() and
    // begin a drag.
    if (event->button() == Qt::LeftButton)
        toggleZoom(event->position());
}

} // namespace qelt
