#pragma once
// What the call windows draw one participant's video with: a widget the call media makes,
// so that the windows name neither its class nor the media library. Its frames are drawn
// with their aspect kept; clicks pass through. Main thread.

#include "CallMedia/CallVideoTrack.h"

#include <QtWidgets/QWidget>

namespace qelt {

class CallVideoView : public QWidget {
public:
    // The same track again changes nothing; none leaves the view black.
    virtual void setTrack(const CallVideoTrack& track) = 0;
    // Filling the view (parts cropped) or fitting into it (black bars).
    virtual void setFill(bool fill) = 0;
    // Flipped left to right (a local camera, as a mirror shows it).
    virtual void setMirror(bool mirror) = 0;
    // Rounded corners; what lies beneath shows in them.
    virtual void setCornerRadius(double radius) = 0;

protected:
    // Every view, whichever media made it, is hidden from screen readers: the picture is
    // no element of its own.
    explicit CallVideoView(QWidget* parent = nullptr);
};

// Where the windows get their video views: the call media, once a call has made its engine.
class CallVideoViews {
public:
    virtual ~CallVideoViews() = default;
    virtual CallVideoView* makeView(QWidget* parent = nullptr) = 0;
};

} // namespace qelt
