/*
 * Lays out, measures, hit-tests and paints the text of feed rows, with a few colour and glyph
 * helpers. A block shapes its string with QTextLayout at once or, when given its measure, on first
 * use; drawing and cursor lookups then read that one layout. Single-line texts are instead looked
 * up by text and font in a bounded table and drawn from a stored layout, or through
 * QPainter::drawText where the two could differ. Layouts and the table are filled in without
 * locking, so they are to be used from one thread.
 */
#include "ChatFeed/FeedText.h"

#include "ViewKit/PaintedTextSelection.h"
#include "ViewKit/WrappedLines.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLine>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

// A text cut at its last line says so with an ellipsis (formats mark ranges of the whole
// text, so a formatted text keeps it as it is).
// A text layout breaks only at a line separator: each newline becomes one, which keeps
// every position, so formats and cursors still count in the message's own text.
QString shownText(const QString& text, const QFont& font, double width, int maxLines, bool formatted)
{
    QString shown = text;
    if (maxLines > 0 && !formatted) {
        const WrappedLines cut = WrappedLines::of(text, font, std::max(1.0, width), maxLines);
        // The cut lines are joined with separators so that the layout breaks where the cut was
        // computed. From here on positions count in the shortened text, not in the message.
        if (cut.cut)
            shown = cut.lines.join(QChar::LineSeparator);
    }
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

} // namespace

FeedTextBlock::FeedTextBlock(const QString& text, const QFont& font, double width, int maxLines,
                             const QList<QTextLayout::FormatRange>& formats)
    : m_text(std::make_shared<Lines>(
          Lines{shownText(text, font, width, maxLines, !formats.isEmpty()), font, width, maxLines, formats, nullptr}))
{
    const Measure made = layOut(*m_text);
    m_size = made.size;
    m_lines = made.lines;
}

// Leaves the layout null and trusts the given measure, so that measure must come from the same
// text, width and formats with no line limit; otherwise the size reported and the lines drawn
// later would disagree.
FeedTextBlock FeedTextBlock::measured(const QString& text, const QFont& font, double width,
                                      const QList<QTextLayout::FormatRange>& formats, const Measure& measure)
{
    FeedTextBlock block;
    block.m_text = std::make_shared<Lines>(Lines{shownText(text, font, width, 0, !formats.isEmpty()), font, width, 0,
                                                 formats, nullptr});
    block.m_size = measure.size;
    block.m_lines = measure.lines;
    return block;
}

FeedTextBlock::Measure FeedTextBlock::layOut(Lines& lines)
{
    lines.layout = std::make_unique<QTextLayout>(lines.shown, lines.font);
    QTextLayout& layout = *lines.layout;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    if (!lines.formats.isEmpty())
        layout.setFormats(lines.formats);
    // Keeps the shaped glyphs after endLayout, so that repeated draws and hit tests don't shape
    // the text again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double y = 0;
    double widest = 0;
    int made = 0;
    while (true) {
        // This is what stops a formatted text at its limit, as shownText leaves it whole; it ends
        // there without an ellipsis.
        if (lines.maxLines > 0 && made >= lines.maxLines)
            break;
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A zero or negative width is raised to 1, and the same floor is used in the size returned
        // below.
        line.setLineWidth(std::max(1.0, lines.width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        ++made;
    }
    layout.endLayout();
    // A line's natural width can exceed the width it was given, for one when a single character is
    // wider than that, so the result is capped at the width.
    return {QSizeF(std::ceil(std::min(widest, std::max(1.0, lines.width))), std::ceil(y)), made};
}

// Const for callers, yet it fills in the layout through the shared pointer, so copies of a
// measured block gain it too. The measure returned by layOut is dropped here: the block keeps the
// size it was given.
const QTextLayout* FeedTextBlock::shaped() const
{
    if (!m_text)
        return nullptr;
    if (!m_text->layout)
        layOut(*m_text);
    return m_text->layout.get();
}

void FeedTextBlock::draw(QPainter& painter, const QPointF& topLeft, const QColor& color) const
{
    const QTextLayout* layout = shaped();
    if (!layout)
        return;
    painter.save();
    painter.setPen(color);
    // Each line already holds its own y from layOut, so the same top left serves for all of them.
    for (int i = 0; i < layout->lineCount(); ++i)
        layout->lineAt(i).draw(&painter, topLeft);
    painter.restore();
}

// A strict hit test: a point beside a line's text or outside the lines gives -1, where cursorNear
// gives a position to select from.
int FeedTextBlock::cursorAt(const QPointF& point) const
{
    const QTextLayout* layout = shaped();
    if (!layout)
        return -1;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (point.y() >= line.y() && point.y() < line.y() + line.height()) {
            if (point.x() < 0 || point.x() > line.naturalTextWidth())
                return -1;
            // CursorOnCharacter gives the character the point lies on; the default mode would
            // round to the nearest gap, which from a character's right half is the next one.
            return line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        }
    }
    return -1;
}

int FeedTextBlock::cursorNear(const QPointF& point) const
{
    const QTextLayout* layout = shaped();
    return layout ? PaintedTextSelection::cursorNear(*layout, point) : 0;
}

QList<QRectF> FeedTextBlock::rangeRects(int from, int to) const
{
    const QTextLayout* layout = shaped();
    return layout ? PaintedTextSelection::rangeRects(*layout, from, to) : QList<QRectF>();
}

// The text as laid out: newlines are line separators here, and a cut text is the shortened one.
QString FeedTextBlock::text() const
{
    return m_text ? m_text->shown : QString();
}

namespace {

// What the painter's text drawing reads as more than text: such a line is left to it.
bool plainLine(const QString& text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == u'\n' || c == u'\r' || c == u'\t' || c == u'&' || c == QChar(0x9c) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
    });
}

