/*
 * Draws a call's connection as a small strip: a network glyph, then a canvas with the user, the
 * server and the other participants joined by lines. setReport() turns a report into a flat list
 * of colours and fades from the colours on screen to the new ones. Painting takes shapes and texts
 * from the latest report but colours from the running fade, so a new ring or dash pattern shows at
 * once while its colour is still moving. The order of slots in ColorVector ties the two together.
 */
#include "CallViews/LinkStripView.h"

#include "CallViews/CallAnimationClock.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

using CallUI::LinkStripGeometry;

QRectF toRect(const CallUI::Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

void paintNode(QPainter& painter, const QRectF& rect, LinkGrade grade, const RGBAColor& ring,
               const LinkStripGeometry& geometry)
{
    // Half the shorter side makes a square node a circle and a longer one a capsule.
    const double radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, kitColor(CallUI::LinkColors::nodeFillFor(grade, ring)));
    const double w = geometry.ringWidth(grade);
    // A pen is stroked centred on its path, so moving in by half the ring width keeps the ring
    // within the node.
    const QRectF inset = rect.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    // A node no larger than its ring has no room for an outline and keeps only the fill.
    if (inset.width() <= 0 || inset.height() <= 0)
        return;
    QPen pen(kitColor(ring), w, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt counts dashes in pen widths.
    if (const auto dash = CallUI::ringDash(grade, w))
        pen.setDashPattern({dash->on / w, dash->off / w});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double r = std::min(inset.width(), inset.height()) / 2;
    painter.drawRoundedRect(inset, r, r);
}

void paintLetters(QPainter& painter, const QString& text, const QRectF& rect, const LinkStripGeometry& geometry)
{
    const QFont font = KitFonts::font(geometry.letterSize(), QFont::DemiBold);
    const QRectF measured =
        QFontMetricsF(font).boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
    const double tw = measured.width(), th = measured.height();
    // Letters shrink to fit but never grow. Text 30 wide and 20 high in a 24 by 24 node gives the
    // smallest of 1, 0.8 * 24 / 30 = 0.64 and 24 / 20 = 1.2, so 0.64. The floor of 0.01 avoids a
    // division by zero for empty text.
    const double k = std::min({1.0, 0.8 * rect.width() / std::max(tw, 0.01), rect.height() / std::max(th, 0.01)});
    painter.save();
    // With the origin at the node's centre, scaling keeps the text centred; restore() then undoes
    // both steps for the next node.
    painter.translate(rect.center());
    painter.scale(k, k);
    painter.setFont(font);
    painter.setPen(kitColor(CallUI::LinkColors::nodeContent));
    painter.drawText(QRectF(-tw / 2, -th / 2, tw, th), Qt::AlignCenter, text);
    painter.restore();
}

void paintLine(QPainter& painter, const CallUI::LineSegment& segment, const RGBAColor& colour,
               const LinkStripGeometry& geometry)
{
    if (segment.isEmpty())
        return;
    const double s = geometry.stroke();
    const QColor c = kitColor(colour);
    const auto faded = [&](double alpha) { return withOpacity(c, alpha); };
    const double y = segment.y;
    // A broken line becomes two fading stubs with a cross between them, and the ordinary line
    // below is skipped.
    if (const auto b = segment.breakGeometry(s)) {
        // The gradient has its own ends, apart from the drawn ones: the left stub stops at leftEnd
        // while its fade runs on to mid.
        const auto stub = [&](double from, double to, double gradientFrom, double gradientTo, bool fadesOut) {
            QLinearGradient gradient(gradientFrom, y, gradientTo, y);
            gradient.setColorAt(0, fadesOut ? c : faded(0));
            gradient.setColorAt(1, fadesOut ? faded(0) : c);
            QPen pen(QBrush(gradient), s, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.drawLine(QPointF(from, y), QPointF(to, y));
        };
        stub(segment.x0, b->leftEnd, segment.x0, b->mid, true);
        stub(b->rightStart, segment.x1, b->rightStart, segment.x1, false);
        QPen cross(c, b->crossWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        cross.setMiterLimit(10);
        painter.setPen(cross);
        const double r = b->crossRadius;
        painter.drawLine(QPointF(b->mid - r, y - r), QPointF(b->mid + r, y + r));
        painter.drawLine(QPointF(b->mid + r, y - r), QPointF(b->mid - r, y + r));
        return;
    }
    QLinearGradient gradient(segment.x0, y, segment.x1, y);
    // Each alpha is paired with the fade stop of the same index, so fadeStops needs at least as
    // many entries as there are alphas.
    const auto alphas = segment.fadeAlphas();
    for (std::size_t i = 0; i < alphas.size(); ++i)
        gradient.setColorAt(CallUI::LineSegment::fadeStops[i], faded(alphas[i]));
    const double width = segment.lineWidth(s);
    QPen pen(QBrush(gradient), width, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (const auto dash = segment.dash(s))
        pen.setDashPattern({dash->on / width, dash->off / width});
    painter.setPen(pen);
    painter.drawLine(QPointF(segment.x0, y), QPointF(segment.x1, y));
}

void paintServer(QPainter& painter, const CallLinkReport& report, const RGBAColor& colour,
                 const LinkStripGeometry& geometry, double opacity)
{
    painter.save();
    // Multiplied into the current opacity, so a dimming already set on the painter still applies
    // to the server.
    painter.setOpacity(painter.opacity() * opacity);
    const QRectF frame = toRect(geometry.serverFrame());
    paintNode(painter, frame, report.serverGrade, colour, geometry);
    const double side = geometry.serverIconSize();
    KitIcons::paint(painter, QStringLiteral("server.rack"),
                    QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side),
                    kitColor(CallUI::LinkColors::nodeContent));
    painter.restore();
}

void append(std::vector<double>& values, const RGBAColor& c)
{
    values.insert(values.end(), {c.r, c.g, c.b, c.a});
}

} // namespace

// Lays the colours out in the order paintCanvas() reads them: the near signal, the n peer lines,
// the user, the server, then the n peer dots. For two peers the lines are slots 1 and 2, the user
// 3, the server 4 and the dots 5 and 6, which makes 7 slots or 28 numbers. A change of order here
// must be repeated there.
ColorVector ColorVector::of(const CallLinkReport& report)
{
    ColorVector out;
    const std::size_t n = report.nodes.size();
    out.values.reserve(4 * (2 * n + 3));
    append(out.values, CallUI::LinkColors::of(report.signalNear));
    for (const PeerNode& node : report.nodes)
        append(out.values, CallUI::LinkColors::of(node.line));
    append(out.values, CallUI::LinkColors::of(report.selfGrade));
    append(out.values, CallUI::LinkColors::of(report.serverGrade));
    for (const PeerNode& node : report.nodes)
        append(out.values, CallUI::LinkColors::of(node.dot));
    return out;
}

ColorVector ColorVector::interpolated(const ColorVector& from, const ColorVector& to, double progress)
{
    ColorVector out;
    const std::size_t size = std::max(from.values.size(), to.values.size());
    out.values.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        // A list that is too short counts as zeros, which is transparent black. Otherwise the mix
        // is linear: from 0.2 to 0.6 at progress 0.25 gives 0.3.
        const double a = i < from.values.size() ? from.values[i] : 0;
        const double b = i < to.values.size() ? to.values[i] : 0;
        out.values[i] = a + (b - a) * progress;
    }
    return out;
}

RGBAColor ColorVector::slot(std::size_t index) const
{
    // Checks the slot's last number, so a partly filled slot is refused too. With 28 numbers slot
    // 6 reads up to index 27, while slot 7 falls back to the unknown grade's colour.
    if (4 * index + 3 >= values.size())
        return CallUI::LinkColors::of(LinkGrade::unknown);
    RGBAColor c;
    c.r = values[4 * index];
    c.g = values[4 * index + 1];
    c.b = values[4 * index + 2];
    c.a = values[4 * index + 3];
    return c;
}

LinkStripView::LinkStripView(QWidget* parent) : PressDimButton(parent), m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("linkStrip"));
    setFocusPolicy(Qt::TabFocus);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(fadeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Both ends of the fade start equal, so the first paint shows the empty report's colours
    // without an animation.
    m_to = m_from = ColorVector::of(m_report);
    m_glyph = m_glyphFrom = glyphOf(m_report);
    setAccessibleName(m_report.spokenLabel());
}

