#pragma once
// One video of the call screen: the call's video surface, drawing the track through a
// video view the media made, or its placeholder where there is no media
// (screenshots, tests).

#include "CallMedia/CallScreenState.h"

class QWidget;

namespace qelt {

QWidget* makeCallVideoSlot(CallVideoViews* views, QWidget* parent);
void setCallVideo(QWidget& slot, const CallVideoTrack& track, bool mirror, bool fill);

} // namespace qelt