FeedLines& keptLines()
{
    static FeedLines lines;
    return lines;
}

} // namespace

FeedLine::FeedLine(const QString& text, const QFont& font)
    : m_text(text)
    , m_font(font)
    , m_width(feedTextWidth(text, font))
    , m_rightToLeft(text.isRightToLeft())
{
    if (!plainLine(text) || font.underline() || font.overline() || font.strikeOut())
        return;
    // Laid out as the painter lays out a line it is given without wrapping.
    m_layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    // The line is wide enough that nothing wraps, so a second line means the text breaks by
    // itself. Its layout is dropped and draw falls back to the painter.
    const bool one = !m_layout->createLine().isValid();
    m_layout->endLayout();
    if (!one)
        m_layout.reset();
}

// Reads and changes a table that has no lock, so it may be called on the main thread only.
std::shared_ptr<const FeedLine> FeedLine::of(const QString& text, const QFont& font)
{
    // A few hundred times and marks; started again past them. Let go with the application,
    // while the font system its fonts and layouts hold on to is still there.
    static const bool added = (qAddPostRoutine([] { keptLines().clear(); }), true);
    Q_UNUSED(added);
    return keptLines().of(text, font);
}

std::shared_ptr<const FeedLine> FeedLines::of(const QString& text, const QFont& font)
{
    Key key{text, font};
    if (const auto known = m_lines.constFind(key); known != m_lines.constEnd())
        return *known;
    // With 512 lines kept, the next new one empties the table and becomes its only entry. Lines
    // still held by a caller live on through their shared pointers.
    if (m_lines.size() >= 512)
        m_lines.clear();
    auto line = std::make_shared<const FeedLine>(text, font);
    m_lines.insert(std::move(key), line);
    return line;
}

// Uses the painter's current pen, which the caller sets beforehand; FeedTextBlock::draw takes a
// colour instead.
void FeedLine::draw(QPainter& painter, const QRectF& rect) const
{
    // Laid out left to right, as the painter lays it out when it is told so or finds so.
    const Qt::LayoutDirection direction = painter.layoutDirection();
    if (m_layout && (direction == Qt::LeftToRight || (direction == Qt::LayoutDirectionAuto && !m_rightToLeft))) {
        // Where the painter puts a line centred in a rectangle: its ascent and descent
        // (not the rounded height) centred, from the rectangle's left.
        const QTextLine line = m_layout->lineAt(0);
        const double height = line.ascent() + line.descent();
        // With an ascent of 11 and a descent of 3 in a rectangle 20 high, the line starts 3 below
        // the top.
        const QPointF at(rect.x(), rect.y() + (rect.height() - height) / 2);
        // A line reaching out of the rectangle the painter would clip.
        if (rect.contains(QRectF(at, QSizeF(line.naturalTextWidth(), height)))) {
            line.draw(&painter, at);
            return;
        }
    }
    const QFont before = painter.font();
    painter.setFont(m_font);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, m_text);
    painter.setFont(before);
}

// Source-over blending on colours that aren't premultiplied, hence the division by the resulting
// alpha. White at alpha 0.5 over opaque black has a = 0.5, b = 0.5 and out = 1, giving an opaque
// mid grey.
QColor feedOver(const QColor& top, const QColor& bottom)
{
    const float a = top.alphaF();
    if (a >= 1)
        return top;
    const float b = bottom.alphaF() * (1 - a);
    const float out = a + b;
    // Both colours are fully transparent; returning here avoids dividing by zero.
    if (out <= 0)
        return QColor(Qt::transparent);
    return QColor::fromRgbF((top.redF() * a + bottom.redF() * b) / out, (top.greenF() * a + bottom.greenF() * b) / out,
                            (top.blueF() * a + bottom.blueF() * b) / out, out);
}

