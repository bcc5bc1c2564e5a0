/*
 * Computes the path, 3-D turn and shade of a falling leaf from the leaf's own values and the scene
 * size. shapeOf() derives the constants of one leaf, and frameAt() evaluates the motion at a
 * moment t from 0 to 1. No random source or stored state is involved, so track() and frame() agree
 * for equal input.
 */
#include "Appearance/AutumnLeafMotion110.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qelt {

namespace {

struct LeafShape {
    double W, H, S, d, q, sigma, phi, k1, k2, m;
};

LeafShape shapeOf(const AutumnSceneGeometry::Leaf& leaf, bool far, double width, double height)
{
    LeafShape s;
    s.W = std::isfinite(width) && width >= 0 ? width : 0;
    s.H = std::isfinite(height) && height >= 0 ? height : 0;
    // Seeds the sines below, so leaves differ from each other while the same leaf gets the same
    // constants on every call.
    s.S = leaf.atlasIndex * 0.619 + leaf.x * 3.71 + leaf.phase * 7.13;
    const double base = far ? 0.58 : 0.08;
    const double range = far ? 0.34 : 0.38;
    // The depth runs from 0.08 to 0.46 for near leaves and from 0.58 to 0.92 for far ones. The
    // scale q falls as it grows, so far leaves are smaller.
    s.d = base + range * (std::sin(s.S + 0.4) + 1) / 2;
    s.q = 1.22 - 0.7 * s.d;
    s.sigma = std::sin(s.S + 2) > 0 ? 1 : -1;
    s.phi = (std::sin(s.S + 3) + 1) * std::numbers::pi;
    s.k1 = 0.65 + 0.6 * (std::sin(s.S + 4) + 1) / 2;
    s.k2 = 0.8 + 0.7 * (std::sin(s.S + 5) + 1) / 2;
    s.m = std::max(2 * leaf.size, 64.0);
    return s;
}

AutumnLeafMotion110::Frame frameAt(const AutumnSceneGeometry::Leaf& leaf, const LeafShape& s, double t)
{
    // The angles advance by whole turns over one fall, so x, matrix and shade end where they
    // began, up to rounding.
    const double theta = 2 * std::numbers::pi * t;
    const double u = std::sin(s.phi + theta);
    const double A = s.k1 * u;
    const double B = s.k2 * std::cos(s.phi + 2 * theta);
    const double C = s.sigma * theta + 0.23 * std::sin(s.phi + 3 * theta);
    AutumnLeafMotion110::Frame frame;
    frame.x = s.W * leaf.x + leaf.sway * (u + 0.35 * std::sin(2 * theta + s.S));
    // The wobble is zero at both ends, so the leaf starts m above the scene and ends m below it:
    // height 800 and m = 64 give -64 to 864.
    frame.y = (s.H + 2 * s.m) * (t + 0.045 * (u - std::sin(s.phi))) - s.m;
    const double sA = std::sin(A), cA = std::cos(A), sB = std::sin(B), cB = std::cos(B), sC = std::sin(C),
                 cC = std::cos(C);
    const double R[3][3] = {
        {cC * cB, sC * cB, -sB},
        {sA * sB * cC - cA * sC, cA * cC + sA * sB * sC, sA * cB},
        {sA * sC + cA * sB * cC, cA * sB * sC - sA * cC, cA * cB},
    };
    // Darkest when the leaf is edge-on, where cA * cB is 0, and lightest when it is flat to the
    // viewer.
    frame.shade = (1 - std::abs(cA * cB)) * 0.24 + 0.04 + 0.06 * s.d;
    for (int k = 0; k < 3; ++k) {
        frame.matrix[std::size_t(k * 4 + 0)] = s.q * R[k][0];
        frame.matrix[std::size_t(k * 4 + 1)] = s.q * R[k][1];
        frame.matrix[std::size_t(k * 4 + 2)] = s.q * R[k][2];
        // The fourth column holds the perspective for a viewing distance of 480. At depth 0.5 the
        // leaf lies at z = -55 and its centre is divided by about 1.115. The position is not in
        // the matrix; it stays in x and y.
        frame.matrix[std::size_t(k * 4 + 3)] = -s.q * R[k][2] / 480;
    }
    frame.matrix[12] = 0;
    frame.matrix[13] = 0;
    frame.matrix[14] = -110 * s.d;
    frame.matrix[15] = 1 + 110 * s.d / 480;
    return frame;
}

} // namespace

AutumnLeafMotion110::Track AutumnLeafMotion110::track(const AutumnSceneGeometry::Leaf& leaf, bool far, double width,
                                                      double height)
{
    const LeafShape s = shapeOf(leaf, far, width, height);
    Track track{s.d, leaf.duration, {}};
    track.frames.reserve(49);
    for (int i = 0; i <= 48; ++i)
        track.frames.append(frameAt(leaf, s, i / 48.0));
    return track;
}

AutumnLeafMotion110::Frame AutumnLeafMotion110::frame(const AutumnSceneGeometry::Leaf& leaf, bool far, double width,
                                                      double height, double progress)
{
    const double t = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    return frameAt(leaf, shapeOf(leaf, far, width, height), t);
}

} // namespace qelt
