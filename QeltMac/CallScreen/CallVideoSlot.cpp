/*
 * Builds the widget for one call video and later passes it the track, mirroring and fill; without
 * a thread the surface gets no video view.
 */
#include "CallScreen/CallVideoSlot.h"

#include "CallMedia/CallVideoView.h"
#include "CallViews/CallVideoSurface.h"

#include "api/media_stream_interface.h"

namespace qelt {

QWidget* makeCallVideoSlot(rtc::Thread* thread, QWidget* parent)
{
    auto* surface = new CallVideoSurface(parent);
    if (thread)
        surface->setVideo(CallVideoView::make(*thread));
    return surface;
}

void setCallVideo(QWidget& slot, const CallVideoTrack& track, bool mirror, bool fill)
{
    // The cast is unchecked, so the slot must come from makeCallVideoSlot().
    auto& surface = static_cast<CallVideoSurface&>(slot);
    surface.setMirror(mirror);
    surface.setFill(fill);
    if (CallVideoView* view = surface.video())
        view->setTrack(track);
}

} // namespace qelt
