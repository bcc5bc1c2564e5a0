#pragma once
// Size and place of the picture-in-picture window over the main video. A place is kept
// as fractions of the free travel so that it survives window size changes.

namespace qelt {

struct PipResizeRules {
    static constexpr double ratio = 12.0 / 17.0;
    static constexpr double margin = 12;
    static constexpr double minWidth = 96;
    static constexpr double maxWidth = 240;

    enum class Handle { bottomLeft, topRight };

    struct Area {
        double width = 0;
        double height = 0;
        Area() = default;
        // Negative and not-a-number lengths count as 0.
        Area(double width, double height);
        bool operator==(const Area&) const = default;
    };

    struct Frame {
        double x = 0;
        double y = 0;
        double width = 0;
        double height() const { return width / ratio; }
        bool operator==(const Frame&) const = default;
    };

    struct State {
        double width = minWidth;
        double horizontal = 1;
        double vertical = 0;
        bool operator==(const State&) const = default;
    };

    static double maximum(Area area);
    static Frame frame(State state, Area area);
    static State state(Frame frame, Area area);
    static Frame resized(Frame frame, Handle handle, double dx, double dy, Area area);
    static Frame moved(Frame frame, double dx, double dy, Area area, bool snap);
};

} // namespace qelt
