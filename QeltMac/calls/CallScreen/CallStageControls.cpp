#include "CallScreen/CallStageControls.h"

namespace qelt {

std::vector<CallUI::ScreenModel::Tile> screenTiles(const CallStageControls& controls)
{
    return CallUI::ScreenModel::shownTiles(controls.tiles(), controls.call().isScreenSharing());
}

} // namespace qelt
