/*
 * Measures and paints one block of text, choosing its font size from the width it is given.
 * Everything that depends on a width starts from fittedFont, so lines, height and paint agree as
 * long as they get the same width. Nothing is cached: each call fits the text again.
 */
#include "CallScreen/CallTextBlock.h"

#include "ViewKit/WrappedLines.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

namespace qelt {

// Tries sizes from full downwards in steps of 5% and returns the first that fits, or the smallest
// tried when none does.
QFont CallTextBlock::fittedFont(double width) const
{
    if (minScale >= 1.0)
        return font;
    // A font sized in points reports a pixel size of -1, so the unit in use is settled here and
    // kept below.
    const double base = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    QFont candidate = font;
    // The tiny margin lets the last step run although repeated subtraction drifts. With 18 pixels
    // and a minScale of 0.7 that step is 12.6, set as 13.
    for (double scale = 1.0; scale >= minScale - 1e-9; scale -= 0.05) {
        if (font.pixelSize() > 0)
            candidate.setPixelSize(std::max(1, int(std::round(base * scale))));
        else
            candidate.setPointSizeF(base * scale);
        // One line fits by its advance; several fit when the wrapped text needs no cut.
        const bool fits = maxLines == 1 ? QFontMetricsF(candidate).horizontalAdvance(text) <= width
                                        : !WrappedLines::of(text, candidate, width, maxLines).cut;
        if (fits)
            return candidate;
    }
    return candidate;
}

QStringList CallTextBlock::lines(double width) const
{
    return WrappedLines::of(text, fittedFont(width), width, maxLines).lines;
}

double CallTextBlock::height(double width) const
{
    const QStringList shown = lines(width);
    if (shown.isEmpty())
        return 0;
    return std::ceil(QFontMetricsF(fittedFont(width)).lineSpacing() * shown.size());
}

double CallTextBlock::idealWidth() const
{
    // Uses the unshrunk font, so minScale plays no part here.
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return std::ceil(widest);
}

void CallTextBlock::paint(QPainter& painter, const QRectF& area) const
{
    const QFont used = fittedFont(area.width());
    const double step = QFontMetricsF(used).lineSpacing();
    painter.save();
    painter.setFont(used);
    painter.setPen(color);
    double y = area.top();
    // Lines run down from the top and are not clipped to the area's height.
    for (const QString& line : lines(area.width())) {
        painter.drawText(QRectF(area.left(), y, area.width(), step), int(alignment | Qt::AlignVCenter), line);
        y += step;
    }
    painter.restore();
}

void CallTextBlock::paintColumn(QPainter& painter, const CallTextBlock& first, const CallTextBlock& second, double gap,
                                double x, double width, double centreY)
{
    const double firstHeight = first.height(width);
    const double secondHeight = second.height(width);
    // With heights of 20 and 30, a gap of 4 and a centre of 100, the first starts at 73 and the
    // second at 97.
    const double top = centreY - (firstHeight + gap + secondHeight) / 2;
    first.paint(painter, QRectF(x, top, width, firstHeight));
    second.paint(painter, QRectF(x, top + firstHeight + gap, width, secondHeight));
}

} // namespace qelt
