#include "ChatFeed/BubbleLayout.h"

#include "ChatFeed/FeedText.h"
#include "ViewKit/PaintCache.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace qelt {

QSizeF BubbleStack::sizeThatFits(std::optional<double> proposedWidth, std::size_t count, const Measure& measure) const
{
    const double w = proposedWidth && std::isfinite(*proposedWidth) ? std::min(maxWidth, *proposedWidth) : maxWidth;
    double widest = 0;
    double height = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const QSizeF size = measure(i, w);
        widest = std::max(widest, size.width());
        height += size.height() + (i > 0 ? spacing : 0);
    }
    return {std::min(w, widest), height};
}

std::vector<QRectF> BubbleStack::placeSubviews(const QRectF& bounds, std::size_t count, const Measure& measure) const
{
    std::vector<QRectF> frames;
    frames.reserve(count);
    double y = bounds.top();
    for (std::size_t i = 0; i < count; ++i) {
        const QSizeF size = measure(i, bounds.width());
        const double x = i + 1 == count ? bounds.right() - size.width() : bounds.left();
        frames.emplace_back(x, y, std::min(bounds.width(), size.width()), size.height());
        y += size.height() + spacing;
    }
    return frames;
}

QPainterPath BubbleShape::path(const QRectF& rect) const
{
    const double r = radius;
    const double br = bottomRightRadius();
    const double bl = bottomLeftRadius();
    const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    // Qt's arcs count angles counter-clockwise on screen, so a clockwise sweep is negative.
    QPainterPath p;
    p.moveTo(minX + r, minY);
    p.lineTo(maxX - r, minY);
    p.arcTo(QRectF(maxX - 2 * r, minY, 2 * r, 2 * r), 90, -90);
    p.lineTo(maxX, maxY - br);
    p.arcTo(QRectF(maxX - 2 * br, maxY - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(minX + bl, maxY);
    p.arcTo(QRectF(minX, maxY - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(minX, minY + r);
    p.arcTo(QRectF(minX, minY, 2 * r, 2 * r), 180, -90);
    p.closeSubpath();
    return p;
}

namespace {

struct BubbleLook {
    bool mine, tail;
    QRgb ring, fill, backdrop;
    friend bool operator==(const BubbleLook&, const BubbleLook&) = default;
};

size_t qHash(const BubbleLook& look, size_t seed = 0)
{
    return qHashMulti(seed, look.mine, look.tail, look.ring, look.fill, look.backdrop);
}

} // namespace

struct BubblePlates::Kept {
    // Two sides, tails or none, a few colours per theme.
    PaintCache::KeptPlates<BubbleLook> plates{64};
};

BubblePlates::BubblePlates() : m_kept(std::make_unique<Kept>()) {}
BubblePlates::~BubblePlates() = default;

void BubbleShape::paint(QPainter& painter, const QRectF& rect, const QColor& ring, const QColor& fill,
                        const QColor& backdrop, std::optional<QColor> under, BubblePlates* own) const
{
    const auto fillPaths = [&](QPainter& p, const QRectF& r) {
        feedFillWithBorder(p, path(r), path(r.adjusted(0.5, 0.5, -0.5, -0.5)), ring, fill, backdrop);
    };
    // The plate's pixels are those of filling the paths in place only over one colour
    // that is opaque or none, with the painter drawing plainly and antialiased.
    if (under && (under->alpha() == 255 || under->alpha() == 0) && painter.opacity() == 1.0
        && painter.compositionMode() == QPainter::CompositionMode_SourceOver
        && painter.testRenderHint(QPainter::Antialiasing)) {
        // Each corner's arc reaches its radius in from the side, and the inner outline's
        // half a point further.
        const double tl = radius + 0.5, br = bottomRightRadius() + 0.5, bl = bottomLeftRadius() + 0.5;
        const qreal corners[4] = {std::max(tl, bl), tl, std::max(tl, br), std::max(br, bl)};
        static BubblePlates mainThread;
        PaintCache::KeptPlates<BubbleLook>& plates = (own ? own : &mainThread)->m_kept->plates;
        const QColor middle = feedOver(fill, backdrop);
        // `under` is what the device holds there, transparent included.
        if (plates.draw(
                painter, rect, corners, BubbleLook{mine, tail, ring.rgba(), fill.rgba(), backdrop.rgba()}, middle,
                *under,
                [&](QPainter& p, const QRectF& r) {
                    p.setRenderHint(QPainter::Antialiasing);
                    fillPaths(p, r);
                },
                true))
            return;
    }
    fillPaths(painter, rect);
}

} // namespace qelt
