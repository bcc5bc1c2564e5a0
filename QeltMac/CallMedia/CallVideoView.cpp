/*
 * Keeps the concrete widget's class out of callers' sight.
 */
#include "CallMedia/CallVideoView.h"

#include "CallMedia/VideoTrackView.h"

namespace qelt {

// Without a parent, the caller must delete it.
CallVideoView* CallVideoView::make(rtc::Thread& thread, QWidget* parent) { return new VideoTrackView(thread, parent); }

} // namespace qelt