void feedFillWithBorder(QPainter& painter, const QPainterPath& outer, const QPainterPath& inner, const QColor& ring,
                        const QColor& fill, const QColor& backdrop)
{
    const QColor solidFill = feedOver(fill, backdrop);
    // The ring fills the whole outer shape and the fill then covers its middle, so this order
    // matters. Without a ring the fill takes the outer shape, leaving no unpainted gap at the
    // edge.
    if (ring.alpha() > 0)
        painter.fillPath(outer, feedOver(ring, backdrop));
    if (solidFill.alpha() > 0)
        painter.fillPath(ring.alpha() > 0 ? inner : outer, solidFill);
}

namespace {

bool isPictograph(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF)
        || c == 0x00A9 || c == 0x00AE || c == 0x203C || c == 0x2049 || c == 0x2122 || (c >= 0x2190 && c <= 0x21FF)
        || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x25A0 && c <= 0x25FF);
}

// Characters that only extend an emoji already begun: the joiner, the variation selector, the
// keycap mark, skin tones and tags. Alone in a text, a joiner or selector starts no run.
bool joinsEmoji(char32_t c)
{
    return c == 0x200D || c == 0xFE0F || c == 0x20E3 || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

} // namespace

// Scans by code point but reports UTF-16 offsets and lengths. In "ok " followed by a thumbs-up
// with a skin tone, the two surrogate pairs at 3 and 5 form one run {3, 4}. Neighbouring emoji
// share a run; a space between them splits it.
QList<QPair<qsizetype, qsizetype>> feedEmojiRuns(const QString& text)
{
    QList<QPair<qsizetype, qsizetype>> runs;
    qsizetype i = 0;
    qsizetype start = -1;
    while (i < text.size()) {
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        // A surrogate without its partner is taken as a single unit that is no pictograph, so it
        // ends a run.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        const bool part = isPictograph(c) || (start >= 0 && joinsEmoji(c));
        if (part && start < 0)
            start = i;
        if (!part && start >= 0) {
            runs.append({start, i - start});
            start = -1;
        }
        i += width;
    }
    // A run reaching the end of the text meets no later character to close it.
    if (start >= 0)
        runs.append({start, text.size() - start});
    return runs;
}

// Rounded up, so that a box of this width isn't narrower than the text: 41.2 becomes 42.
double feedTextWidth(const QString& text, const QFont& font)
{
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

double feedLineHeight(const QFont& font)
{
    return std::ceil(QFontMetricsF(font).height());
}

namespace FeedGlyphs {

void videoCamera(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double s = std::min(box.width(), box.height());
    // Sizes are fractions of the shorter side, so the glyph keeps its shape in any box. For s = 20
    // the body is 11.6 by 10, and the lens spans from 0.8 to 5.6 to its right.
    const QRectF body(box.center().x() - s * 0.42, box.center().y() - s * 0.25, s * 0.58, s * 0.5);
    painter.drawRoundedRect(body, s * 0.1, s * 0.1);
    QPolygonF lens;
    lens << QPointF(body.right() + s * 0.04, body.center().y()) << QPointF(body.right() + s * 0.28, body.top())
         << QPointF(body.right() + s * 0.28, body.bottom());
    painter.drawPolygon(lens);
    painter.restore();
}

void forwardArrow(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, std::max(1.0, box.height() / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double s = std::min(box.width(), box.height());
    const QPointF o(box.center().x() - s / 2, box.center().y() - s / 2);
    QPainterPath p;
    p.moveTo(o + QPointF(s * 0.15, s * 0.8));
    p.cubicTo(o + QPointF(s * 0.15, s * 0.45), o + QPointF(s * 0.4, s * 0.4), o + QPointF(s * 0.85, s * 0.4));
    // A second subpath for the arrowhead: two strokes meeting at the curve's end point, so that
    // point has to change in both places.
    p.moveTo(o + QPointF(s * 0.62, s * 0.18));
    p.lineTo(o + QPointF(s * 0.85, s * 0.4));
    p.lineTo(o + QPointF(s * 0.62, s * 0.62));
    painter.drawPath(p);
    painter.restore();
}

void spinner(QPainter& painter, const QRectF& box, const QColor& color, int phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const double r = std::min(box.width(), box.height()) / 2;
    for (int i = 0; i < 12; ++i) {
        QColor spoke = color;
        // The spoke at the phase is fully opaque and the rest fade: for phase 0, spoke 11 gets
        // 0.25 + 0.75 * 11 / 24, about 0.59, and spoke 1 about 0.28. As the phase grows, the
        // bright spoke runs clockwise with its tail behind it.
        spoke.setAlphaF(float(0.25 + 0.75 * (((i - phase) % 12 + 12) % 12 == 0 ? 1.0 : ((i - phase + 12) % 12) / 24.0)));
        painter.setPen(QPen(spoke, std::max(1.2, r / 5), Qt::SolidLine, Qt::RoundCap));
        const double a = i * M_PI / 6;
        painter.drawLine(c + QPointF(std::cos(a), std::sin(a)) * r * 0.5, c + QPointF(std::cos(a), std::sin(a)) * r);
    }
    painter.restore();
}

} // namespace FeedGlyphs

} // namespace qelt
