#pragma once
// The look of the animated autumn wallpaper scene: three sliders, each 0...100.

namespace qelt {

struct AutumnAppearance {
    int density = 0;
    int speed = 0;
    // The scene view lays a lightening layer of this opacity (in percent) over the scene.
    int lightening = 0;

    // Each value clamped into 0...100.
    static AutumnAppearance make(int density, int speed, int lightening);
    // density x 5 / 70 rounded, halves away from zero: 0 ... 7 leaves on each plane.
    int leavesPerPlane() const;

    friend bool operator==(const AutumnAppearance&, const AutumnAppearance&) = default;
};

} // namespace qelt
