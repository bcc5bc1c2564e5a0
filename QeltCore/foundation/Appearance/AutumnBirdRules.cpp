/*
 * Finds the places where a bird can perch on message bubbles, and decides from the context whether
 * it may move or appear. sites() tries both ends of each free top edge and keeps a perch only if
 * the whole flight corridor lies inside the clipping area and meets no exclusion and no bubble.
 * Rectangles that are not finite or have no area fail every test, so bad geometry yields no perch
 * and blocks none.
 */
#include "Appearance/AutumnBirdRules.h"

#include <algorithm>
#include <cmath>

namespace qelt {

AutumnBirdRules::Configuration AutumnBirdRules::Configuration::make(double idleDelay, double probability,
                                                                    double retryDelay, double minimumCooldown,
                                                                    double landingDuration, double perchDuration,
                                                                    double takeoffDuration, double birdWidth,
                                                                    double birdHeight, double flightX, double flightY)
{
    const auto positive = [](double value, double fallback) {
        // Zero is replaced too, so the bird and its flight always have a positive size and no
        // phase has zero length.
        return std::isfinite(value) && value > 0 ? value : fallback;
    };
    Configuration c;
    c.idleDelay = positive(idleDelay, 12);
    c.probability = std::isfinite(probability) ? std::clamp(probability, 0.0, 1.0) : 0.0;
    c.retryDelay = positive(retryDelay, 60);
    c.minimumCooldown = positive(minimumCooldown, 90);
    c.landingDuration = positive(landingDuration, 1);
    c.perchDuration = positive(perchDuration, 4);
    c.takeoffDuration = positive(takeoffDuration, 0.8);
    c.birdWidth = positive(birdWidth, 30);
    c.birdHeight = positive(birdHeight, 24);
    c.flightX = positive(flightX, 36);
    c.flightY = positive(flightY, 42);
    return c;
}

bool AutumnBirdRules::Rect::valid() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && width > 0
        && height > 0;
}

bool AutumnBirdRules::Rect::contains(const Rect& o) const
{
    return valid() && o.valid() && o.x >= x && o.y >= y && o.x + o.width <= x + width && o.y + o.height <= y + height;
}

bool AutumnBirdRules::Rect::intersects(const Rect& o) const
{
    return valid() && o.valid() && o.x < x + width && x < o.x + o.width && o.y < y + height && y < o.y + o.height;
}

bool AutumnBirdRules::Context::canAnimate() const
{
    return applicationActive && chatVisible && !mediaHidden && !reducedMotion && !lowPower && motionEnabled
        && strength > 0;
}

// Stricter than canAnimate(): during an interaction a bird may still finish its takeoff, but no
// new one may come.
bool AutumnBirdRules::Context::eligible() const
{
    return canAnimate() && autumnSelected && chatID && !chatID->isEmpty() && !interacting;
}

QList<AutumnBirdRules::Site> AutumnBirdRules::sites(const Layout& layout, const Configuration& c)
{
    QList<Site> found;
    const Rect& clip = layout.clipping;
    if (!clip.valid())
        return found;
    const double bw = c.birdWidth, bh = c.birdHeight, fx = c.flightX, fy = c.flightY;
    for (const Bubble& bubble : layout.bubbles) {
        const Rect& frame = bubble.frame;
        if (!frame.valid() || bubble.id.isEmpty() || frame.y < clip.y)
            continue;
        for (const Edge& edge : bubble.freeTopEdges) {
            if (!std::isfinite(edge.left) || !std::isfinite(edge.right))
                continue;
            // The edge is cut to the bubble and inset by 2 at each end. A bubble from 10 to 110
            // with an edge from 0 to 200 gives 12 and 108, so a bird 30 wide perches at x = 12 or
            // 78.
            const double lo = std::max(edge.left, frame.x) + 2;
            const double hi = std::min(edge.right, frame.x + frame.width) - 2;
            if (hi - lo < bw)
                continue;
            for (const double px : {lo, hi - bw}) {
                // The smallest box around the arrival, perched and departure frames. With the
                // default sizes and a bubble top at 200 it is 102 wide and runs from y = 134 down
                // to 200.
                const Rect corridor{px - fx, frame.y - bh - fy, 2 * fx + bw, fy + bh};
                if (!corridor.valid() || !clip.contains(corridor))
                    continue;
                const auto blocks = [&](const Rect& r) { return r.valid() && r.intersects(corridor); };
                if (std::any_of(layout.exclusions.begin(), layout.exclusions.end(), blocks))
                    continue;
                // The bubble's own frame is tested as well, but it only touches the bottom of the
                // corridor, and touching does not count as intersecting.
                if (std::any_of(layout.bubbles.begin(), layout.bubbles.end(),
                                [&](const Bubble& other) { return blocks(other.frame); }))
                    continue;
                const Site site{bubble.id,
                                frame,
                                Rect{px, frame.y - bh, bw, bh},
                                Rect{px - fx, frame.y - bh - fy, bw, bh},
                                Rect{px + fx, frame.y - bh - fy, bw, bh},
                                corridor};
                // Both perches coincide when the edge is exactly one bird wide, and repeated edges
                // give equal sites; without this check such a place would be picked more often.
                if (!found.contains(site))
                    found.append(site);
            }
        }
    }
    return found;
}

} // namespace qelt
