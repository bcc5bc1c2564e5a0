#pragma once
// The look of the animated autumn wallpaper scene: three sliders, each 0...100.

namespace qelt {

struct AutumnAppearance {
    int density = 0;
    int speed = 0;
    int lightening = 0;

    friend bool operator==(const AutumnAppearance&, const AutumnAppearance&) = default;
};

} // namespace qelt
