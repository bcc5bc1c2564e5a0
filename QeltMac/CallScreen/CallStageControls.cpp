#include "CallScreen/CallStageControls.h"

namespace qelt {

bool CallStageControls::directShowsVideo() const
{
    if (!isDirectOneToOne())
        return false;
    if (showsLocalVideo())
        return true;
    const QList<CallUI::Peer> peers = call().peers();
    if (peers.isEmpty())
        return false;
    const CallUI::Peer& first = peers.first();
    return !first.remoteCameraOff && !first.remoteHold && call().hasRemoteVideo(first.id);
}

std::vector<CallUI::ScreenModel::Tile> CallStageControls::tiles() const
{
    CallScreenState& state = call();
    std::vector<CallUI::ScreenModel::Tile> list =
        CallUI::ScreenModel::tiles(state.muted(), state.localSpeaking(), state.cameraOff(), peopleRows(),
                                   invitedRows(), state.localLevel(), myAvatarUrl());
    if (state.isScreenSharing()) {
        for (auto& tile : list) {
            if (tile.isLocal())
                tile.mirror = false;
        }
    }
    return list;
}

} // namespace qelt
