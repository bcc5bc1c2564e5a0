/*
 * Turns attitude quaternions into an eased two-axis tilt. update drops unusable samples and
 * normalises the rest, then either starts again through recentre or measures the rotation since
 * the baseline, maps it to screen axes and moves m_point toward it. The baseline stays put between
 * restarts, while the timestamp advances with each accepted sample.
 */
#include "Appearance/RelativeTilt.h"

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

using Q = RelativeTilt::Quaternion;

double norm(const Q& q) { return std::hypot(std::hypot(q.x, q.y), std::hypot(q.z, q.w)); }

Q product(const Q& a, const Q& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace

bool RelativeTilt::Sample::isValid() const
{
    if (!std::isfinite(timestamp) || timestamp < 0)
        return false;
    const Q& q = quaternion;
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    // update divides by this norm; finite components can still overflow to an infinite one.
    const double n = norm(q);
    return std::isfinite(n) && n > 1e-9;
}

RelativeTilt::Point RelativeTilt::recentre(const Quaternion& q, double t)
{
    m_baseline = q;
    m_timestamp = t;
    m_point = Point::zero();
    return m_point;
}

std::optional<RelativeTilt::Point> RelativeTilt::update(const Sample& sample, Orientation orientation)
{
    if (!sample.isValid())
        return std::nullopt;
    const double t = sample.timestamp;
    if (m_timestamp && !(*m_timestamp < t))
        return std::nullopt;
    const double n = norm(sample.quaternion);
    const Q q{sample.quaternion.x / n, sample.quaternion.y / n, sample.quaternion.z / n, sample.quaternion.w / n};
    if (!m_orientation || *m_orientation != orientation) {
        m_orientation = orientation;
        return recentre(q, t);
    }
    if (!m_baseline || !m_timestamp)
        return recentre(q, t);
    const double dt = t - *m_timestamp;
    const Q& base = *m_baseline;
    // For a unit quaternion the conjugate is the inverse, so r is the rotation from the baseline
    // to the current attitude.
    Q r = product(Q{-base.x, -base.y, -base.z, base.w}, q);
    // q and -q are the same rotation; making w non-negative selects the shorter turn, at most pi.
    if (r.w < 0)
        r = Q{-r.x, -r.y, -r.z, -r.w};
    const double v = std::hypot(std::hypot(r.x, r.y), r.z);
    const double angle = 2 * std::atan2(v, r.w);
    if (dt > maximumSampleGap || angle > recalibrationAngle)
        return recentre(q, t);
    // Scales the vector part to axis times angle; the threshold avoids dividing by zero when
    // nothing has turned.
    const double k = v > 1e-9 ? angle / v : 0;
    const double ax = r.x * k;
    const double ay = r.y * k;
    Point target;
    switch (orientation) {
    case Orientation::portrait:
        target = {ay, -ax};
        break;
    case Orientation::landscapeLeft:
        target = {ax, ay};
        break;
    case Orientation::landscapeRight:
        target = {-ax, -ay};
        break;
    case Orientation::upsideDown:
        target = {-ay, ax};
        break;
    }
    // A tilt of 15 degrees gives 0.5; 30 degrees or more gives 1.
    target.x = std::clamp(target.x / fullTravelAngle, -1.0, 1.0);
    target.y = std::clamp(target.y / fullTravelAngle, -1.0, 1.0);
    // Longer gaps ease further, whatever the sample rate: 0.02 s moves about 5 % of the way. At
    // 0.1 s the formula reaches about 0.2256, where the step is then held.
    const double alpha = dt < 0.1 ? 1 - std::exp(-dt / 0.3911341726298261) : 0.2256;
    m_point.x += alpha * (target.x - m_point.x);
    m_point.y += alpha * (target.y - m_point.y);
    m_timestamp = t;
    return m_point;
}

} // namespace qelt
