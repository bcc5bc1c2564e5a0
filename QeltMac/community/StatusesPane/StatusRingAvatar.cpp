/*
 * Strokes a ring divided into arcs and sets an avatar inside it. StatusRingArc turns an index and
 * a count into angles and a path, the painter strokes those paths into a pixmap kept by look, and
 * the widget draws that pixmap, then the avatar, then an optional badge on top. Ring and avatar
 * are given the same square, computed from the picture radius, so they stay concentric. A theme
 * change empties the ring cache and invalidates the pictures before the repaint.
 */
#include "StatusesPane/StatusRingAvatar.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace qelt {

// Four arcs have a share of 90° and keep 10° of it as gap; 36 arcs have a share of 10°, so the gap
// becomes 2.5° and 7.5° remain to draw.
double StatusRingArc::gap() const
{
    if (count < 2)
        return 0;
    // Past 35 statuses a 10° gap leaves no arc: the gap then takes a quarter of each share.
    const double share = 360.0 / count;
    return share - 10 <= 0 ? share / 4 : 10;
}

// Half the gap goes before the arc, so the gaps and not the arcs are centred on the dividing
// angles. With four arcs, the first runs from -85° to -5° and the second starts at 5°. A count of
// 0 is treated as 1 to avoid dividing by zero.
double StatusRingArc::startDegrees() const { return index * (360.0 / std::max(count, 1)) - 90 + gap() / 2; }

double StatusRingArc::spanDegrees() const { return 360.0 / std::max(count, 1) - gap(); }

QPainterPath StatusRingArc::path(const QRectF& rect) const
{
    // The inset of 1.5 keeps the 2.5 wide stroke, which reaches 1.25 past its centre line, inside
    // the rectangle.
    const double radius = std::min(rect.width(), rect.height()) / 2 - 1.5;
    const QRectF circle(rect.center().x() - radius, rect.center().y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    if (count <= 1) {
        // A closed circle: an arc of 360° with round caps would leave a dot at its seam.
        path.addEllipse(circle);
        return path;
    }
    // Qt measures angles counter-clockwise with y up: the signs turn it into clockwise with y down.
    path.arcMoveTo(circle, -startDegrees());
    path.arcTo(circle, -startDegrees(), -spanDegrees());
    return path;
}

// Of 5 segments with 2 unseen, indices 0 to 2 are faded and 3 and 4 primary. An unseen count above
// the segments makes them all primary.
QColor StatusRingPainter::arcColor(int index, int segments, int unseen, const KitColors& colors)
{
    return index < segments - unseen ? withOpacity(colors.textSecondary, 0.45) : colors.primary;
}

void StatusRingPainter::paintRing(QPainter& painter, const QRectF& frame, int segments, int unseen,
                                  const KitColors& colors)
{
    if (segments < 1)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Round caps reach 1.25 past both ends of an arc: in a frame of 54 the 10° gap is about 4.4
    // long and some 1.9 of it stays open.
    for (int i = 0; i < segments; ++i) {
        QPen pen(arcColor(i, segments, unseen, colors), lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawPath(StatusRingArc{i, segments}.path(frame));
    }
    painter.restore();
}

void StatusRingPainter::paint(QPainter& painter, const QRectF& frame, int segments, int unseen,
                              const KitColors& colors)
{
    if (segments < 1)
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSizeF size = frame.size();
    // The position is left out of the key, so one pixmap serves rows at any height. Unseen is
    // clamped because values beyond the segments look the same.
    const QString key = QStringLiteral("%1/%2/%3x%4/%5/%6/%7")
                            .arg(segments)
                            .arg(std::clamp(unseen, 0, segments))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(colors.primary.rgba())
                            .arg(colors.textSecondary.rgba())
                            .arg(dpr);
    auto found = m_cache.constFind(key);
    if (found == m_cache.constEnd()) {
        // A few looks a screen: bounded, cleared whole when it overflows.
        if (m_cache.size() > 256)
            m_cache.clear();
        // The pixmap is sized in device pixels but painted in logical units: a frame of 54 at
        // ratio 2 gives 108 pixels a side.
        QPixmap pixmap((size * dpr).toSize());
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter offscreen(&pixmap);
        paintRing(offscreen, QRectF(QPointF(0, 0), size), segments, unseen, colors);
        // The painter has to let go of the pixmap first; copying one that is still being painted
        // on makes a deep copy.
        offscreen.end();
        found = m_cache.insert(key, pixmap);
    }
    painter.drawPixmap(frame.topLeft(), *found);
}

StatusRingAvatar::StatusRingAvatar(QWidget* parent) : QWidget(parent)
{
    m_input.radius = 22;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_pictures, &RowPictures::photoArrived, this, qOverload<>(&QWidget::update));
    connect(&ViewTheme::current(), &ViewTheme::changed, this, [this] {
        m_ring.clear();
        m_pictures.invalidate();
        update();
    });
}

// Negative counts become 0, and with 0 segments the avatar is drawn without a ring. The radius may
// differ from the last one, so the layout is told as well.
void StatusRingAvatar::setAvatar(UserAvatarInput input, int segments, int unseen)
{
    m_input = std::move(input);
    m_segments = std::max(segments, 0);
    m_unseen = std::max(unseen, 0);
    updateGeometry();
    update();
}

void StatusRingAvatar::setAddBadge(bool shown)
{
    m_addBadge = shown;
    update();
}

QSize StatusRingAvatar::sizeHint() const
{
    const int side = int(std::ceil(StatusRingPainter::frameSide(m_input.radius)));
    return {side, side};
}

void StatusRingAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = StatusRingPainter::frameSide(m_input.radius);
    // Centred, so a widget larger than its hint still shows the ring in its middle.
    const QRectF frame((width() - side) / 2, (height() - side) / 2, side, side);
    m_ring.paint(painter, frame, m_segments, m_unseen, ViewTheme::current().colors());
    m_pictures.paintAvatar(painter, frame, m_input, m_input.colorUserID.value_or(QString()));
    if (!m_addBadge)
        return;
    const KitColors& colors = ViewTheme::current().colors();
    const QRectF badge(frame.right() - 18, frame.bottom() - 18, 18, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.primary);
    painter.drawEllipse(badge);
    // The plus is set in the system font, so it follows the text scale.
    const double plus = KitIcons::boxFor(10 * ViewTheme::current().textScale());
    m_pictures.paintIcon(painter, QStringLiteral("plus"),
                         QRectF(badge.center() - QPointF(plus / 2, plus / 2), QSizeF(plus, plus)), colors.onPrimary,
                         KitIcons::Weight::bold);
    // The 2 wide outline is stroked 1 inside the badge's edge: it covers the rim of the disc and
    // leaves 14 of its 18 coloured.
    QPen outline(colors.background, 2, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(badge.adjusted(1, 1, -1, -1));
}

} // namespace qelt
