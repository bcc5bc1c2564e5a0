#pragma once
// The levels of a voice message as a row of rounded bars, the played part in full
// colour; a click or the end of a drag seeks to a fraction of the width.

#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace qelt {

struct WaveformBars {
    std::vector<double> bars; // levels, nominally 0...1, left to right
    double progress = 0;      // played fraction
    QColor color;             // played bars; the others at 30% opacity
    std::function<void(double)> onSeek;

    static constexpr double nominalHeight = 26, cornerRadius = 1.5, unplayedOpacity = 0.3;

    struct Bar {
        QRectF rect;
        bool played = false;
        friend bool operator==(const Bar&, const Bar&) = default;
    };
    // Bars in a canvas of `size`: one step each, 1.2 apart (at least 1 wide, overlapping
    // when the canvas is narrower), 3 to 24 of 26 high, centred vertically.
    static std::vector<Bar> layout(const std::vector<double>& levels, double progress, QSizeF size);
    // clamp(x / width, 0, 1); none for a canvas without width.
    static std::optional<double> seekFraction(double x, double width);

    void paint(QPainter& painter, const QRectF& rect) const;
    // The end of a click or drag at `x` in the view's coordinates; nothing without `onSeek`.
    void release(double x, double width) const;
};

} // namespace qelt
