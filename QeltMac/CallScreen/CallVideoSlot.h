#pragma once
// One video of the call screen: the call's video surface, drawing the track through a
// video view over the media's thread, or its placeholder where there is no thread
// (screenshots, tests).

#include "CallMedia/CallScreenState.h"

class QWidget;

namespace rtc {
class Thread;
}

namespace qelt {

QWidget* makeCallVideoSlot(rtc::Thread* thread, QWidget* parent);
void setCallVideo(QWidget& slot, const CallVideoTrack& track, bool mirror, bool fill);

} // namespace qelt
