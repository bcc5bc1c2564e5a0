#pragma once
// A stream of attitude samples turned into a smoothed two-axis tilt in -1...1,
// relative to the attitude at which tracking last (re)started. It re-centres after a
// pause, a large turn or a change of screen orientation. Angles in radians, times in
// seconds. A plain value owned by one caller.

#include "Values/EnumCases.h"

#include <array>
#include <optional>

namespace qelt {

class RelativeTilt {
public:
    enum class Orientation { portrait, landscapeLeft, landscapeRight, upsideDown };

    struct Quaternion {
        double x = 0;
        double y = 0;
        double z = 0;
        double w = 1;
        static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
        friend bool operator==(const Quaternion&, const Quaternion&) = default;
    };
    struct Sample {
        Quaternion quaternion;
        double timestamp = 0;
        // A finite, non-negative time and a finite quaternion of norm above 1e-9.
        bool isValid() const;
        friend bool operator==(const Sample&, const Sample&) = default;
    };
    struct Point {
        double x = 0;
        double y = 0;
        static constexpr Point zero() { return {0, 0}; }
        friend bool operator==(const Point&, const Point&) = default;
    };

    static constexpr double fullTravelAngle = 0.5235987755982988;    // pi/6
    static constexpr double recalibrationAngle = 1.0471975511965976; // pi/3
    static constexpr double maximumSampleGap = 0.5;

    void reset() { *this = RelativeTilt(); }
    // The new point; none for an invalid sample or one not later than the last one,
    // which leaves everything as it was.
    std::optional<Point> update(const Sample& sample, Orientation orientation);

    const Point& point() const { return m_point; }

private:
    Point recentre(const Quaternion& q, double t);

    std::optional<Quaternion> m_baseline;
    std::optional<double> m_timestamp;
    std::optional<Orientation> m_orientation;
    Point m_point;
};

template <>
inline constexpr std::array<RelativeTilt::Orientation, 4> allCases<RelativeTilt::Orientation>{
    RelativeTilt::Orientation::portrait, RelativeTilt::Orientation::landscapeLeft,
    RelativeTilt::Orientation::landscapeRight, RelativeTilt::Orientation::upsideDown};

} // namespace qelt
