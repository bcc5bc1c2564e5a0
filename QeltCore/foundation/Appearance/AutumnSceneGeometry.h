#pragma once
// The numbers the autumn scene view computes with: the five leaf templates, the leaves
// of one plane for the user's sliders, and the tilt pose of each layer (a slight
// perspective turn, shift and zoom). A 4x4 matrix is 16 doubles, row-vector convention,
// stored row by row.

#include "Appearance/AutumnAppearance.h"

#include <QtCore/QList>

#include <array>

namespace qelt {

struct AutumnSceneGeometry {
    enum class Depth { landscape, leaves, farLeaves };

    struct Point {
        double x = 0;
        double y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };

    struct Leaf {
        int atlasIndex = 0;
        double x = 0;     // 0...1 of the view width
        double phase = 0; // 0...1 into its fall
        double duration = 0;
        double sway = 0;
        double size = 0;
        friend bool operator==(const Leaf&, const Leaf&) = default;
    };

    using Matrix = std::array<double, 16>;
    static constexpr Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

    struct Pose {
        double width = 0;
        double height = 0;
        Matrix matrix = identity();
        // (x, y, 0, 1) through the matrix, divided by its w.
        Point project(double x, double y) const;
        friend bool operator==(const Pose&, const Pose&) = default;
    };

    static constexpr double leafRatio = 0.3;
    static constexpr double maximumAngle = 0.025;
    static constexpr double maximumZoomDelta = 0.015;
    static constexpr double birdCycle = 61;
    static constexpr double birdFlightDuration = 9;

    static const std::array<Leaf, 5>& leafTemplates();
    static QList<Leaf> leaves(const AutumnAppearance& appearance, bool far);
    // The layer enlarged by a margin so that, turned and shifted, it still covers the
    // view; a size that is no positive finite number gives an empty identity pose.
    static Pose pose(double width, double height, int strength, double tiltX, double tiltY, Depth depth);

    AutumnSceneGeometry() = delete;
};

} // namespace qelt
