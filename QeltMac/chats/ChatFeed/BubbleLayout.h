#pragma once
// The two building blocks of a message bubble: the stack that measures the bubble's
// lines against a width cap and pins the last line (time and ticks) to the trailing
// edge, and the outline whose bottom corner on the sender's side is sharper at the end
// of a sender series.

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace qelt {

struct BubbleStack {
    double spacing = 0;
    double maxWidth = 0;

    // A child's size for a proposed width (none: unspecified); the height is always free.
    using Measure = std::function<QSizeF(std::size_t index, std::optional<double> proposedWidth)>;

    // The stack's size: children measured at min(maxWidth, proposal), an unspecified or
    // infinite proposal giving maxWidth.
    QSizeF sizeThatFits(std::optional<double> proposedWidth, std::size_t count, const Measure& measure) const;
    // Each child's frame within `bounds`: every child flush left but the last, which is
    // flush right; a child wider than the bounds gets the bounds' width.
    std::vector<QRectF> placeSubviews(const QRectF& bounds, std::size_t count, const Measure& measure) const;
};

// The plates bubbles are drawn from, kept between paints. The main thread's are shared by
// all its bubbles; a worker drawing rows keeps its own, as plates are not shared between threads.
class BubblePlates {
public:
    BubblePlates();
    ~BubblePlates();
    BubblePlates(const BubblePlates&) = delete;
    BubblePlates& operator=(const BubblePlates&) = delete;

private:
    friend struct BubbleShape;
    struct Kept;
    std::unique_ptr<Kept> m_kept;
};

struct BubbleShape {
    bool mine = false;
    bool tail = false;

    static constexpr double radius = 12;
    static constexpr double tailRadius = 4;

    double bottomRightRadius() const { return mine && tail ? tailRadius : radius; }
    double bottomLeftRadius() const { return !mine && tail ? tailRadius : radius; }
    // Clockwise from the top edge, in a space whose y grows downward; the radii are
    // never reduced for a small rectangle.
    QPainterPath path(const QRectF& rect) const;
    // The bubble's 0.5-point border in `ring` and its inside in `fill`, each over `backdrop`
    // (the gap between the outline and the same outline 0.5 inside is the border). `under`:
    // the one colour the device holds where the bubble goes, when it is known (a kept
    // picture's), which lets it come from a kept plate with the same pixels, of `plates`
    // (none: the main thread's).
    void paint(QPainter& painter, const QRectF& rect, const QColor& ring, const QColor& fill, const QColor& backdrop,
               std::optional<QColor> under = std::nullopt, BubblePlates* plates = nullptr) const;
};

} // namespace qelt
