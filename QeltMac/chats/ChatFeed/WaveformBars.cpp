/*
 * Lays out voice levels as bars, paints them and turns a release point into a seek. The layout and
 * the seek fraction are pure functions of their arguments; paint recomputes the bars on each call,
 * and release only reports through onSeek, leaving progress unchanged.
 */
#include "ChatFeed/WaveformBars.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace qelt {

std::vector<WaveformBars::Bar> WaveformBars::layout(const std::vector<double>& levels, double progress, QSizeF size)
{
    std::vector<Bar> out;
    if (levels.empty())
        return out;
    const double n = double(levels.size());
    const double step = size.width() / n;
    // 100 levels in 300 points give step 3, bar 1.8 and inset 0.6; with step 0.75 the bar stays 1
    // and the inset becomes -0.125.
    const double barWidth = std::max(step - 1.2, 1.0);
    const double inset = (step - barWidth) / 2;
    out.reserve(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double level = levels[i];
        // std::clamp would pass a NaN through, so it gets the lowest bar here. Level 0.5 gives 14
        // points.
        const double points = std::isnan(level) ? 3.0 : std::clamp(level * 20 + 4, 3.0, 24.0);
        const double height = points * size.height() / nominalHeight;
        out.push_back({QRectF(step * double(i) + inset, (size.height() - height) / 2, barWidth, height),
                       progress >= double(i) / n});
    }
    return out;
}

std::optional<double> WaveformBars::seekFraction(double x, double width)
{
    // Written as a negation so that a NaN width also gives none.
    if (!(width > 0))
        return std::nullopt;
    return std::clamp(x / width, 0.0, 1.0);
}

void WaveformBars::paint(QPainter& p, const QRectF& rect) const
{
    QColor faded = color;
    faded.setAlphaF(float(color.alphaF() * unplayedOpacity));
    p.save();
    p.setPen(Qt::NoPen);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Bar& bar : layout(bars, progress, rect.size())) {
        p.setBrush(bar.played ? color : faded);
        p.drawRoundedRect(bar.rect.translated(rect.topLeft()), cornerRadius, cornerRadius);
    }
    p.restore();
}

void WaveformBars::release(double x, double width) const
{
    if (!onSeek)
        return;
    if (const auto fraction = seekFraction(x, width))
        onSeek(*fraction);
}

} // namespace qelt
