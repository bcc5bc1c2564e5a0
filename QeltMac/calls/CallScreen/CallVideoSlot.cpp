/*
 * Builds a video surface for a parent and later points it at a track.
 */
#include "CallScreen/CallVideoSlot.h"

#include "CallMedia/CallVideoView.h"
#include "CallViews/CallVideoSurface.h"

namespace qelt {

QWidget* makeCallVideoSlot(CallVideoViews* views, QWidget* parent)
{
    auto* surface = new CallVideoSurface(parent);
    if (views)
        surface->setVideo(views->makeView());
    return surface;
}

void setCallVideo(QWidget& slot, const CallVideoTrack& track, bool mirror, bool fill)
{
    // The cast is unchecked: `slot` must come from makeCallVideoSlot.
    auto& surface = static_cast<CallVideoSurface&>(slot);
    surface.setMirror(mirror);
    surface.setFill(fill);
    // A surface made without `views` has no view to take the track.
    if (CallVideoView* view = surface.video())
        view->setTrack(track);
}

} // namespace qelt
