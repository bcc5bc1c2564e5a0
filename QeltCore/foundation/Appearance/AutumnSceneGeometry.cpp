/*
 * Turns slider values and a tilt into numbers a view can draw. AutumnAppearance holds the clamped
 * sliders, from which leaves() varies the five templates without a random source, so equal input
 * gives equal leaves. pose() works independently of them and builds the matrix that Pose::project
 * applies to single points.
 */
#include "Appearance/AutumnSceneGeometry.h"

#include <algorithm>
#include <cmath>

namespace qelt {

AutumnAppearance AutumnAppearance::make(int density, int speed, int lightening)
{
    return {std::clamp(density, 0, 100), std::clamp(speed, 0, 100), std::clamp(lightening, 0, 100)};
}

// Density 70 gives 5 leaves, one per template; 100 gives 7, and 6 gives none because 0.43 rounds
// to 0.
int AutumnAppearance::leavesPerPlane() const { return int(std::round(density * 5 / 70.0)); }

const std::array<AutumnSceneGeometry::Leaf, 5>& AutumnSceneGeometry::leafTemplates()
{
    static constexpr std::array<Leaf, 5> templates{{
        {0, 0.09, 0.12, 37, 13, 24},
        {4, 0.31, 0.79, 49, -19, 21},
        {7, 0.54, 0.38, 43, 17, 27},
        {9, 0.76, 0.94, 59, -12, 22},
        {11, 0.93, 0.57, 53, 15, 25},
    }};
    return templates;
}

QList<AutumnSceneGeometry::Leaf> AutumnSceneGeometry::leaves(const AutumnAppearance& appearance, bool far)
{
    const auto fraction = [](double x) { return std::fmod(x, 1.0); };
    const int count = appearance.leavesPerPlane();
    QList<Leaf> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        const Leaf& t = leafTemplates()[std::size_t(i % 5)];
        // Later rounds through the templates are shifted so that repeats do not coincide: near
        // leaf 5 reuses template 0 at x 0.09 + 0.41 = 0.5.
        const int k = i / 5;
        // Speed 70 keeps the template's own duration; speed 0 skips the division and falls as
        // slowly as speed 1.
        double duration = t.duration * (far ? 1.5 : 1.0) * 70;
        if (appearance.speed != 0)
            duration /= appearance.speed;
        result.append(Leaf{t.atlasIndex, fraction(t.x + k * 0.41 + (far ? 0.13 : 0)),
                           fraction(t.phase + k * 0.19 + (far ? 0.27 : 0)), duration, far ? t.sway * 0.5 : t.sway,
                           t.size * 1.5 * (far ? 0.7 : 1.0)});
    }
    return result;
}

AutumnSceneGeometry::Pose AutumnSceneGeometry::pose(double width, double height, int strength, double tiltX,
                                                    double tiltY, Depth depth)
{
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0))
        return Pose{0, 0, identity()};
    const double f = depth == Depth::landscape ? 1 : depth == Depth::leaves ? 0.3 : 0.15;
    const double s = std::clamp(strength, 0, 100) / 100.0 * f;
    // NaN would pass through std::clamp, so a non-finite tilt counts as level.
    const auto tilt = [](double v) { return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0; };
    const double tx = tilt(tiltX);
    const double ty = tilt(tiltY);
    const double a = tx * maximumAngle * s;
    const double b = ty * maximumAngle * s;
    const double z = 1 + ty * maximumZoomDelta * s;
    const double p = std::max(2 * std::max(width, height), 1400.0);
    const double Tx = 24 * tx * s;
    const double Ty = 24 * ty * s;
    // Depends on the strength, not the current tilt, so the layer keeps its size while it tilts: a
    // longer side of 1000 at s = 1 gives 60 + 24 + 6 = 90 per side.
    const double margin = std::max(width, height) * 0.06 * s + 24 * s + 6;
    const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    // Combines zoom, a turn about x by b, a turn about y by a, perspective, then the shift. The
    // shift is multiplied by w as well, so (0, 0) lands exactly on (Tx, Ty) at any tilt.
    const Matrix m{
        ca * z + Tx * sa * z / p,      Ty * sa * z / p,               -sa * z,     sa * z / p,
        sa * sb * z - Tx * ca * sb * z / p, cb * z - Ty * ca * sb * z / p, ca * sb * z, -ca * sb * z / p,
        sa * cb * z - Tx * ca * cb * z / p, -sb * z - Ty * ca * cb * z / p, ca * cb * z, -ca * cb * z / p,
        Tx,                            Ty,                            0,           1,
    };
    return Pose{width + 2 * margin, height + 2 * margin, m};
}

AutumnSceneGeometry::Point AutumnSceneGeometry::Pose::project(double x, double y) const
{
    const Matrix& m = matrix;
    const double w = x * m[3] + y * m[7] + m[15];
    return {(x * m[0] + y * m[4] + m[12]) / w, (x * m[1] + y * m[5] + m[13]) / w};
}

} // namespace qelt
