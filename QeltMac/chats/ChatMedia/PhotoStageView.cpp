/*
 * Shows one photo on black and turns mouse input into strokes or a crop. The setters store the
 * state and ask for a repaint; painting takes the filtered picture from a one-entry cache and
 * places it with a fit worked out from the current size and geometry. The mouse handlers use the
 * same fit backwards, so what is drawn lands under the pointer. Drawing and cropping keep separate
 * geometries: the edits' own, and the one being chosen, which is reported through onCropChange. A
 * finished stroke is only handed to onStroke and shows again once it comes back with the edits.
 */
#include "ChatMedia/PhotoStageView.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace qelt {

namespace {

// One counter for the process: strokes begun get 2, 3, 4...
qint64 nextStrokeId = 1;

} // namespace

PhotoStageView::PhotoStageView(QWidget* parent) : QWidget(parent)
{
    // Holds because paintEvent() fills the whole widget with black before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PhotoStageView::setImage(const QImage& image)
{
    // Copies of one QImage share their cache key, so setting the same picture again costs neither
    // a filter run nor a repaint.
    const bool changed = image.cacheKey() != m_image.cacheKey() || image.isNull() != m_image.isNull();
    m_image = image;
    if (!changed)
        return;
    m_filteredFor.reset();
    m_filtered = QImage();
    redraw();
}

void PhotoStageView::setEdits(const PhotoEdits& edits)
{
    if (edits == m_edits)
        return;
    // Only another filter makes the filtered picture stale; new strokes or a new crop are drawn
    // over the same one.
    if (edits.filter != m_edits.filter) {
        m_filteredFor.reset();
        m_filtered = QImage();
    }
    m_edits = edits;
    redraw();
}

void PhotoStageView::setMode(StageMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    showCursor();
    redraw();
}

void PhotoStageView::setCropGeometry(const EditGeometry& geometry)
{
    if (geometry == m_cropGeometry)
        return;
    // Stored in each mode but drawn only in crop mode. The callback is not called from here, so an
    // owner may pass back the geometry it was just told.
    m_cropGeometry = geometry;
    if (m_mode == StageMode::crop)
        redraw();
}

void PhotoStageView::setBrush(quint32 color, double width)
{
    // Applies from the next stroke on: a stroke takes its colour and width when it begins.
    m_brushColor = color;
    m_brushWidth = width;
}

void PhotoStageView::redraw()
{
    ++m_redraws;
    update();
}

void PhotoStageView::showCursor()
{
    switch (m_mode) {
    case StageMode::view: unsetCursor(); break;
    case StageMode::draw: setCursor(Qt::CrossCursor); break;
    // Closed while a part of the crop is held, so the cursor must be set again whenever the handle
    // changes.
    case StageMode::crop: setCursor(m_handle ? Qt::ClosedHandCursor : Qt::OpenHandCursor); break;
    }
}

// Fits the picture into the widget less a margin on each side. There is no fit without a picture
// or with an area of one pixel or less, and callers must then neither draw nor convert points.
std::optional<StageFit> PhotoStageView::fitWithin(double margin, const EditGeometry& geometry) const
{
    if (m_image.isNull())
        return std::nullopt;
    const QRectF r = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    if (r.width() <= 1 || r.height() <= 1)
        return std::nullopt;
    StageFit fit =
        PhotoGeometry::fit(m_image.width(), m_image.height(), geometry, r.width(), r.height(), 1, 0, 0, false);
    // The fit is worked out for an area that begins at zero, so transform and frame both move by
    // the margin: with a margin of 20, a 400 by 300 widget gives a 360 by 260 area at (20, 20).
    fit.transform *= QTransform::fromTranslate(r.left(), r.top());
    fit.frame.translate(r.topLeft());
    return fit;
}

std::optional<StageFit> PhotoStageView::stageFit() const
{
    return fitWithin(inset, m_edits.geometry);
}

std::optional<StageFit> PhotoStageView::cropFit() const
{
    // The whole picture is shown with only its turn applied; with the crop applied, the parts
    // outside it could not be reached to widen it.
    return fitWithin(cropMargin, EditGeometry{m_cropGeometry.quarterTurns, NRect::full()});
}

// The pointer leads to the cached member and holds only until the picture or the filter changes.
const QImage* PhotoStageView::filteredImage()
{
    if (m_image.isNull())
        return nullptr;
    if (!m_filteredFor || *m_filteredFor != m_edits.filter) {
        // Once per picture and filter, not on every redraw.
        m_filtered = PhotoStage::applyFilter(m_image, m_edits.filter);
        m_filteredFor = m_edits.filter;
        ++m_filterRuns;
    }
    return &m_filtered;
}

void PhotoStageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage* picture = filteredImage();
    if (!picture)
        return;
    if (m_mode == StageMode::crop) {
        drawCropStage(painter, *picture);
        return;
    }
    const std::optional<StageFit> fit = stageFit();
    if (!fit)
        return;
    std::optional<PhotoStage::LiveStroke> live;
    // Copied for the painter while the stroke under way stays in its member, apart from the edits,
    // until the button is released.
    if (m_liveStroke)
        live = PhotoStage::LiveStroke{m_liveStroke->points, m_liveStroke->color, m_liveStroke->width};
    drawPicture(painter, *fit, *picture, m_edits, live);
}

