#include "CallScreen/PipResizeRules.h"

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

double nonNegative(double value)
{
    return std::isnan(value) || value < 0 ? 0 : value;
}

struct Gaps {
    double gx = 0;
    double gy = 0;
};

// In a roomy area the gaps are the margin; in a tight one the window is centred.
Gaps gaps(double width, PipResizeRules::Area area)
{
    const double height = width / PipResizeRules::ratio;
    const double freeX = area.width - width;
    const double freeY = area.height - height;
    return {freeX < 0 ? 0 : std::min(freeX / 2, PipResizeRules::margin),
            freeY < 0 ? 0 : std::min(freeY / 2, PipResizeRules::margin)};
}

} // namespace

PipResizeRules::Area::Area(double width, double height)
    : width(nonNegative(width))
    , height(nonNegative(height))
{
}

double PipResizeRules::maximum(Area area)
{
    const double largest = std::min({area.width - 2 * margin, (area.height - 2 * margin) * ratio, maxWidth});
    return largest < 0 ? 0 : largest;
}

PipResizeRules::Frame PipResizeRules::frame(State state, Area area)
{
    const double width = std::min(maximum(area), std::max(state.width, minWidth));
    const Gaps g = gaps(width, area);
    const double travelX = std::max(area.width - width - 2 * g.gx, 0.0);
    const double travelY = std::max(area.height - width / ratio - 2 * g.gy, 0.0);
    return {g.gx + std::clamp(state.horizontal, 0.0, 1.0) * travelX,
            g.gy + std::clamp(state.vertical, 0.0, 1.0) * travelY, width};
}

PipResizeRules::State PipResizeRules::state(Frame frame, Area area)
{
    const Gaps g = gaps(frame.width, area);
    return {frame.width, (frame.x - g.gx) / std::max(area.width - frame.width - 2 * g.gx, 1.0),
            (frame.y - g.gy) / std::max(area.height - frame.height() - 2 * g.gy, 1.0)};
}

PipResizeRules::Frame PipResizeRules::moved(Frame frame, double dx, double dy, Area area, bool snap)
{
    State next = state({frame.x + dx, frame.y + dy, frame.width}, area);
    if (snap) {
        next.horizontal = next.horizontal >= 0.5 ? 1 : 0;
        next.vertical = next.vertical >= 0.5 ? 1 : 0;
    }
    return PipResizeRules::frame(next, area);
}

PipResizeRules::Frame PipResizeRules::resized(Frame frame, Handle handle, double dx, double dy, Area area)
{
    const double bottom = frame.y + frame.height();
    const double right = frame.x + frame.width;
    const double diagonal = 1 + 1 / (ratio * ratio);
    double limit = 0;
    double change = 0;
    if (handle == Handle::bottomLeft) {
        limit = std::min((area.height - margin - frame.y) * ratio, right - margin);
        change = (dy / ratio - dx) / diagonal;
    } else {
        limit = std::min((bottom - margin) * ratio, area.width - margin - frame.x);
        change = (dx - dy / ratio) / diagonal;
    }
    limit = std::max(std::min(limit, maximum(area)), 0.0);
    const double width = std::min(std::max(frame.width + change, std::min(limit, minWidth)), limit);
    if (handle == Handle::bottomLeft)
        return {right - width, frame.y, width};
    return {frame.x, bottom - width / ratio, width};
}

} // namespace qelt
