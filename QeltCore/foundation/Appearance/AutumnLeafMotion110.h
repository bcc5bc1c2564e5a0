#pragma once
// How one leaf of the autumn scene falls: position, 3-D turn and shade at every moment
// of one fall. One formula serves both the 49 key frames of a whole fall and a single
// moment, so a leaf placed at its phase sits exactly on its animated path.

#include "Appearance/AutumnSceneGeometry.h"

#include <QtCore/QList>

namespace qelt {

struct AutumnLeafMotion110 {
    struct Frame {
        double x = 0;
        double y = 0; // downwards
        AutumnSceneGeometry::Matrix matrix = AutumnSceneGeometry::identity();
        double shade = 0; // opacity of the dark overlay on the leaf
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    struct Track {
        double distance = 0;
        double duration = 0;
        QList<Frame> frames; // t = 0, 1/48 ... 1
        friend bool operator==(const Track&, const Track&) = default;
    };

    static Track track(const AutumnSceneGeometry::Leaf& leaf, bool far, double width, double height);
    // The moment progress clamped into 0...1; a progress that is no finite number is 0.
    static Frame frame(const AutumnSceneGeometry::Leaf& leaf, bool far, double width, double height, double progress);

    AutumnLeafMotion110() = delete;
};

} // namespace qelt