CallUI::NetGlyph LinkStripView::glyphOf(const CallLinkReport& report)
{
    // A report without any network kind is unknown, which is not the same as NetKind::none, a
    // known absence of network.
    if (!report.net)
        return CallUI::NetGlyph::unknown;
    switch (*report.net) {
    case NetKind::none:
        return CallUI::NetGlyph::none;
    case NetKind::wifi:
        return CallUI::NetGlyph::wifi;
    case NetKind::mobile:
        return CallUI::NetGlyph::mobile;
    case NetKind::vpn:
        return CallUI::NetGlyph::vpn;
    case NetKind::other:
        break;
    }
    return CallUI::NetGlyph::other;
}

QString LinkStripView::glyphSymbol(CallUI::NetGlyph glyph)
{
    switch (glyph) {
    case CallUI::NetGlyph::none:
        return QStringLiteral("wifi.slash");
    case CallUI::NetGlyph::wifi:
        return QStringLiteral("wifi");
    case CallUI::NetGlyph::mobile:
        return QStringLiteral("cellularbars");
    case CallUI::NetGlyph::vpn:
        return QStringLiteral("lock.shield");
    case CallUI::NetGlyph::other:
        return QStringLiteral("network");
    case CallUI::NetGlyph::unknown:
        break;
    }
    return QStringLiteral("questionmark.circle");
}

