/*
 * Defines the destructors of the three abstract channel ports, out of line.
 */
#include "Channels/ChannelPorts.h"

namespace qelt {

ChannelVideoLoad::~ChannelVideoLoad() = default;
ChannelRoom::~ChannelRoom() = default;
ChannelCatalog::~ChannelCatalog() = default;

} // namespace qelt
