/*
 * Draws the link strip in two stages. Geometry, flattened outlines and letters are worked out once
 * per report into a LinkStripCanvas, while colours travel separately in a ColorVector, so a fading
 * frame recomputes only colours. Both sides must agree on the slot order: ColorVector::of writes
 * it and LinkStripCanvas::of stores matching indices. LinkStripView::setReport compares the new
 * colours and network glyph with the current targets, then either starts one shared animation or
 * jumps to the end. That animation refills m_shown at each tick, and paintLabel hands it to the
 * canvas until the fade ends.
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
#include <QtGui/QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

using CallUI::LinkStripGeometry;

QRectF toRect(const CallUI::Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

// Curves (round caps, dashes' ends, circles) become lines once here rather than at every
// frame's fill; fine enough for a screen of twice the density. One path a subpath.
std::vector<QPainterPath> flattenedPieces(const QPainterPath& path)
{
    // Qt flattens curves to a tolerance in the coordinates it is given, so the path is doubled
    // before it is cut into lines and halved afterwards.
    const QTransform up = QTransform::fromScale(2, 2);
    const QTransform down = QTransform::fromScale(0.5, 0.5);
    std::vector<QPainterPath> out;
    for (const QPolygonF& polygon : path.toSubpathPolygons(up)) {
        QPainterPath piece;
        // A new QPainterPath fills odd-even. The source's rule is copied, since a winding outline
        // that overlaps itself could otherwise get holes.
        piece.setFillRule(path.fillRule());
        piece.addPolygon(down.map(polygon));
        out.push_back(std::move(piece));
    }
    return out;
}

// Puts the pieces back into one path. A ring needs this: its outline has an outer and an inner
// contour, and filling them one by one would paint over the hole.
QPainterPath flattened(const QPainterPath& path)
{
    QPainterPath out;
    out.setFillRule(path.fillRule());
    for (const QPainterPath& piece : flattenedPieces(path))
        out.addPath(piece);
    return out;
}

// The outline a pen of this width, round caps, miter joins (limit 10) and dash would paint:
// filled in a colour it paints the same as the stroke, without dashing at every frame.
QPainterPath strokeOutline(const QPainterPath& path, double width, const std::optional<CallUI::Dash>& dash)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    // Counted in widths, as a pen counts them.
    if (dash)
        stroker.setDashPattern(QList<qreal>{dash->on / width, dash->off / width});
    // At a width of 2, a dash of 6 on and 4 off has become the pattern 3, 2. Without a dash the
    // stroker keeps its default solid line.
    return stroker.createStroke(path);
}

// For shapes filled in one plain colour, where a single path holding all contours will do. Lines
// shaded by a gradient go through outlinePieces instead.
QPainterPath outline(const QPainterPath& path, double width, const std::optional<CallUI::Dash>& dash)
{
    return flattened(strokeOutline(path, width, dash));
}

// Its dashes apart.
std::vector<QPainterPath> outlinePieces(const QPainterPath& path, double width, const std::optional<CallUI::Dash>& dash)
{
    return flattenedPieces(strokeOutline(path, width, dash));
}

QPainterPath line(double x0, double y0, double x1, double y1)
{
    QPainterPath path(QPointF(x0, y0));
    path.lineTo(x1, y1);
    return path;
}

// The order red, green, blue, alpha is the one ColorVector::slot reads back.
void append(std::vector<double>& values, const RGBAColor& c)
{
    values.insert(values.end(), {c.r, c.g, c.b, c.a});
}

} // namespace

// With n participants the slots are 0 for the user's line, 1 to n for their lines, n + 1 for the
// user's circle, n + 2 for the server and n + 3 onwards for their circles: 2n + 3 in all.
// LinkStripCanvas::of hard-codes the same numbers, so a change of order here has to be made there
// too.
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
    interpolate(from, to, progress, out);
    return out;
}

// Linear in each component: 0.2 going to 0.6 at progress 0.25 gives 0.2 + 0.4 × 0.25 = 0.3. The
// result takes the longer list's length, whatever `into` held before.
void ColorVector::interpolate(const ColorVector& from, const ColorVector& to, double progress, ColorVector& into)
{
    const std::size_t size = std::max(from.values.size(), to.values.size());
    into.values.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        const double a = i < from.values.size() ? from.values[i] : 0;
        const double b = i < to.values.size() ? to.values[i] : 0;
        into.values[i] = a + (b - a) * progress;
    }
}

RGBAColor ColorVector::slot(std::size_t index) const
{
    // The last of the four values decides. One participant makes 5 slots and 20 values: slot 4
    // ends at index 19 and is read, slot 5 would end at 23 and falls back to the unknown colour.
    if (4 * index + 3 >= values.size())
        return CallUI::LinkColors::of(LinkGrade::unknown);
    RGBAColor c;
    c.r = values[4 * index];
    c.g = values[4 * index + 1];
    c.b = values[4 * index + 2];
    c.a = values[4 * index + 3];
    return c;
}

// Turns a report into finished outlines and laid-out letters. No colour is stored, only the slot
// to look up when painting, which is why one canvas serves a whole fade.
LinkStripCanvas LinkStripCanvas::of(const CallLinkReport& report)
{
    LinkStripCanvas canvas;
    const LinkStripGeometry g = LinkStripGeometry::make(qint64(report.nodes.size()));
    const std::size_t n = report.nodes.size();
    canvas.m_geometry = g;
    canvas.m_serverIdle = report.serverIdle;

    const auto node = [&](const QRectF& rect, LinkGrade grade, std::size_t slot) {
        Node made;
        made.grade = grade;
        made.slot = slot;
        // Half the shorter side rounds the ends fully: a square frame becomes a circle, an oblong
        // one a capsule.
        const double radius = std::min(rect.width(), rect.height()) / 2;
        QPainterPath fill;
        fill.addRoundedRect(rect, radius, radius);
        made.fill = flattened(fill);
        const double w = g.ringWidth(grade);
        // A stroke spreads half its width to each side of its path, so the path is pulled in by w
        // / 2 and the ring's outer edge meets the frame. A ring 2 wide runs 1 inside it.
        const QRectF inset = rect.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        // When the ring is as wide as the frame or wider, nothing is left to stroke. The ring path
        // stays empty and paintNode skips it.
        if (inset.width() > 0 && inset.height() > 0) {
            QPainterPath ring;
            const double r = std::min(inset.width(), inset.height()) / 2;
            ring.addRoundedRect(inset, r, r);
            made.ring = outline(ring, w, CallUI::ringDash(grade, w));
        }
        return made;
    };
    const QFont font = KitFonts::font(g.letterSize(), QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const auto letters = [&](const QString& text, const QRectF& rect) {
        // The large rectangle is only room to lay the text out in, so that the measured size is
        // the text's own.
        const QRectF measured = metrics.boundingRect(QRectF(0, 0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
        const double tw = measured.width(), th = measured.height();
        Letters made;
        // Letters only shrink, never grow, to fit 80 % of the frame's width and its full height.
        // In a frame 20 wide and high, text 32 wide and 16 high gets min(1, 16 / 32, 20 / 16) =
        // 0.5. The 0.01 keeps an empty badge from dividing by zero.
        made.scale = std::min({1.0, 0.8 * rect.width() / std::max(tw, 0.01), rect.height() / std::max(th, 0.01)});
        made.centre = rect.center();
        // Relative to the centre, because paint moves the origin there before scaling: the text
        // then shrinks around its middle.
        made.origin = QPointF(-tw / 2, -th / 2);
        made.text.setText(text);
        // Without this QStaticText guesses the format, and a badge that looks like markup would be
        // laid out as rich text.
        made.text.setTextFormat(Qt::PlainText);
        made.text.setTextWidth(-1);
        made.text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Lays the text out ahead of the first frame. paint must draw with the same font, kept in
        // m_font, or the layout is done again.
        made.text.prepare(QTransform(), font);
        return made;
    };
    canvas.m_font = font;

    const QRectF server = toRect(g.serverFrame());
    canvas.m_server = node(server, report.serverGrade, n + 2);
    // The symbol is set in a font of serverIconSize points: its box is that of such a glyph.
    const double side = KitIcons::boxFor(g.serverIconSize());
    canvas.m_serverIcon = QRectF(server.center().x() - side / 2, server.center().y() - side / 2, side, side);

    const double s = g.stroke();
    // The index of a segment doubles as its colour slot, so the list has to run in ColorVector's
    // order: the user's line first, then the participants'. Empty segments are skipped below
    // without shifting the indices of those after them.
    const std::vector<CallUI::LineSegment> segments = g.segments(report);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const CallUI::LineSegment& segment = segments[i];
        if (segment.isEmpty())
            continue;
        const double y = segment.y;
        if (const auto b = segment.breakGeometry(s)) {
            // Two stubs fading towards the gap, and a plain cross in it.
            canvas.m_strokes.push_back({outlinePieces(line(segment.x0, y, b->leftEnd, y), s, std::nullopt), i, true,
                                        QPointF(segment.x0, y), QPointF(b->mid, y), {{0, 1}, {1, 0}}});
            canvas.m_strokes.push_back({outlinePieces(line(b->rightStart, y, segment.x1, y), s, std::nullopt), i,
                                        true, QPointF(b->rightStart, y), QPointF(segment.x1, y), {{0, 0}, {1, 1}}});
            // The cross is two diagonals of a square of side 2r around the gap's middle. They are
            // separate strokes in the segment's own slot, so they fade with its line.
            const double r = b->crossRadius;
            canvas.m_strokes.push_back({{outline(line(b->mid - r, y - r, b->mid + r, y + r), b->crossWidth, std::nullopt)},
                                        i, false, {}, {}, {}});
            canvas.m_strokes.push_back({{outline(line(b->mid + r, y - r, b->mid - r, y + r), b->crossWidth, std::nullopt)},
                                        i, false, {}, {}, {}});
            continue;
        }
        Stroke stroke{outlinePieces(line(segment.x0, y, segment.x1, y), segment.lineWidth(s), segment.dash(s)),
                      i,
                      true,
                      QPointF(segment.x0, y),
                      QPointF(segment.x1, y),
                      {}};
        // Opacities pair up by index with the fixed positions in fadeStops, which therefore needs
        // at least as many entries.
        const auto alphas = segment.fadeAlphas();
        for (std::size_t k = 0; k < alphas.size(); ++k)
            stroke.stops.emplace_back(CallUI::LineSegment::fadeStops[k], alphas[k]);
        canvas.m_strokes.push_back(std::move(stroke));
    }

    const QRectF self = toRect(g.selfFrame());
    canvas.m_self = node(self, report.selfGrade, n + 1);
    // The user's letter has to be first: paint takes front() for the user's circle and i + 1 for
    // participant i.
    canvas.m_letters.push_back(letters(QStringLiteral("Я"), self));
    for (std::size_t i = 0; i < n; ++i) {
        const QRectF frame = toRect(g.peerFrame(qint64(i)));
        canvas.m_peers.push_back(node(frame, report.nodes[i].dot, n + 3 + i));
        canvas.m_letters.push_back(letters(report.nodes[i].badge, frame));
    }
    return canvas;
}

// The grade is already the new report's, while the colour may be halfway through a fade. The fill
// is derived from both, so it is worked out at each paint and not kept in the node.
void LinkStripCanvas::paintNode(QPainter& painter, const Node& node, const ColorVector& colors) const
{
    const RGBAColor ring = colors.slot(node.slot);
    painter.fillPath(node.fill, kitColor(CallUI::LinkColors::nodeFillFor(node.grade, ring)));
    if (!node.ring.isEmpty())
        painter.fillPath(node.ring, kitColor(ring));
}

void LinkStripCanvas::paintServer(QPainter& painter, const ColorVector& colors, double opacity) const
{
    painter.save();
    // Multiplied, not replaced, so that an opacity already set on the painter still counts: 0.5
    // outside and 0.4 here give 0.2.
    painter.setOpacity(painter.opacity() * opacity);
    paintNode(painter, m_server, colors);
    KitIcons::paint(painter, QStringLiteral("server.rack"), m_serverIcon, kitColor(CallUI::LinkColors::nodeContent));
    painter.restore();
}

void LinkStripCanvas::paint(QPainter& painter, const ColorVector& colors) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    // An idle server goes down first, so the lines run over its dimmed circle. A server in use is
    // painted after the strokes and covers them where they meet.
    if (m_serverIdle)
        paintServer(painter, colors, LinkStripGeometry::idleServerOpacity);
    for (const Stroke& stroke : m_strokes) {
        const QColor c = kitColor(colors.slot(stroke.slot));
        if (!stroke.shaded) {
            for (const QPainterPath& piece : stroke.pieces)
                painter.fillPath(piece, c);
            continue;
        }
        // The gradient is rebuilt at each paint because its colour may be fading. It spans the
        // whole line, so each dash takes its shade from its place along the line.
        QLinearGradient gradient(stroke.from, stroke.to);
        for (const auto& [at, alpha] : stroke.stops)
            gradient.setColorAt(at, withOpacity(c, alpha));
        const QBrush brush(gradient);
        for (const QPainterPath& piece : stroke.pieces)
            painter.fillPath(piece, brush);
    }
    const auto paintLetters = [&](const Letters& letters) {
        painter.save();
        painter.translate(letters.centre);
        painter.scale(letters.scale, letters.scale);
        painter.setFont(m_font);
        painter.setPen(kitColor(CallUI::LinkColors::nodeContent));
        painter.drawStaticText(letters.origin, letters.text);
        painter.restore();
    };
    // Circles come after the strokes, so whatever part of a line reaches under a circle is covered
    // by its fill.
    paintNode(painter, m_self, colors);
    paintLetters(m_letters.front());
    if (!m_serverIdle)
        paintServer(painter, colors, 1);
    for (std::size_t i = 0; i < m_peers.size(); ++i) {
        paintNode(painter, m_peers[i], colors);
        paintLetters(m_letters[i + 1]);
    }
}

LinkStripView::LinkStripView(QWidget* parent) : PressDimButton(parent), m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("linkStrip"));
    setFocusPolicy(Qt::TabFocus);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(fadeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        ColorVector::interpolate(m_from, m_to, progress.toDouble(), m_shown);
        update();
    });
    // Starts from the default report with all three colour lists equal, so there is something to
    // paint before the first setReport.
    m_to = m_from = m_shown = ColorVector::of(m_report);
    m_canvas = LinkStripCanvas::of(m_report);
    m_glyph = m_glyphFrom = glyphOf(m_report);
    setAccessibleName(m_report.spokenLabel());
}

// No network information at all gives `unknown`, which is distinct from a known lack of network,
// `none`.
CallUI::NetGlyph LinkStripView::glyphOf(const CallLinkReport& report)
{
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
    // The first report is shown as it is: nothing was there to fade from.
    const bool first = !std::exchange(m_hasReport, true);
    if (report == m_report)
        return;
    const bool resized = report.nodes.size() != m_report.nodes.size();
    // Taken before m_to and the animation are touched: a report arriving in mid-fade starts from
    // the colours on screen instead of jumping.
    const ColorVector shown = shownColors();
    const CallUI::NetGlyph glyph = glyphOf(report);
    // Compared with the targets, not with the colours on screen, so a report that changes only
    // other details lets a running fade finish. A changed number of participants always counts as
    // recoloured, since the lists differ in length.
    const bool recoloured = ColorVector::of(report) != m_to || glyph != m_glyph;
    m_report = report;
    // Shapes and letters follow the report at once; only the colours fade.
    m_canvas = LinkStripCanvas::of(m_report);
    setAccessibleName(m_report.spokenLabel());
    if (resized)
        updateGeometry();
    if (recoloured) {
        m_fade->stop();
        m_from = shown;
        m_to = ColorVector::of(report);
        m_glyphFrom = m_glyph;
        m_glyph = glyph;
        // A new number of participants is a new canvas: no fade between lists of two lengths.
        // The network glyph is not part of it and still cross-fades.
        if (first || CallAnimationClock::current().reduceMotion()) {
            m_from = m_to;
            m_glyphFrom = m_glyph;
        } else {
            if (resized)
                m_from = m_to;
            // With nothing left to blend the animation stays stopped, and shownColors and progress
            // then give the final state.
            if (m_from != m_to || m_glyphFrom != m_glyph)
                m_fade->start();
        }
        // Brings the drawn colours in line with the new starting point, so no frame shows values
        // of the previous fade or of a list with another length.
        m_shown = m_from;
    }
    update();
}

void LinkStripView::setOpen(bool open)
{
    if (std::exchange(m_open, open) != open)
        update();
}

// Reads as 1 when no fade runs, which makes paintLabel draw the current glyph alone.
double LinkStripView::progress() const
{
    return m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
}

bool LinkStripView::isFading() const
{
    return m_fade->state() == QAbstractAnimation::Running;
}

ColorVector LinkStripView::shownColors() const
{
    return isFading() ? m_shown : m_to;
}

// The width is the same for any number of participants; only the height follows the geometry. If
// strip and padding came to 34, the result would still be the minimum of 44.
QSize LinkStripView::sizeHint() const
{
    const LinkStripGeometry g = geometry();
    const double content = std::max(LinkStripGeometry::glyphSize, g.height());
    return {int(std::ceil(LinkStripGeometry::totalWidth)),
            std::max(minHeight, int(std::ceil(content + 2 * LinkStripGeometry::paddingV)))};
}

// Builds a canvas at each call, unlike the widget's own painting, which reuses m_canvas.
void LinkStripView::paintCanvas(QPainter& painter, const CallLinkReport& report, const ColorVector& colors)
{
    LinkStripCanvas::of(report).paint(painter, colors);
}

void LinkStripView::paintLabel(QPainter& painter)
{
    const LinkStripGeometry g = geometry();
    const QSize hint = sizeHint();
    // The highlight lies behind the padded label only; the 44 of the button's height stay clear.
    const double padded = std::max(LinkStripGeometry::glyphSize, g.height()) + 2 * LinkStripGeometry::paddingV;
    // Centred in the widget, which may be larger than the hint. The glyph and the canvas are
    // placed from this box, so they stay together.
    const QRectF box((width() - hint.width()) / 2.0, (height() - padded) / 2.0, hint.width(), padded);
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
    // At progress 0.25 the old symbol has 75 % opacity and the new one 25 %. An unchanged glyph
    // skips this: painted twice at half opacity it would cover only 75 % and seem to blink while
    // the colours fade.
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
    // The canvas draws from its own origin, so it is moved to the right of the glyph and centred
    // on the same middle line.
    painter.translate(glyph.right() + LinkStripGeometry::glyphGap, box.center().y() - g.height() / 2);
    m_canvas.paint(painter, isFading() ? m_shown : m_to);
    painter.restore();
}

} // namespace qelt
