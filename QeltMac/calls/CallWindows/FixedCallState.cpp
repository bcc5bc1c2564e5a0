/*
 * Answers both track questions through the one videoTracks function, and with an empty track while
 * that is unset.
 */
#include "CallWindows/FixedCallState.h"

namespace qelt {

CallVideoTrack FixedCallState::localVideoTrack() const
{
    return videoTracks ? videoTracks(std::nullopt) : CallVideoTrack();
}

CallVideoTrack FixedCallState::remoteVideoTrack(const QString& peerId) const
{
    return videoTracks ? videoTracks(peerId) : CallVideoTrack();
}

} // namespace qelt
