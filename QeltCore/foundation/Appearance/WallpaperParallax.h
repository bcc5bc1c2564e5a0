#pragma once
// The parallax of the two chat wallpaper layers: how far a layer is enlarged and
// shifted for a tilt input at the user's strength (0 off ... 100).

namespace qelt {

struct WallpaperParallax {
    static constexpr int defaultStrength = 60;
    static constexpr int maximumStrength = 100;
    // The largest shifts, in points at strength 100, of the front and the back layer.
    static constexpr double foregroundTravel = 24;
    static constexpr double backgroundTravel = 10.8;

    struct Transform {
        double scale = 1;
        double x = 0;
        double y = 0;

        friend bool operator==(const Transform&, const Transform&) = default;
    };

    static int clamp(int strength);
    // Enlarged about its centre so that it overhangs the area by the shift plus 2 points
    // on each side of its shorter dimension, and never by less than 6 %; shifted by the
    // tilt (each axis within -1...1) times the travel at the strength. A size that is no
    // positive finite number gives the identity.
    static Transform transform(double width, double height, int strength, double tiltX, double tiltY,
                               double travel);

    WallpaperParallax() = delete;
};

} // namespace qelt