void LinkStripView::setReport(const CallLinkReport& report)
{
    if (report == m_report)
        return;
    const bool resized = report.nodes.size() != m_report.nodes.size();
    // Taken before the fade is stopped and its ends replaced. A report arriving mid-fade then
    // continues from the mix on screen and does not jump.
    const ColorVector shown = shownColors();
    const CallUI::NetGlyph glyph = glyphOf(report);
    // Compared with the fade's target, not with the colours shown, so a report that alters only
    // texts lets a running fade go on undisturbed.
    const bool recoloured = ColorVector::of(report) != m_to || glyph != m_glyph;
    m_report = report;
    setAccessibleName(m_report.spokenLabel());
    if (resized)
        updateGeometry();
    if (recoloured) {
        m_fade->stop();
        m_from = shown;
        m_to = ColorVector::of(report);
        // Must be copied before m_glyph is overwritten. When the glyph is the same, both become
        // equal and only the colours fade.
        m_glyphFrom = m_glyph;
        m_glyph = glyph;
        // A new number of participants is a new canvas: no fade between lists of two lengths.
        if (resized || CallAnimationClock::current().reduceMotion()) {
            // The fade has been stopped above, so equal ends make the new look appear in the next
            // paint.
            m_from = m_to;
            m_glyphFrom = m_glyph;
        } else {
            m_fade->start();
        }
    }
    // Also needed without a colour change, as badges or the server's idle state may differ.
    update();
}

void LinkStripView::setOpen(bool open)
{
    if (std::exchange(m_open, open) != open)
        update();
}

double LinkStripView::progress() const
{
    // A fade that is not running counts as finished, so the view rests on its target both before
    // the first fade and after a stop.
    return m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
}

bool LinkStripView::isFading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

ColorVector LinkStripView::shownColors() const
{
    return isFading() ? ColorVector::interpolated(m_from, m_to, progress()) : m_to;
}

