#pragma once
// The tile view a stage cell shows for one participant.

#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallScreenModel.h"

#include <functional>

class QWidget;

namespace rtc {
class Thread;
}

namespace qelt {

QWidget* makeStageTileView(rtc::Thread* videoThread, QWidget* parent);
void updateStageTileView(QWidget& view, const CallUI::ScreenModel::Tile& tile, const CallVideoTrack& track,
                         bool showsVideo, bool big, bool mini, std::function<void()> onSwitchCamera,
                         std::function<void(const InvitedPeer&)> onReinvite);

} // namespace qelt
