/*
 * Supplies the stage's tiles, unmirroring the local one during screen sharing, since a mirrored
 * screen would show its text backwards.
 */
#include "CallScreen/CallStageControls.h"

namespace qelt {

std::vector<CallUI::ScreenModel::Tile> screenTiles(const CallStageControls& controls)
{
    std::vector<CallUI::ScreenModel::Tile> tiles = controls.tiles();
    if (controls.call().isScreenSharing()) {
        for (auto& tile : tiles) {
            if (tile.isLocal())
                tile.mirror = false;
        }
    }
    return tiles;
}

} // namespace qelt
