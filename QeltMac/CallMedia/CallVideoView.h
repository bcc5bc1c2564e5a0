#pragma once
// What the call windows draw one participant's video with: a widget of the call media, made
// through make() so that the windows name neither its class nor the WebRTC library beyond
// the track handle. Its frames are drawn with their aspect kept; clicks pass through. Main
// thread.

#include "CallMedia/CallVideoTrack.h"

#include <QtWidgets/QWidget>

namespace rtc {
class Thread;
}

namespace qelt {

class CallVideoView : public QWidget {
public:
    // The track's sinks are changed on `thread`, the call media's signalling thread.
    static CallVideoView* make(rtc::Thread& thread, QWidget* parent = nullptr);

    // The same track again changes nothing; none leaves the view black.
    virtual void setTrack(const CallVideoTrack& track) = 0;
    // Filling the view (parts cropped) or fitting into it (black bars).
    virtual void setFill(bool fill) = 0;
    // Flipped left to right (a local camera, as a mirror shows it).
    virtual void setMirror(bool mirror) = 0;
    // Rounded corners; what lies beneath shows in them.
    virtual void setCornerRadius(double radius) = 0;

protected:
    using QWidget::QWidget;
};

} // namespace qelt