QSize LinkStripView::sizeHint() const
{
    const LinkStripGeometry g = geometry();
    // The taller of glyph and canvas sets the height, with padding above and below and minHeight
    // as the floor. The width does not depend on the number of peers.
    const double content = std::max(LinkStripGeometry::glyphSize, g.height());
    return {int(std::ceil(LinkStripGeometry::totalWidth)),
            std::max(minHeight, int(std::ceil(content + 2 * LinkStripGeometry::paddingV)))};
}

void LinkStripView::paintCanvas(QPainter& painter, const CallLinkReport& report, const ColorVector& colors)
{
    const LinkStripGeometry g = LinkStripGeometry::make(qint64(report.nodes.size()));
    const std::size_t n = report.nodes.size();
    painter.setRenderHint(QPainter::Antialiasing);
    // An idle server is drawn first and dimmed, so the lines pass over it. An active one is drawn
    // after the lines and covers them where they meet.
    if (report.serverIdle)
        paintServer(painter, report, colors.slot(n + 2), g, LinkStripGeometry::idleServerOpacity);
    const std::vector<CallUI::LineSegment> segments = g.segments(report);
    // Segment i takes slot i, which relies on segments() listing the near signal first and then
    // the peers in report order.
    for (std::size_t i = 0; i < segments.size(); ++i)
        paintLine(painter, segments[i], colors.slot(i), g);
    const QRectF self = toRect(g.selfFrame());
    paintNode(painter, self, report.selfGrade, colors.slot(n + 1), g);
    paintLetters(painter, QStringLiteral("Я"), self, g);
    if (!report.serverIdle)
        paintServer(painter, report, colors.slot(n + 2), g, 1);
    for (std::size_t i = 0; i < n; ++i) {
        const QRectF frame = toRect(g.peerFrame(qint64(i)));
        paintNode(painter, frame, report.nodes[i].dot, colors.slot(n + 3 + i), g);
        paintLetters(painter, report.nodes[i].badge, frame, g);
    }
}

void LinkStripView::paintLabel(QPainter& painter)
{
    const LinkStripGeometry g = geometry();
    const QSize hint = sizeHint();
    // The content keeps its hinted size and is centred, so a larger widget gets empty margins and
    // not a stretched strip.
    const QRectF box((width() - hint.width()) / 2.0, (height() - hint.height()) / 2.0, hint.width(), hint.height());
    if (m_open) {
        QPainterPath highlight;
        highlight.addRoundedRect(box, LinkStripGeometry::highlightRadius, LinkStripGeometry::highlightRadius);
        painter.fillPath(highlight, kitColor(CallUI::LinkColors::openHighlight));
    }
    const double left = box.left() + LinkStripGeometry::paddingH;
    const double side = LinkStripGeometry::glyphSize;
    const QRectF glyph(left, box.center().y() - side / 2, side, side);
    const double p = progress();
    const auto tint = [](CallUI::NetGlyph glyph) { return CallUI::LinkColors::of(CallUI::grade(glyph)); };
    // Only two different glyphs are cross-faded. Fading an icon into itself would dim it halfway:
    // two layers at 0.5 cover just 0.75. At progress 0.25 the old glyph has opacity 0.75 and the
    // new one 0.25.
    if (m_glyphFrom != m_glyph && p < 1) {
        painter.save();
        painter.setOpacity(painter.opacity() * (1 - p));
        KitIcons::paint(painter, glyphSymbol(m_glyphFrom), glyph, kitColor(tint(m_glyphFrom)));
        painter.restore();
        painter.save();
        painter.setOpacity(painter.opacity() * p);
        KitIcons::paint(painter, glyphSymbol(m_glyph), glyph, kitColor(tint(m_glyph)));
        painter.restore();
    } else {
        KitIcons::paint(painter, glyphSymbol(m_glyph), glyph, kitColor(tint(m_glyph)));
    }
    painter.save();
    // The canvas draws from its own origin, so the painter is moved to the right of the glyph,
    // with the canvas centred on the box's height.
    painter.translate(glyph.right() + LinkStripGeometry::glyphGap, box.center().y() - g.height() / 2);
    paintCanvas(painter, m_report, shownColors());
    painter.restore();
}

} // namespace qelt