void PhotoStageView::drawPicture(QPainter& painter, const StageFit& fit, const QImage& picture,
                                 const PhotoEdits& edits, const std::optional<PhotoStage::LiveStroke>& live)
{
    // The overlays and the live stroke are clipped to the picture.
    painter.save();
    // Set before the transform, since the frame is in widget coordinates while the picture is
    // drawn in its own pixels.
    painter.setClipRect(fit.frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(fit.transform);
    painter.drawImage(QPointF(0, 0), picture);
    // The overlays receive the fit and place themselves by it; with the transform left on they
    // would be placed twice. The clip stays in force.
    painter.resetTransform();
    PhotoStage::drawOverlays(painter, edits, fit, picture.width(), picture.height(), live);
    painter.restore();
}

void PhotoStageView::drawCropStage(QPainter& painter, const QImage& picture)
{
    const std::optional<StageFit> fit = cropFit();
    if (!fit)
        return;
    // Stickers turn with the turn being chosen; the live stroke is not drawn here.
    PhotoEdits shown = m_edits;
    shown.geometry = EditGeometry{m_cropGeometry.quarterTurns, NRect::full()};
    drawPicture(painter, *fit, picture, shown, std::nullopt);

    const QRectF frame = fit->frame;
    const NRect& crop = m_cropGeometry.crop;
    // The crop is in shares of the frame: a left of 0.25 in a frame that starts at 20 and is 360
    // wide lies at 110.
    const QRectF c(frame.left() + crop.left * frame.width(), frame.top() + crop.top * frame.height(),
                   frame.width() * crop.width(), frame.height() * crop.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shade;
    // The crop lies within the frame and so is covered twice, which the odd-even rule leaves
    // unpainted: only the surroundings darken, at 153/255 or 60 percent.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(frame);
    shade.addRect(c);
    painter.fillPath(shade, QColor(0, 0, 0, 153));
    QColor grid(255, 255, 255);
    grid.setAlphaF(0.45);
    painter.setPen(QPen(grid, 1));
    for (int i = 1; i <= 2; ++i) {
        const double x = c.left() + c.width() * i / 3, y = c.top() + c.height() * i / 3;
        painter.drawLine(QPointF(x, c.top()), QPointF(x, c.bottom()));
        painter.drawLine(QPointF(c.left(), y), QPointF(c.right(), y));
    }
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(c);
    // Round ends, square corners.
    painter.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    constexpr double arm = 22;
    // Each corner goes with the direction of its arms into the crop: (-1, -1) at the bottom right
    // draws one to the left and one up.
    const std::pair<QPointF, QPointF> corners[] = {
        {c.topLeft(), {1, 1}}, {c.topRight(), {-1, 1}}, {c.bottomLeft(), {1, -1}}, {c.bottomRight(), {-1, -1}}};
    for (const auto& [corner, toward] : corners) {
        const QPointF along(corner.x() + toward.x() * arm, corner.y()), down(corner.x(), corner.y() + toward.y() * arm);
        // One line through the corner, so that the two arms meet in a join; drawn apart, each
        // would have a round end there.
        painter.drawPolyline(std::array<QPointF, 3>{along, corner, down}.data(), 3);
    }
    painter.restore();
}

void PhotoStageView::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    // The tools follow the primary button only: another button's press paints nothing.
    if (m_mode == StageMode::view || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    if (m_mode == StageMode::draw) {
        const std::optional<StageFit> fit = stageFit();
        if (!fit)
            return;
        StrokeOverlay stroke;
        stroke.id = ++nextStrokeId;
        // Points are kept in the source's coordinates, so a stroke stays on its place in the
        // picture when the widget is resized.
        stroke.points = {fit->toSource(p, m_image.width(), m_image.height())};
        stroke.color = m_brushColor;
        // A screen width becomes a share of the source's shorter side, the same at every output size.
        stroke.width = m_brushWidth / fit->unit;
        m_liveStroke = std::move(stroke);
        redraw();
        return;
    }
    const std::optional<StageFit> fit = cropFit();
    if (!fit)
        return;
    const QRectF& frame = fit->frame;
    // The pointer and the reach are turned into shares of the frame, each axis by its own length,
    // so the reach is the same number of pixels both ways.
    m_handle = PhotoGeometry::hitCropHandle(m_cropGeometry.crop, (p.x() - frame.left()) / frame.width(),
                                            (p.y() - frame.top()) / frame.height(), grabReach / frame.width(),
                                            grabReach / frame.height());
    m_lastDrag = p;
    showCursor();
}

void PhotoStageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    // A move reports no button of its own; the buttons held down tell whether this is a drag.
    if (m_mode == StageMode::view || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    if (m_mode == StageMode::draw) {
        const std::optional<StageFit> fit = stageFit();
        // The press may have begun no stroke, for instance when there was no fit at that moment.
        if (!m_liveStroke || !fit)
            return;
        m_liveStroke->points.push_back(fit->toSource(p, m_image.width(), m_image.height()));
        redraw();
        return;
    }
    const std::optional<StageFit> fit = cropFit();
    if (!m_handle || !fit || !m_lastDrag)
        return;
    // Each move adds only the step since the last one: 18 pixels in a frame 360 wide shift the
    // crop by 0.05.
    const double dx = p.x() - m_lastDrag->x(), dy = p.y() - m_lastDrag->y();
    m_lastDrag = p;
    m_cropGeometry.crop = PhotoGeometry::dragCrop(m_cropGeometry.crop, *m_handle, dx / fit->frame.width(),
                                                  dy / fit->frame.height(), minCropSize);
    redraw();
    // Told last, when the new crop is already stored.
    if (onCropChange)
        onCropChange(m_cropGeometry);
}

void PhotoStageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_mode == StageMode::view || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    if (m_liveStroke) {
        // Moved out and cleared before the callback, so an owner that sets new edits from it does
        // not meet the same stroke twice. A click without a move gives a stroke of one point.
        const StrokeOverlay finished = std::move(*m_liveStroke);
        m_liveStroke.reset();
        redraw();
        if (onStroke)
            onStroke(finished);
    }
    // The last position is cleared even if the press hit no handle, since the press records it in
    // either case.
    if (m_handle || m_lastDrag) {
        m_handle.reset();
        m_lastDrag.reset();
        showCursor();
    }
}

} // namespace qelt
